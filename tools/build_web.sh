#!/usr/bin/env bash
# Builds the web page into build-web/site/: the page, its script and styles, the worker, the
# program and mag2png's decoder compiled to WebAssembly by emscripten (with libpng and zlib,
# tools/build_web_deps.sh). Every path in the site is relative, so the folder can go on any
# static host; opened from the disk it only says so, as browsers run no module script or worker
# of a page from a file.
# Installs Debian's emscripten and node when they are missing. With VELDRIX_WERROR=ON (as in CI)
# the project's own targets treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh emscripten
command -v node >/dev/null 2>&1 || bash tools/ensure_packages.sh nodejs
command -v npm >/dev/null 2>&1 || bash tools/ensure_packages.sh npm
# Debian's emscripten runs its JavaScript tools on node with the modules of Debian's node
# packages, which a node from elsewhere does not look for by itself.
NODE_PATH="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")"
export NODE_PATH

# The packages the page's tests use (pinned in package-lock.json).
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

# Code page 932 as this machine's iconv converts it, for the converter in WebAssembly, which
# has no iconv: written by a tool of the native build (rewritten only when it changes).
bash tools/ensure_packages.sh libpng-dev libimagequant-dev  # the native build asks for them
cmake -S . -B build-web/native -DCMAKE_BUILD_TYPE=Release -DVELDRIX_TESTS=OFF >/dev/null
cmake --build build-web/native --target write_code_page_table \
  -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
build-web/native/write_code_page_table build-web/code_page_table.cc

# libpng and zlib in WebAssembly, which the program reads PNG files with, and libimagequant,
# which reduces a picture's colours.
deps_found=$(bash tools/build_web_deps.sh)
mapfile -t deps_options <<<"$deps_found"
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DVELDRIX_TESTS=OFF \
  -DVELDRIX_WERROR="${VELDRIX_WERROR:-OFF}" "${deps_options[@]}" >/dev/null
cmake --build build-web --target veldrix_web -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

site=build-web/site
rm -rf "$site"
mkdir -p "$site"
cp web/site/index.html web/site/style.css web/site/icon.svg web/site/page.js web/site/text.js \
  web/site/worker.js web/site/zip.js "$site"/
cp build-web/veldrix_web.js build-web/veldrix_web.wasm "$site"/
echo "site: $site"
