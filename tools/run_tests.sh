#!/usr/bin/env bash
# Builds veldrix with its tests and runs them. With VELDRIX_SANITIZE=ON the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer, in a directory of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh libgtest-dev
sanitize="${VELDRIX_SANITIZE:-OFF}"
dir=build
[ "$sanitize" = ON ] && dir=build-sanitize
cmake -S . -B "$dir" -DVELDRIX_SANITIZE="$sanitize" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure -j"$(nproc)"
