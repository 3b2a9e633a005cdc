#!/usr/bin/env bash
# The web page's tests: the portable unit tests compiled to WebAssembly and run under node; then
# the page in a real browser: builds the site and the native programs, serves the site on
# 127.0.0.1 and drives Debian's Chromium headless with puppeteer-core (pinned in
# package-lock.json, installed with npm ci). The page's screenshot with the sample converted is
# left at build-web/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
# A Japanese font, so that the screenshot shows the language switch as people see it.
bash tools/ensure_packages.sh chromium fonts-ipafont-gothic libpng-dev
bash tools/build_web.sh >/dev/null

# The native programs whose files and transcripts the page must match.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DVELDRIX_TESTS=OFF >/dev/null
fi
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target veldrix mag2png >/dev/null

# The portable unit tests compiled to WebAssembly, under node.
bash tools/ensure_packages.sh libgtest-dev
export NODE_PATH="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")"  # see build_web.sh
emcmake cmake -S . -B build-web/tests -DCMAKE_BUILD_TYPE=Release -DVELDRIX_TESTS=ON \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" >/dev/null
cmake --build build-web/tests --target veldrix_portable_tests \
  -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
ctest --test-dir build-web/tests/web -L portable --output-on-failure --no-tests=error

OUT=build-web VELDRIX="$PWD/build/veldrix" MAG2PNG="$PWD/build/mag2png" \
  SAMPLE="$PWD/sample/SAMPLE.BMP" bash tools/with_web_server.sh node web/browser_test.mjs
