#!/usr/bin/env bash
# Release binaries name no folder of the machine that built them (the source
# and build folders in assertion texts and debug information).
#   build_paths_test.sh SOURCE_DIR BUILD_DIR BINARY...
set -euo pipefail
source_dir=$1 build_dir=$2
shift 2
status=0
for binary in "$@"; do
  [ -f "$binary" ] || { echo "FAIL: $binary missing" >&2; exit 1; }
  found=$(strings -a "$binary" | grep -F -e "$source_dir" -e "$build_dir" || true)
  if [ -n "$found" ]; then
    echo "FAIL: $binary carries $(printf '%s\n' "$found" | wc -l) build paths, e.g.:" >&2
    printf '%s\n' "$found" | head -5 >&2
    status=1
  fi
done
[ $status = 0 ] && echo "no build paths in $# binaries"
exit $status
