#!/bin/sh
# Lists the C and C++ files of a tree that clang-format would change, and fails if there are any.
#   scripts/check-format.sh [ROOT]     ROOT: the tree to check (default: this repository)
# The files are those git knows in ROOT, tracked or new but not ignored, when ROOT is the top of
# a git work tree; otherwise every .c, .cc, .cpp, .h and .hpp file under ROOT outside folders
# named build* and hidden ones. Each file is formatted by the .clang-format nearest to it (ROOT
# must have one) and compared with itself; nothing is written.
# clang-format is $VARNELLE_CLANG_FORMAT when set, else clang-format-14 or clang-format on PATH.
# The layout was set with clang-format 14, and other major versions lay some code out
# differently, so without version 14 the check reports a skip (status 77, ctest's
# SKIP_RETURN_CODE) instead of a result. Status 0: all formatted; 1: files listed; 2: misuse.
# To format the files it lists: clang-format -i FILE...
set -eu

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if [ ! -d "$root" ]; then
  echo "check-format: no folder $root" >&2
  exit 2
fi
root=$(cd "$root" && pwd -P)
if [ ! -f "$root/.clang-format" ]; then
  echo "check-format: $root has no .clang-format" >&2
  exit 2
fi

tool=${VARNELLE_CLANG_FORMAT:-}
if [ -z "$tool" ]; then
  tool=$(command -v clang-format-14 || command -v clang-format || true)
fi
if [ -z "$tool" ] || ! version=$("$tool" --version 2>/dev/null); then
  echo "check-format: skipped: clang-format is not installed (scripts/install-deps.sh --test installs it)"
  exit 77
fi
major=$(printf '%s\n' "$version" | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
if [ "$major" != 14 ]; then
  echo "check-format: skipped: $tool is not clang-format 14 ($version)"
  exit 77
fi

list=$(mktemp)
out=$(mktemp)
trap 'rm -f "$list" "$out"' EXIT

cd "$root"
if [ "$(git rev-parse --show-toplevel 2>/dev/null || true)" = "$root" ]; then
  git ls-files --cached --others --exclude-standard -- \
    '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' >"$list"
else
  find . -type d \( -name 'build*' -o -name '.?*' \) -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print |
    sed 's|^\./||' >"$list"
fi

checked=0
unformatted=0
# One name a line; the tree's file names have no newlines.
while IFS= read -r file; do
  [ -f "$file" ] || continue  # deleted in the work tree but still in the index
  checked=$((checked + 1))
  if ! "$tool" --style=file "$file" >"$out"; then
    echo "check-format: clang-format failed on $file" >&2
    unformatted=$((unformatted + 1))
    continue
  fi
  if ! cmp -s "$out" "$file"; then
    echo "$file"
    unformatted=$((unformatted + 1))
  fi
done <"$list"

if [ "$checked" -eq 0 ]; then
  echo "check-format: no C or C++ files found in $root" >&2
  exit 2
fi
if [ "$unformatted" -ne 0 ]; then
  echo "check-format: $unformatted of $checked files in $root are not formatted as .clang-format says" \
    "(clang-format -i FILE formats one)" >&2
  exit 1
fi
echo "check-format: all $checked files in $root are formatted"
