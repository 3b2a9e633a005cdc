#!/usr/bin/env bash
# Builds the Windows programs (tools/build_windows.sh) and runs their tests under wine: the
# portable unit tests, the Win32 host's tests (a small tmpfs as the full disk: needs root) and the
# whole-program tests of veldrix.exe and mag2png.exe beside the Linux build (build/).
# CTEST_PARALLEL_LEVEL, when set, limits the parallel tests (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build_windows.sh
# The whole-program tests compare with the Linux build's programs, run the console under tmux
# and make the ja_JP.UTF-8 locale (for wine's code page 932) with localedef.
bash tools/ensure_packages.sh libgtest-dev libpng-dev libimagequant-dev tmux locales python3
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target veldrix mag2png \
  write_round_trip_pictures make_sample
cd build-windows
ctest --output-on-failure --no-tests=error -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
