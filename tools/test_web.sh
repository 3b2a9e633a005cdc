#!/usr/bin/env bash
# The web page's tests: the portable unit tests compiled to WebAssembly and run under node, and
# mag2png there writing the Linux build's PNG files; then the page in a real browser: builds the
# site and the native programs, serves the site on 127.0.0.1 and drives Debian's Chromium
# headless with puppeteer-core (pinned in package-lock.json, installed with npm ci). The page's
# screenshot with the sample converted is left at build-web/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
# A Japanese font, so that the screenshot shows the language switch as people see it.
bash tools/ensure_packages.sh chromium fonts-ipafont-gothic libpng-dev libimagequant-dev
bash tools/build_web.sh >/dev/null

# The native programs whose files and transcripts the page and the WebAssembly mag2png must match.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DVELDRIX_TESTS=OFF >/dev/null
fi
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target veldrix mag2png make_sample write_round_trip_pictures >/dev/null

# The portable unit tests and mag2png compiled to WebAssembly, under node.
bash tools/ensure_packages.sh libgtest-dev zlib1g-dev libimagequant-dev
export NODE_PATH="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")"  # see build_web.sh
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# libpng, zlib and libimagequant in WebAssembly (tools/build_web_deps.sh, which build_web.sh has
# run).
deps_found=$(bash tools/build_web_deps.sh)
mapfile -t deps_options <<<"$deps_found"

emcmake cmake -S . -B build-web/tests -DCMAKE_BUILD_TYPE=Release -DVELDRIX_TESTS=ON \
  -DVELDRIX_WERROR="${VELDRIX_WERROR:-OFF}" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" \
  "${deps_options[@]}" >/dev/null
cmake --build build-web/tests --target veldrix_portable_tests mag2png_node -j"$jobs" >/dev/null
ctest --test-dir build-web/tests --output-on-failure --no-tests=error

OUT=build-web VELDRIX="$PWD/build/veldrix" MAG2PNG="$PWD/build/mag2png" \
  MAKE_SAMPLE="$PWD/build/make_sample" \
  SAMPLE="$PWD/sample/SAMPLE.BMP" bash tools/with_web_server.sh node web/browser_test.mjs
