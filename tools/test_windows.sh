#!/usr/bin/env bash
# Builds the Windows programs (tools/build_windows.sh) and runs their tests under wine: the
# portable unit tests, the Win32 host's tests and the whole-program tests of veldrix.exe.
# CTEST_PARALLEL_LEVEL, when set, limits the parallel tests (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build_windows.sh
cd build-windows
ctest --output-on-failure --no-tests=error -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
