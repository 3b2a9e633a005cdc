#!/usr/bin/env bash
# Runs the README's two set-up commands, tools/run_sample.sh and tools/run_tests.sh, in both
# orders, each on a clean clone of the committed HEAD: both must succeed, the sample must be
# converted, and the test command must run every test of the suite. CI runs it; it takes two
# full builds.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "check_setup_order: uncommitted changes are not part of the check" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check_setup_order: $*" >&2
  exit 1
}

for order in "run_sample run_tests" "run_tests run_sample"; do
  clone="$work/${order// /-}"
  git clone -q "$repo" "$clone"
  for command in $order; do
    bash "$clone/tools/$command.sh" >"$clone/$command.log" 2>&1 ||
      fail "$order: $command failed; its output:"$'\n'"$(tail -30 "$clone/$command.log")"
  done
  [ -s "$clone/build/sample/SAMPLE.MAG" ] || fail "$order: no sample/SAMPLE.MAG"
  [ -s "$clone/build/sample/SAMPLE.PNG" ] || fail "$order: no sample/SAMPLE.PNG"
  if [ -e "$work/SAMPLE.MAG" ]; then
    cmp -s "$clone/build/sample/SAMPLE.MAG" "$work/SAMPLE.MAG" ||
      fail "$order: the sample's MAG file differs between the orders"
  else
    cp "$clone/build/sample/SAMPLE.MAG" "$work/SAMPLE.MAG"
  fi
  ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$clone/run_tests.log")
  suite=$(cd "$clone/build" && ctest -N | sed -n 's/^Total Tests: //p')
  [ -n "$ran" ] && [ "$ran" -gt 0 ] && [ "$ran" -eq "$suite" ] ||
    fail "$order: the test command ran ${ran:-no} tests of $suite"
  echo "check_setup_order: $order: the sample converted, $ran of $suite tests ran"
done
