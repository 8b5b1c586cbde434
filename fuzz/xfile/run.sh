#!/bin/sh
# Builds the X-file fuzzer with clang and runs it for a bounded time:
#   fuzz/xfile/run.sh [seconds] [jobs]
# Seeds: the test fixtures, the size regressions (tests/e2e/hostile_models.py) and, when
# present, the shared corpus of real X files (copied into the
# build folder, never into the repository). Crashes land in the build folder's xfile-artifacts/.
set -eu
seconds=${1:-60}
jobs=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${XFILE_FUZZ_BUILD:-$root/build-fuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVARNELLE_FUZZ=ON -DVARNELLE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The corpus folder is the build's VARNELLE_XCORPUS_DIR (by default ../shared/xcorpus beside the
# source tree), or the same name in the environment.
corpus_dir=${VARNELLE_XCORPUS_DIR:-$(sed -n 's/^VARNELLE_XCORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")}
cmake --build "$build" --target xfile_fuzz -j"$(nproc)"
fuzzer=$(find "$build" -name xfile_fuzz -type f -perm -u+x | head -n 1)

seeds="$build/xfile-seeds"
work="$build/xfile-corpus"
artifacts="$build/xfile-artifacts"
mkdir -p "$seeds" "$work" "$artifacts"
cp "$root"/tests/xfile/fixtures/*.x "$seeds"/ 2>/dev/null || true
# The small forms of the models whose sizes once took the loader down, named after each fault.
python3 "$root/tests/e2e/hostile_models.py" --seeds "$seeds"
if [ -d "$corpus_dir" ]; then
  for f in "$corpus_dir"/*.x "$corpus_dir"/*.X "$corpus_dir"/malformed/*; do
    [ -f "$f" ] && cp "$f" "$seeds/corpus-$(basename "$f")"
  done
fi
chmod -R u+w "$seeds"

cd "$build"  # -jobs writes its fuzz-N.log files into the current folder
"$fuzzer" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -dict="$here/xfile.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$work" "$seeds"
