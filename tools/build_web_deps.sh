#!/usr/bin/env bash
# libpng, zlib and libimagequant in WebAssembly, for the web page (tools/build_web.sh) and its
# tests (tools/test_web.sh), which Debian does not ship: built from Debian's source packages of the
# same upstream versions as the Linux build's (so that mag2png's encoder writes the same PNG
# bytes as there, and the page reads PNG files as the program does), into build-web/deps, and
# built again only when those versions change. zlib with the options of Debian's own build for
# amd64 (its configure script and UNALIGNED_OK); libpng with its CMake project, as for the
# Windows build; libimagequant with its own configure script and Makefile, without SSE or OpenMP
# (neither is there for WebAssembly here). Prints the CMake options that find them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh emscripten libpng-dev zlib1g-dev libimagequant-dev >&2
NODE_PATH="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")"  # see build_web.sh
export NODE_PATH
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
deps=$PWD/build-web/deps
versions=$(dpkg-query -W -f '${Package} ${Version}\n' libpng-dev zlib1g)
if [ ! -f "$deps/lib/libpng16.a" ] || [ "$(cat "$deps/versions" 2>/dev/null)" != "$versions" ]; then
  {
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
  } >&2
fi
imagequant_version=$(dpkg-query -W -f '${Version}' libimagequant-dev)
if [ ! -f "$deps/lib/libimagequant.a" ] ||
  [ "$(cat "$deps/imagequant-version" 2>/dev/null)" != "$imagequant_version" ]; then
  {
    bash tools/fetch_debian_source.sh "$deps" libimagequant:libimagequant-dev
    (cd "$deps"/src/libimagequant/libimagequant-*/ &&
      emconfigure ./configure --disable-sse >/dev/null &&
      emmake make static -j"$jobs" >/dev/null &&
      mkdir -p "$deps/lib" "$deps/include" &&
      cp libimagequant.a "$deps/lib/" && cp libimagequant.h "$deps/include/")
    printf '%s\n' "$imagequant_version" >"$deps/imagequant-version"
  } >&2
fi
printf '%s\n' "-DIMAGEQUANT_LIBRARY=$deps/lib/libimagequant.a" \
  "-DIMAGEQUANT_INCLUDE_DIR=$deps/include"
printf '%s\n' "-DPNG_LIBRARY=$deps/lib/libpng16.a" "-DPNG_PNG_INCLUDE_DIR=$deps/include" \
  "-DZLIB_LIBRARY=$deps/lib/libz.a" "-DZLIB_INCLUDE_DIR=$deps/include"
