#!/usr/bin/env bash
# Formats every C++ source and header the repository tracks in place, in the
# style .clang-format states (clang-format 14). With --check it changes
# nothing and fails when a file is not in that style.
set -euo pipefail
cd "$(dirname "$0")/.."
format="${CLANG_FORMAT:-clang-format}"
if [ "${1:-}" = "--check" ]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror
else
  # Twice: clang-format 14 settles a continued macro line beside aligned
  # macros only on a second pass; a third changes nothing.
  for pass in 1 2; do
    git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" -i
  done
fi
