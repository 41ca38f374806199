#!/usr/bin/env bash
# Checks C++ files against .clang-format without changing them: the files
# given, or every tracked .cpp and .h of the tree. Prints what would change
# and fails when anything would.
#   scripts/check-format.sh [FILE...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($#)); then
  files=("$@")
else
  cd "$root"
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
clang-format --style=file --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
