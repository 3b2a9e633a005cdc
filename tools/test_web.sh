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

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done

SITE_URL="http://127.0.0.1:$port/index.html" CHROMIUM="$(command -v chromium)" OUT=build-web \
  VELDRIX="$PWD/build/veldrix" MAG2PNG="$PWD/build/mag2png" SAMPLE="$PWD/sample/SAMPLE.BMP" \
  node web/browser_test.mjs
