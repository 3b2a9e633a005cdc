#!/usr/bin/env bash
# Makes the Debian package with "cpack -G DEB" in build/ and checks it: its control fields, the
# dependencies that dpkg-shlibdeps found, and that it holds the two programs, their manual pages
# and the copyright file (the licence, GPL-3.0-or-later) and nothing else. CI runs it after the
# test command, which leaves the build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh libpng-dev libimagequant-dev dpkg-dev
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DVELDRIX_TESTS=OFF >/dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
cd build
rm -f veldrix_*.deb
if ! log=$(cpack -G DEB 2>&1); then
  echo "$log" >&2
  exit 1
fi
deb=$(ls veldrix_*.deb)
fail() {
  echo "check_package: $deb: $*" >&2
  exit 1
}

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$(printf '%s\n' ./usr/bin/mag2png ./usr/bin/veldrix \
  ./usr/share/doc/veldrix/copyright ./usr/share/man/man1/mag2png.1 ./usr/share/man/man1/veldrix.1)
[ "$files" = "$expected" ] || fail "holds $(echo $files), not $(echo $expected)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veldrix ] || fail "package name $(field Package)"
version=$(./veldrix --version | tr -d '\r')
[ "veldrix $(field Version)" = "$version" ] || fail "version $(field Version), program: $version"
[[ "$(field Maintainer)" == *@* ]] || fail "maintainer '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no description"
depends=$(field Depends)
for library in libc6 libpng16-16; do
  [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
# The C++ and GCC runtimes, libimagequant and OpenMP's runtime are linked into the programs.
for library in libstdc++6 libgcc-s1 libimagequant0 libgomp1; do
  [[ "$depends" != *"$library"* ]] || fail "Depends holds $library: $depends"
done
for program in veldrix mag2png; do
  needed=$(readelf -d "$program" | grep NEEDED || true)
  for library in libstdc++ libgcc_s libimagequant libgomp; do
    [[ "$needed" != *"$library"* ]] || fail "$program needs $needed"
  done
done
# The packed programs run from where the package puts them.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
[ "$("$unpacked/usr/bin/veldrix" --version | tr -d '\r')" = "$version" ] || fail "packed veldrix"
[ "$("$unpacked/usr/bin/mag2png" --version)" = "mag2png $(field Version)" ] || fail "packed mag2png"
# The licence, in Debian's machine-readable copyright format, where Debian looks for it.
copyright="$unpacked/usr/share/doc/veldrix/copyright"
cmp -s "$copyright" ../cmake/debian_copyright || fail "copyright is not cmake/debian_copyright"
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format"
grep -qx "License: GPL-3+" "$copyright" || fail "copyright names no GPL-3+ licence"
echo "check_package: $deb ($(field Version)) holds the programs, pages and copyright;" \
  "Depends: $depends"
