#!/usr/bin/env bash
# Builds veldrix with its tests and runs them, whatever an earlier command configured in the
# build directory (run_sample.sh configures it without the tests on a fresh clone). Fails when no
# test ran, or when one of the labels portable, posix and program has no test. With
# VELDRIX_SANITIZE=ON the build uses AddressSanitizer and UndefinedBehaviorSanitizer, in a
# directory of its own; with VELDRIX_WERROR=ON (as in CI) the project's own targets treat
# warnings as errors; with VELDRIX_COMPILER=clang++ the build uses Clang instead of the default
# compiler, in a directory of its own (build-clang, build-sanitize-clang). CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, when set, limit the
# parallel jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
# groff-base holds the groff command and the man macros that the manual page test renders with;
# strace injects the failing system calls of tests/injected_errors_program_test.cc.
bash tools/ensure_packages.sh libgtest-dev libpng-dev libimagequant-dev groff-base strace
sanitize="${VELDRIX_SANITIZE:-OFF}"
# LeakSanitizer leaves out what libimagequant itself never frees (tools/lsan_suppressions.txt).
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
compiler="${VELDRIX_COMPILER:-}"
dir=build
[ "$sanitize" = ON ] && dir=build-sanitize
compiler_option=()
if [ -n "$compiler" ]; then
  [ "$compiler" = clang++ ] || {
    echo "run_tests: VELDRIX_COMPILER is clang++ or unset, not $compiler" >&2
    exit 1
  }
  bash tools/ensure_packages.sh clang libclang-rt-dev
  [ "$dir" = build ] && dir=build-clang || dir="$dir-clang"
  compiler_option=(-DCMAKE_CXX_COMPILER=clang++)
fi
cmake -S . -B "$dir" "${compiler_option[@]}" -DVELDRIX_TESTS=ON -DVELDRIX_SANITIZE="$sanitize" \
  -DVELDRIX_WERROR="${VELDRIX_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cd "$dir"
# Every label holds tests: a renaming that emptied one would otherwise go unnoticed.
for label in portable posix program; do
  ctest -N -L "^$label\$" | grep -q '^Total Tests: [1-9]' || {
    echo "run_tests: no test has the label $label" >&2
    exit 1
  }
done
ctest --output-on-failure --no-tests=error -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
