#!/usr/bin/env bash
# tools/fuzz.sh SECONDS: builds the three fuzz targets with Clang in build-fuzz/, writes their
# seed corpora (bitmaps from the bitmap builder; for mag2png, the MAG files the converter makes of
# them), and runs the targets side by side for SECONDS seconds on all cores (FUZZ_JOBS=n for
# fewer). The corpora grow in build-fuzz/corpus/ from run to run. Findings (inputs that fail a
# check, crash, leak, run out of memory or time) are left in build-fuzz/findings/conversion,
# .../faults and .../mag2png, emptied at the start of each run; the script fails when there is
# any. Reproduce one with: build-fuzz/fuzz_faults FILE (or fuzz_conversion, fuzz_mag2png)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: tools/fuzz.sh SECONDS}"
# The whole project is configured, so what its build needs as well (libpng-dev for mag2png,
# libimagequant-dev for the colour reduction).
bash tools/ensure_packages.sh clang libclang-rt-dev libpng-dev libimagequant-dev

dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DVELDRIX_FUZZ=ON -DVELDRIX_TESTS=OFF \
  -DVELDRIX_WERROR="${VELDRIX_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j4 --target fuzz_conversion fuzz_faults fuzz_mag2png make_seeds \
  make_mag2png_seeds >/dev/null
rm -rf "$dir/seeds" "$dir/findings" "$dir/logs"
"$dir/make_seeds" "$dir/seeds/conversion" "$dir/seeds/faults"
"$dir/make_mag2png_seeds" "$dir/seeds/mag2png"
mkdir -p "$dir/logs"

jobs="${FUZZ_JOBS:-$(nproc)}"
targets=(conversion faults mag2png)
per_target=$((jobs / ${#targets[@]} > 0 ? jobs / ${#targets[@]} : 1))
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$target" "$dir/findings/$target"
  "$dir/fuzz_$target" -fork="$per_target" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/findings/$target/" \
    "$dir/corpus/$target" "$dir/seeds/$target" >"$dir/logs/$target.log" 2>&1 &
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
