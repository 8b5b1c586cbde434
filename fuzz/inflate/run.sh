#!/bin/sh
# Builds the inflate fuzzer (ours against zlib) with clang and runs it for a bounded time:
#   fuzz/inflate/run.sh [build-folder] [seconds] [jobs]
# (a first argument that is not a folder is taken as the seconds). Seeds are zlib's streams of
# generated data (inflate_fuzz_seeds), written into the build folder, never into the
# repository. Findings land in the build folder's inflate-artifacts/; the script fails when
# there are any.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${INFLATE_FUZZ_BUILD:-$root/build-fuzz}
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build=$1
  shift
fi
seconds=${1:-60}
jobs=${2:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVARNELLE_FUZZ=ON -DVARNELLE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
build=$(cd "$build" && pwd)  # the fuzzer runs from inside it
cmake --build "$build" --target inflate_fuzz inflate_fuzz_seeds -j"$(nproc)"
fuzzer=$(find "$build" -name inflate_fuzz -type f -perm -u+x | head -n 1)
seeder=$(find "$build" -name inflate_fuzz_seeds -type f -perm -u+x | head -n 1)

seeds="$build/inflate-seeds"
work="$build/inflate-corpus"
artifacts="$build/inflate-artifacts"
mkdir -p "$seeds" "$work" "$artifacts"
"$seeder" "$seeds"

cd "$build"  # with jobs > 1, libFuzzer writes fuzz-N.log files into the current folder
before=$(ls "$artifacts" | wc -l)
parallel=""
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
# shellcheck disable=SC2086
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
"$fuzzer" -max_total_time="$seconds" $parallel -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$work" "$seeds"
after=$(ls "$artifacts" | wc -l)
if [ "$after" -gt "$before" ]; then
  echo "inflate fuzzer: $((after - before)) new finding(s) in $artifacts" >&2
  exit 1
fi
