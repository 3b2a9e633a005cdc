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

# Those that go through a PNG file need libpng and zlib in WebAssembly, which Debian does not
# ship: they are built here from Debian's source packages of the same upstream versions as the
# Linux build's (so that mag2png's encoder writes the same PNG bytes as there), into
# build-web/deps, and built again only when those versions change. zlib with the options of
# Debian's own build for amd64 (its configure script and UNALIGNED_OK); libpng with its CMake
# project, as for the Windows build.
deps=$PWD/build-web/deps
versions=$(dpkg-query -W -f '${Package} ${Version}\n' libpng-dev zlib1g)
if [ ! -f "$deps/lib/libpng16.a" ] || [ "$(cat "$deps/versions" 2>/dev/null)" != "$versions" ]; then
  rm -rf "$deps"
  bash tools/fetch_debian_source.sh "$deps" libpng1.6:libpng-dev zlib:zlib1g
  (cd "$deps"/src/zlib/zlib-*/ &&
    CFLAGS="-O2 -DUNALIGNED_OK" emconfigure ./configure --static --prefix="$deps" >/dev/null &&
    emmake make -j"$jobs" install >/dev/null)
  emcmake cmake -S "$(echo "$deps"/src/libpng1.6/libpng1.6-*/)" -B "$deps/build/libpng" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DPNG_SHARED=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DZLIB_LIBRARY="$deps/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$deps/include" >/dev/null
  cmake --build "$deps/build/libpng" -j"$jobs" >/dev/null
  cmake --install "$deps/build/libpng" >/dev/null
  printf '%s\n' "$versions" >"$deps/versions"
fi

# --- libimagequant for the colour reduction and its tests: likewise from Debian's source package
# of the installed libimagequant-dev's version, with its own configure script and Makefile,
# without SSE or OpenMP (neither is there for WebAssembly here), into the same build-web/deps ---
imagequant_version=$(dpkg-query -W -f '${Version}' libimagequant-dev)
if [ ! -f "$deps/lib/libimagequant.a" ] ||
   [ "$(cat "$deps/imagequant-version" 2>/dev/null)" != "$imagequant_version" ]; then
  bash tools/fetch_debian_source.sh "$deps" libimagequant:libimagequant-dev
  (cd "$deps"/src/libimagequant/libimagequant-*/ &&
    emconfigure ./configure --disable-sse >/dev/null &&
    emmake make static -j"$jobs" >/dev/null &&
    mkdir -p "$deps/lib" "$deps/include" &&
    cp libimagequant.a "$deps/lib/" && cp libimagequant.h "$deps/include/")
  printf '%s\n' "$imagequant_version" >"$deps/imagequant-version"
fi
imagequant=(-DIMAGEQUANT_LIBRARY="$deps/lib/libimagequant.a"
            -DIMAGEQUANT_INCLUDE_DIR="$deps/include")
# --- end of libimagequant ---

emcmake cmake -S . -B build-web/tests -DCMAKE_BUILD_TYPE=Release -DVELDRIX_TESTS=ON \
  -DVELDRIX_WERROR="${VELDRIX_WERROR:-OFF}" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" \
  -DPNG_LIBRARY="$deps/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$deps/include" \
  -DZLIB_LIBRARY="$deps/lib/libz.a" -DZLIB_INCLUDE_DIR="$deps/include" "${imagequant[@]}" \
  >/dev/null
cmake --build build-web/tests --target veldrix_portable_tests mag2png_node -j"$jobs" >/dev/null
ctest --test-dir build-web/tests --output-on-failure --no-tests=error

OUT=build-web VELDRIX="$PWD/build/veldrix" MAG2PNG="$PWD/build/mag2png" \
  MAKE_SAMPLE="$PWD/build/make_sample" \
  SAMPLE="$PWD/sample/SAMPLE.BMP" bash tools/with_web_server.sh node web/browser_test.mjs
