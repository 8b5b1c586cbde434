#!/bin/sh
# The format check on small trees made here, formatted by the repository's own .clang-format:
# a formatted tree passes, an unformatted file fails and is named, build folders and files git
# ignores are left out, and a missing or other clang-format is a skip, not a pass.
#   check_format_test.sh CHECK_SCRIPT CLANG_FORMAT_CONFIG WORK_DIR
# Reports a skip (77) itself when clang-format 14 is not there to run the cases.
set -u
check=$1
config=$2
work=$3

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the check on $1 and sets status and output.
run_check() {
  output=$(sh "$check" "$1" 2>&1)
  status=$?
}

# A fresh tree $1 with the configuration and one file laid out as .clang-format says: four
# spaces, attached braces, a short function and a short if on one line, case labels one step in
# with a short case on its line, two spaces before a trailing comment.
make_tree() {
  rm -rf "$1"
  mkdir -p "$1/src"
  cp "$config" "$1/.clang-format"
  cat >"$1/src/formatted.cpp" <<'EOF'
#include <cstdio>

namespace demo {

int Twice(int x) { return 2 * x; }

int Pick(int kind, int value) {
    if (value < 0) return 0;
    switch (kind) {
        case 0: return value;
        case 1: return Twice(value);  // doubled
        default: break;
    }
    return -1;
}

}  // namespace demo
EOF
}

# Two spaces, a brace on its own line, and a line past 100 columns: three things to change.
write_unformatted() {
  cat >"$1" <<'EOF'
int Bad(int x)
{
  return x + 1;
}
int Long(int first, int second, int third, int fourth, int fifth, int sixth, int seventh, int eighth);
EOF
}

# Without clang-format 14 none of the cases below can be run.
run_check_once_for_skip() {
  make_tree "$work/probe"
  run_check "$work/probe"
  if [ "$status" -eq 77 ]; then
    echo "skipped: the check itself skips here: $output"
    exit 77
  fi
}
mkdir -p "$work"
run_check_once_for_skip

# 1. A formatted tree passes; an unformatted file under a build folder or a hidden one is not
#    part of the tree.
tree="$work/formatted"
make_tree "$tree"
mkdir -p "$tree/build-x" "$tree/.cache"
write_unformatted "$tree/build-x/generated.cpp"
write_unformatted "$tree/.cache/old.h"
run_check "$tree"
[ "$status" -eq 0 ] || fail "formatted tree: status $status, expected 0: $output"

# 2. One unformatted file among formatted ones fails the check and is the one named.
tree="$work/unformatted"
make_tree "$tree"
write_unformatted "$tree/src/bad.h"
run_check "$tree"
[ "$status" -eq 1 ] || fail "unformatted file: status $status, expected 1: $output"
printf '%s\n' "$output" | grep -qx 'src/bad.h' || fail "unformatted file not listed: $output"
printf '%s\n' "$output" | grep -q 'formatted.cpp' && fail "formatted file listed: $output"

# 3. Formatting the file clang-format's way makes the same tree pass.
clang_format=${VARNELLE_CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}
(cd "$tree" && "$clang_format" -i --style=file src/bad.h)
run_check "$tree"
[ "$status" -eq 0 ] || fail "after clang-format -i: status $status, expected 0: $output"

# 4. In a git work tree the files are git's: tracked and new ones are checked, ignored ones not.
if command -v git >/dev/null 2>&1; then
  tree="$work/git"
  make_tree "$tree"
  write_unformatted "$tree/src/ignored.cpp"
  echo "src/ignored.cpp" >"$tree/.gitignore"
  git -C "$tree" init -q
  git -C "$tree" add .clang-format .gitignore src/formatted.cpp
  run_check "$tree"
  [ "$status" -eq 0 ] || fail "git tree, unformatted file ignored: status $status, expected 0: $output"
  write_unformatted "$tree/src/new.cpp"
  run_check "$tree"
  [ "$status" -eq 1 ] || fail "git tree, new unformatted file: status $status, expected 1: $output"
  printf '%s\n' "$output" | grep -qx 'src/new.cpp' || fail "new file not listed: $output"
else
  echo "git not installed: the git work tree case is not run"
fi

# 5. No clang-format, or one of another major version, is a skip (77), never a pass.
tree="$work/unformatted"
write_unformatted "$tree/src/bad.h"
fake="$work/clang-format-17"
printf '#!/bin/sh\necho "clang-format version 17.0.6"\n' >"$fake"
chmod +x "$fake"
for tool in "$work/no-such-clang-format" "$fake"; do
  output=$(VARNELLE_CLANG_FORMAT=$tool sh "$check" "$tree" 2>&1)
  status=$?
  [ "$status" -eq 77 ] || fail "clang-format $tool: status $status, expected 77: $output"
done

# 6. A tree without .clang-format is misuse (2), not a pass.
rm -f "$tree/.clang-format"
run_check "$tree"
[ "$status" -eq 2 ] || fail "no .clang-format: status $status, expected 2: $output"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
