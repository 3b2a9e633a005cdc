#!/usr/bin/env bash
# Builds veldrix and mag2png, converts the bundled sample picture, sample/SAMPLE.BMP, and turns
# its MAG file into a PNG file to look at. A fresh build directory is configured without the
# tests (they need libgtest-dev); one that is already configured keeps its settings, so that the
# tests stay on after run_tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh libpng-dev libimagequant-dev
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DVELDRIX_TESTS=OFF >/dev/null
fi
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target veldrix mag2png
mkdir -p build/sample
cp sample/SAMPLE.BMP build/sample/SAMPLE.BMP
cd build/sample
../veldrix sample.bmp
echo
echo "MAG file: $(pwd)/SAMPLE.MAG ($(stat -c %s SAMPLE.MAG) bytes)"
../mag2png SAMPLE.MAG
echo "PNG file: $(pwd)/SAMPLE.PNG"
