#!/usr/bin/env bash
# Formats the tree's C++ sources with .clang-format, or checks that they are (--check: prints
# what differs and fails). Generated data (*.inc) and fuzz corpora are left alone; hand-aligned
# tables are fenced with "clang-format off/on" where they stand.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/install_missing.sh
install_missing clang-format
mapfile -t files < <(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'kit/*.cpp' 'kit/*.h' \
                     'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' |
                     grep -v '^tests/fuzz/corpus/')
if [ "${1:-}" = "--check" ]; then
  clang-format --style=file --dry-run --Werror "${files[@]}"
  echo "formatted: ${#files[@]} files"
else
  clang-format --style=file -i "${files[@]}"
fi
