#!/usr/bin/env bash
# Checks with clang-format (.clang-format) the C++ lines changed since the branch left BASE
# (default main): committed, staged and unstaged changes of tracked files. Lines nobody touched
# are not checked. Exits 1 listing the files that need formatting, with the change that would
# fix them; `git clang-format "$(git merge-base BASE HEAD)"` applies it.
# Usage: scripts/check-format.sh [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-main}"
format="$(command -v clang-format-14 || command -v clang-format)" || { echo "check-format: clang-format is not installed" >&2; exit 2; }
git_format="$(command -v git-clang-format-14 || command -v git-clang-format)" || { echo "check-format: git-clang-format is not installed" >&2; exit 2; }
# A clone may know the base only as its remote branch; with neither there is nothing to compare.
if ! git rev-parse -q --verify "$base^{commit}" > /dev/null; then
  if git rev-parse -q --verify "origin/$base^{commit}" > /dev/null; then base="origin/$base"
  else echo "check-format: no $base to compare with; nothing to check"; exit 0; fi
fi
since="$(git merge-base "$base" HEAD)" || { echo "check-format: no common history with $base" >&2; exit 2; }

# (git-clang-format 14 exits 0 whether or not it found something: its output tells.)
diff="$("$git_format" --binary "$format" --extensions cpp,h,hpp,cc --diff "$since" -- host tests config bench)"
if ! grep -q '^diff --git ' <<< "$diff"; then
  echo "check-format: the changed C++ lines since $base are formatted"
  exit 0
fi
echo "check-format: these files have changed lines that clang-format would change:" >&2
grep '^diff --git ' <<< "$diff" | sed 's|^diff --git a/\(.*\) b/.*|  \1|' >&2
echo "$diff" >&2
exit 1
