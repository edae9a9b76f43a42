#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says; names those that are not
# and fails. `clang-format -i <file>` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

mapfile -t files < <(git ls-files '*.cpp' '*.h')
unformatted=()
for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format.sh: not laid out as .clang-format says (clang-format -i mends them):" >&2
    printf '    %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format.sh: all ${#files[@]} C++ files are formatted"
