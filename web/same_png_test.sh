#!/usr/bin/env bash
# mag2png compiled to WebAssembly (on the libpng and zlib that tools/test_web.sh builds) writes
# the same PNG bytes as the Linux build's mag2png: for the sample and every round-trip picture,
# each made a MAG file by the Linux build's veldrix. Run by CTest in the WebAssembly build:
#   bash web/same_png_test.sh LINUX_BUILD MAG2PNG_JS WORK_DIRECTORY
set -euo pipefail
linux=$1
wasm=$2
work=$3
sample=$(cd "$(dirname "$0")/.." && pwd)/sample/SAMPLE.BMP
rm -rf "$work" && mkdir -p "$work" && cd "$work"
cp "$sample" SAMPLE.BMP
"$linux/write_round_trip_pictures" . >/dev/null
for bitmap in *.BMP; do
  env -u TMP LC_ALL=C USER=test "$linux/veldrix" "$bitmap" </dev/null >/dev/null
done
# The sample and every round-trip picture (P*) give a MAG file; of the other forms (F*) a few
# are ones the reader skips (fewer than 54 bytes, 16 bits, bit fields, ...), which leave none.
for bitmap in SAMPLE.BMP P*.BMP; do
  [ -f "${bitmap%.BMP}.MAG" ] || { echo "no MAG file of $bitmap" >&2; exit 1; }
done
mags=$(ls *.MAG | wc -l)

# Four node processes at a time: starting one takes most of each run.
ls *.MAG | xargs -P 4 -I{} sh -c 'node --no-experimental-fetch "$0" - <"$1" >"$1.wasm.png"' \
  "$wasm" {}
for mag in *.MAG; do
  "$linux/mag2png" "$mag" "$mag.png"
  cmp "$mag.png" "$mag.wasm.png"
done
echo "$mags PNG files, each the same as the Linux build's"
