#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's mingw-w64 (POSIX threads, g++ 12):
# build-windows/veldrix.exe, build-windows/mag2png.exe (both linked statically) and the zip
# build-windows/veldrix-VERSION-win64.zip, with the tests that run under wine
# (tools/test_windows.sh runs them). Installs what it needs with apt-get when it is missing.
# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the parallel jobs (default: one per core); with
# VELDRIX_WERROR=ON (as in CI) the project's own targets treat warnings as errors.
#
# Debian ships no libpng or libimagequant for mingw-w64: libpng is built here, once, from
# Debian's libpng1.6 source package of the same upstream version as the libpng-dev of the Linux
# build (so that mag2png writes the same PNG files), into build-windows/deps, and libimagequant
# from its own source package in the same way. The source packages come through apt with lists
# of their own (tools/fetch_debian_source.sh), so that the machine's apt set-up is left as it
# was.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine \
  wine64 dpkg-dev libpng-dev libimagequant-dev
dir=build-windows
deps=$PWD/$dir/deps
mingw=/usr/x86_64-w64-mingw32
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
zlib=(-DZLIB_LIBRARY="$mingw/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw/include")

if [ ! -f "$deps/lib/libpng16.a" ]; then
  bash tools/fetch_debian_source.sh "$deps" libpng1.6:libpng-dev
  source_dir=$(find "$deps/src/libpng1.6" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' |
               head -1)
  cmake -S "$source_dir" -B "$deps/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DPNG_SHARED=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF "${zlib[@]}" >/dev/null
  cmake --build "$deps/build" -j"$jobs" >/dev/null
  cmake --install "$deps/build" >/dev/null
fi

# libimagequant likewise, from Debian's source package of the installed libimagequant-dev's
# version, with its own configure script and Makefile as Debian builds it for amd64 (SSE on), but
# without OpenMP: one thread, whose palettes were the same as with any number of threads on
# Linux in every picture measured (HACKING.md, "Reducing colours").
if [ ! -f "$deps/lib/libimagequant.a" ]; then
  bash tools/fetch_debian_source.sh "$deps" libimagequant:libimagequant-dev
  source_dir=$(find "$deps/src/libimagequant" -mindepth 1 -maxdepth 1 -type d \
               -name 'libimagequant-*' | head -1)
  (cd "$source_dir" &&
    ./configure CC=x86_64-w64-mingw32-gcc-posix --enable-sse >/dev/null &&
    make static AR=x86_64-w64-mingw32-ar -j"$jobs" >/dev/null)
  mkdir -p "$deps/lib" "$deps/include"
  cp "$source_dir/libimagequant.a" "$deps/lib/"
  cp "$source_dir/libimagequant.h" "$deps/include/"
fi

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELDRIX_TESTS=ON \
  -DVELDRIX_WERROR="${VELDRIX_WERROR:-OFF}" \
  -DPNG_LIBRARY="$deps/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$deps/include" "${zlib[@]}" \
  -DIMAGEQUANT_LIBRARY="$deps/lib/libimagequant.a" -DIMAGEQUANT_INCLUDE_DIR="$deps/include" \
  >/dev/null
cmake --build "$dir" -j"$jobs"
(cd "$dir" && cpack -G ZIP >/dev/null)
ls "$dir"/veldrix-*-win64.zip
