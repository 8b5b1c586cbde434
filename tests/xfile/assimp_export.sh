#!/bin/sh
# Input made by another exporter: the assimp command-line tool converts Geomview's example
# models (OFF files shipped by Debian's geomview package, GPL-2 / LGPL-2.1) to text .x files,
# which the mesh builder must then load with the vertex and triangle counts that assimp itself
# reports for the source model. Exits 77 (skipped) when the tool or the models are missing.
#   assimp_export.sh path/to/xfile_load_tool
set -u
tool=$1
models=${XFILE_ASSIMP_MODELS:-/usr/share/geomview/geom}
command -v assimp >/dev/null 2>&1 || { echo "assimp not installed (package assimp-utils): skipped"; exit 77; }
[ -d "$models" ] || { echo "no models in $models (package geomview): skipped"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tried=0
failed=0
for name in cube octa icosa dodec cone abstr mushroom; do
  src="$models/$name.off"
  [ -f "$src" ] || continue
  tried=$((tried + 1))
  if ! assimp export "$src" "$tmp/$name.x" >/dev/null 2>&1; then
    echo "$name: assimp could not export it"; failed=$((failed + 1)); continue
  fi
  want_v=$(assimp info "$src" 2>/dev/null | sed -n 's/^Vertices: *\([0-9]*\).*/\1/p' | head -n 1)
  want_t=$(assimp info "$src" 2>/dev/null | sed -n 's/^Faces: *\([0-9]*\).*/\1/p' | head -n 1)
  if ! got=$("$tool" "$tmp/$name.x"); then
    echo "$name: load failed"; failed=$((failed + 1)); continue
  fi
  got_v=$(echo "$got" | sed -n 's/^vertices \([0-9]*\) triangles \([0-9]*\).*/\1/p')
  got_t=$(echo "$got" | sed -n 's/^vertices \([0-9]*\) triangles \([0-9]*\).*/\2/p')
  if [ "$got_v" != "$want_v" ] || [ "$got_t" != "$want_t" ]; then
    echo "$name: loaded $got_v vertices, $got_t triangles; assimp reports $want_v, $want_t"
    failed=$((failed + 1))
  else
    echo "$name: $got"
  fi
done
[ "$tried" -gt 0 ] || { echo "none of the expected models in $models: skipped"; exit 77; }
[ "$failed" -eq 0 ]
