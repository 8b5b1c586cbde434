#!/bin/sh
# Builds the texture decode fuzzer with clang and runs it for a bounded time:
#   fuzz/texture/run.sh [build-folder] [seconds] [jobs]
# (a first argument that is not a folder is taken as the seconds). Seeds are written by the
# decoder tests' own table (texture_fuzz_seeds) plus, when present, the shared corpus's TGA and
# PNG textures, all into the build folder, never into the repository. Crashes and other
# findings land in the build folder's texture-artifacts/; the script fails when there are any.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${TEXTURE_FUZZ_BUILD:-$root/build-fuzz}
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
# The corpus folder is the build's VARNELLE_XCORPUS_DIR (by default ../shared/xcorpus beside the
# source tree), or the same name in the environment.
corpus_dir=${VARNELLE_XCORPUS_DIR:-$(sed -n 's/^VARNELLE_XCORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")}
cmake --build "$build" --target texture_fuzz texture_fuzz_seeds -j"$(nproc)"
fuzzer=$(find "$build" -name texture_fuzz -type f -perm -u+x | head -n 1)
seeder=$(find "$build" -name texture_fuzz_seeds -type f -perm -u+x | head -n 1)

seeds="$build/texture-seeds"
work="$build/texture-corpus"
artifacts="$build/texture-artifacts"
mkdir -p "$seeds" "$work" "$artifacts"
"$seeder" "$seeds"
if [ -d "$corpus_dir" ]; then
  for f in "$corpus_dir"/*.tga "$corpus_dir"/*.png; do
    [ -f "$f" ] && cp "$f" "$seeds/corpus-$(basename "$f")"
  done
fi
chmod -R u+w "$seeds"

cd "$build"  # with jobs > 1, libFuzzer writes fuzz-N.log files into the current folder
before=$(ls "$artifacts" | wc -l)
# The real textures are 192 KiB; larger inputs let the fuzzer cut and splice them.
parallel=""
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
# shellcheck disable=SC2086
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
"$fuzzer" -max_total_time="$seconds" $parallel -max_len=262144 -rss_limit_mb=2048 \
  -timeout=10 -dict="$here/texture.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$work" "$seeds"
after=$(ls "$artifacts" | wc -l)
if [ "$after" -gt "$before" ]; then
  echo "texture fuzzer: $((after - before)) new finding(s) in $artifacts" >&2
  exit 1
fi
