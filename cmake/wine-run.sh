#!/usr/bin/env bash
# Runs a Windows test program under Wine with a private prefix inside the
# build folder; console CR LF line ends become LF so test runners parse them.
#   wine-run.sh PREFIX_DIR PROGRAM.exe [ARGS...]
set -uo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
wine "$@" 2>&1 | tr -d '\r'
exit "${PIPESTATUS[0]}"
