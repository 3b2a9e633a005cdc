#!/usr/bin/env bash
# Fetches Debian source packages, unpacked with Debian's patches applied, for the libraries that
# a cross build makes itself (tools/build_windows.sh, tools/test_web.sh):
#
#   bash tools/fetch_debian_source.sh DIR SOURCE:INSTALLED...
#
# Each SOURCE package is fetched in the upstream version of the installed package INSTALLED (so
# that the cross-built library is the same code as the Linux build's) and unpacked into
# DIR/src/SOURCE/: the installed package's own revision when a mirror still serves it, else the
# newest revision of that version that a mirror serves (a revision just published may not have
# reached every mirror yet). apt works with lists
# of its own in DIR/apt, made from the machine's package sources, so that the machine's apt
# set-up is left as it was; it checks the signed index and the files' hashes as always.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 DIR SOURCE:INSTALLED..." >&2; exit 2; }
bash "$(dirname "$0")/ensure_packages.sh" dpkg-dev
dir=$1
shift
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

apt=$dir/apt
rm -rf "$apt" && mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
found=0
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^deb \(.*\)/deb-src \1/p' "$list" >>"$apt/parts/machine.list" && found=1
done
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt/parts/$(basename "$list")" && found=1
done
[ "$found" = 1 ] || { echo "no package sources in /etc/apt" >&2; exit 1; }
opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
      -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
apt-get "${opts[@]}" update -qq

for pair in "$@"; do
  source=${pair%%:*}
  installed=${pair#*:}
  exact=$(dpkg-query -W -f '${Version}' "$installed")
  upstream=$(printf '%s' "$exact" | sed 's/^[0-9]*://; s/-[^-]*$//')
  pattern="([0-9]+:)?$(printf '%s' "$upstream" | sed 's/[.+~]/\\&/g')-[^-]+"
  versions=$(apt-cache "${opts[@]}" showsrc "$source" | sed -n 's/^Version: //p' |
             grep -x -E "$pattern" | sort -r -V -u)
  if printf '%s\n' "$versions" | grep -q -x -F "$exact"; then
    versions="$exact $(printf '%s\n' "$versions" | grep -v -x -F "$exact" || true)"
  fi
  [ -n "$versions" ] || { echo "no $source source of version $upstream" >&2; exit 1; }
  into=$dir/src/$source
  fetched=0
  for version in $versions; do
    rm -rf "$into" && mkdir -p "$into"
    if (cd "$into" && apt-get "${opts[@]}" source -qq "$source=$version" >/dev/null); then
      fetched=1
      break
    fi
  done
  [ "$fetched" = 1 ] || { echo "could not fetch the $source source" >&2; exit 1; }
done
