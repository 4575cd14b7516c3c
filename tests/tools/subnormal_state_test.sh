#!/usr/bin/env bash
# Loud input then a long silence through every whole-chain configuration; after
# each, gdb walks the engine's whole processing state by its declared types
# (every float, lane, array and line, whatever a module adds later) and no
# value may be subnormal: a state that decays without its flush ends there and
# then costs many times the processing time of a normal number.
#   subnormal_state_test.sh GDB PROBE WORK_DIR [SILENCE_SECONDS]
set -euo pipefail
gdb="$1" probe="$2" work="$3" silence="${4:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work" && mkdir -p "$work"
cat >"$work/walk-state.gdb" <<GDB
set pagination off
set confirm off
source $here/subnormal_states.py
break probeInspect
commands
  silent
  printf "STATE %s\n", label
  subnormal-states *engine->core_->d_
  continue
end
run
GDB
"$gdb" -q -batch -x "$work/walk-state.gdb" --args "$probe" "$silence" >"$work/state.txt" 2>"$work/gdb.log" || {
  cat "$work/gdb.log" >&2
  exit 1
}
cat "$work/state.txt"
# Every stop must have walked a whole state, and found nothing.
stops=$(grep -c '^STATE ' "$work/state.txt" || true)
walks=$(grep -c '^checked [0-9]* values, 0 subnormal$' "$work/state.txt" || true)
if [ "$stops" -eq 0 ] || [ "$stops" != "$walks" ]; then
  echo "FAILED: $stops engine states, $walks of them walked without a subnormal value (see $work)" >&2
  exit 1
fi
echo "$stops engine states after loud input and ${silence} s of silence: no subnormal value"
