#!/usr/bin/env bash
# tools/fuzz.sh SECONDS: builds the fuzz targets with Clang in build-fuzz/, writes their seed
# corpora, and runs the targets side by side for SECONDS, the cores shared out among them
# (FUZZ_JOBS=n for fewer than all), so that the whole run takes SECONDS. The targets: the whole
# program (conversion, faults, mag2png) and each parser alone (bitmap_header, rle_rows,
# png_reader, true_colour, colour_gathering, command_line, mag_decoder). Seeds: make_seeds's
# bitmaps (the conversion targets and bitmap_header), make_mag2png_seeds's MAG files (mag2png and
# mag_decoder), make_parser_seeds's inputs for the parsers. The corpora grow in
# build-fuzz/corpus/TARGET from run to run. Findings (inputs that fail a check, crash, leak, run
# out of memory or time) are left in build-fuzz/findings/TARGET, emptied at the start of each
# run, with each target's log in build-fuzz/logs/TARGET.log; the script fails when there is any.
# Replay one with: build-fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."
# LeakSanitizer leaves out what libimagequant itself never frees (tools/lsan_suppressions.txt).
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
seconds="${1:?usage: tools/fuzz.sh SECONDS}"
# The whole project is configured, so what its build needs as well (libpng-dev for mag2png,
# libimagequant-dev for the colour reduction).
bash tools/ensure_packages.sh clang libclang-rt-dev libpng-dev libimagequant-dev

targets=(conversion faults mag2png bitmap_header rle_rows png_reader true_colour colour_gathering
         command_line mag_decoder)
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DVELDRIX_FUZZ=ON -DVELDRIX_TESTS=OFF \
  -DVELDRIX_WERROR="${VELDRIX_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j4 --target "${targets[@]/#/fuzz_}" make_seeds make_mag2png_seeds \
  make_parser_seeds >/dev/null
rm -rf "$dir/seeds" "$dir/findings" "$dir/logs"
"$dir/make_seeds" "$dir/seeds/conversion" "$dir/seeds/faults"
"$dir/make_mag2png_seeds" "$dir/seeds/mag2png"
"$dir/make_parser_seeds" "$dir/seeds"
mkdir -p "$dir/logs"

# The seed folders of each target.
seeds_of() {
  case "$1" in
    bitmap_header) echo "$dir/seeds/conversion" ;;
    mag_decoder) echo "$dir/seeds/mag_decoder $dir/seeds/mag2png" ;;
    *) echo "$dir/seeds/$1" ;;
  esac
}

# The cores, shared out: one for each target, those left over one each to the whole-program
# targets in turn (the slowest). A target with one core runs as one process, which a finding
# ends; with more, in libFuzzer's fork mode, which goes on past findings.
jobs="${FUZZ_JOBS:-$(nproc)}"
declare -A cores
for target in "${targets[@]}"; do cores[$target]=1; done
for ((left = jobs - ${#targets[@]}, i = 0; left > 0; left--, i++)); do
  whole=(conversion faults mag2png)
  target=${whole[i % 3]}
  cores[$target]=$((cores[$target] + 1))
done
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$target" "$dir/findings/$target"
  fork=()
  if [ "${cores[$target]}" -gt 1 ]; then
    fork=(-fork="${cores[$target]}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  # shellcheck disable=SC2046 # the seed folders are separate arguments
  "$dir/fuzz_$target" "${fork[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$dir/findings/$target/" \
    "$dir/corpus/$target" $(seeds_of "$target") >"$dir/logs/$target.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

found=0
for target in "${targets[@]}"; do
  # The last status line: executions, coverage, corpus, executions per second. A target that
  # printed none did not run, which is a failure too.
  status=$(grep -E '^#[0-9]+' "$dir/logs/$target.log" | tail -n 1 || true)
  if [ -z "$status" ]; then
    echo "fuzz_$target: no executions (log: $dir/logs/$target.log)"
    found=1
  fi
  echo "fuzz_$target: $status"
  count=$(find "$dir/findings/$target" -type f | wc -l)
  if [ "$count" -gt 0 ]; then
    echo "fuzz_$target: $count finding(s) in $dir/findings/$target (log: $dir/logs/$target.log)"
    found=1
  fi
done
exit "$found"
