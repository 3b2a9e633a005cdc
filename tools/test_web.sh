#!/usr/bin/env bash
# The web page's tests in a real browser: builds the site and the native programs, serves the
# site on 127.0.0.1 and drives Debian's Chromium headless with puppeteer-core (pinned in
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

OUT=build-web VELDRIX="$PWD/build/veldrix" MAG2PNG="$PWD/build/mag2png" \
  SAMPLE="$PWD/sample/SAMPLE.BMP" bash tools/with_web_server.sh node web/browser_test.mjs
