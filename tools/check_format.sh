#!/usr/bin/env bash
# Checks that every C++ file git tracks is as clang-format writes it with the repository's
# .clang-format; lists the files that are not and fails. Installs clang-format when it is
# missing. To format them: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || bash tools/ensure_packages.sh clang-format
unformatted=()
while IFS= read -r -d '' file; do
  clang-format --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
done < <(git ls-files -z -- '*.cc' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check_format: not formatted with clang-format ($(clang-format --version)):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check_format: every C++ file is formatted"
