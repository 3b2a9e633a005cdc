#!/usr/bin/env bash
# Builds veldrix and converts the bundled sample picture, sample/SAMPLE.BMP.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh
cmake -S . -B build -DVELDRIX_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target veldrix
mkdir -p build/sample
cp sample/SAMPLE.BMP build/sample/SAMPLE.BMP
cd build/sample
../veldrix sample.bmp
echo
echo "MAG file: $(pwd)/SAMPLE.MAG ($(stat -c %s SAMPLE.MAG) bytes)"
