#!/usr/bin/env bash
# "Save preset" and "Load preset" through the desktop's file portal, end to
# end: a private session bus, the portal stand-in (tuvo_portal_stub) and the
# real editor in a private Xvfb with software OpenGL. Checks what the portal
# was asked, the file that appears where it answered, what the host receives,
# and that the status line changes after each answer but not after a cancel.
# Without a portal on the bus "Save preset" saves into the user's preset folder
# and names the file in the status line.
#   editor_portal_test.sh SNAPSHOT PORTAL_STUB BUNDLE_DIR WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" != --in-session ]; then
  exec dbus-run-session --config-file="$here/portal-session.conf" -- "$0" --in-session "$@"
fi
shift
snapshot="$1" stub="$2" bundle="$3" work="$4/portal"
rm -rf "$work"
mkdir -p "$work/files"

passes=0 failures=0
check() {  # check DESCRIPTION TEST-EXPRESSION...
  if test "${@:2}"; then
    echo "ok: $1"
    passes=$((passes + 1))
  else
    echo "FAIL: $1"
    failures=$((failures + 1))
  fi
}

# Window points: the "Preset Files" tab; the Save and Load cards at content
# (200, 380) and (600, 380); the status line's clip rectangle, content
# (63, 515, 714, 28). Content point (cx, cy) is at window (1.075 cx - 2, cy - 48).
tab=360,105 save=213,332 load=643,332 status_line=66,467,766,28

# editor LOG CLICKS ARGS...: runs the editor; it has to report the status
# line before the first click and after each one.
editor() {
  local log="$1" clicks="$2" rc=0
  shift 2
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1280x24" \
    "$snapshot" --bundle "$bundle" --out "${log%.log}.png" --region "$status_line" "$@" >"$log" 2>&1 || rc=$?
  cat "$log"
  check "$(basename "$log"): the editor ran" "$rc" = 0
  check "$(basename "$log"): the status line was seen after every click" \
    "$(grep -c '^region ' "$log")" = $((clicks + 1))
}
region() { awk -v n="$2" '$1 == "region" && $2 == n { print $3 }' "$1"; }
# What the host received between click N and the next one.
host_after() { awk -v n="$2" '/^press / { c++ } c == n && /^(touch|edit) /' "$1"; }

# No portal: no save dialog can open (the fallback dialog does not save), so
# each Save writes into the user's preset folder under a new name.
XDG_DATA_HOME="$work/data" editor "$work/none.log" 3 --click "$tab" --click "$save" --click "$save"
failed_open="$(region "$work/none.log" 2)"
check "without a portal Save changes the status line" "$failed_open" != "$(region "$work/none.log" 1)"
check "... and again for the second save, which names another file" \
  "$(region "$work/none.log" 3)" != "$failed_open"
check "without a portal the presets go to the preset folder" \
  "$(ls "$work/data/Tuvo/Presets" 2>/dev/null | tr '\n' /)" = "My Vocal 2.tuvopreset/My Vocal.tuvopreset/"
check "... as preset files" "$(head -n 1 "$work/data/Tuvo/Presets/My Vocal.tuvopreset" 2>/dev/null)" = "TUVO PRESET 2"
check "without a portal nothing else is written" -z "$(ls -A "$work/files")"

# The portal answers: save to a new name, cancel a save, load that file,
# cancel a load. The name has a space and a non-ASCII letter, both escaped
# in the portal's URI.
preset="$work/files/Vocal take é.tuvopreset"
"$stub" "$preset" cancel "$preset" cancel >"$work/stub.log" 2>&1 &
stub_pid=$!
trap 'kill "$stub_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^ready$' "$work/stub.log" && break
  sleep 0.05
done
editor "$work/portal.log" 5 --param 0=2.25 --param 9=-4.5 \
  --click "$tab" --click "$save" --click "$save" --click "$load" --click "$load"
echo "portal calls:"
cat "$work/stub.log"

calls="$(sed -n 's/^\(call .*\) parent=x11:[0-9a-f]* /\1 parent=x11 /p' "$work/stub.log")"
expected_calls="call SaveFile parent=x11 title=Save Tuvo preset current_name=My Vocal.tuvopreset
call SaveFile parent=x11 title=Save Tuvo preset current_name=My Vocal.tuvopreset
call OpenFile parent=x11 title=Load Tuvo preset
call OpenFile parent=x11 title=Load Tuvo preset"
check "the portal is asked with the editor's titles and default name, no start folder" \
  "$calls" = "$expected_calls"
check "the preset appears where the portal answered, and nothing else" \
  "$(ls -A "$work/files")" = "$(basename "$preset")"
header="" lines=0 values=""
if [ -f "$preset" ]; then
  header="$(head -n 1 "$preset")"
  lines="$(wc -l <"$preset")"
  values="$(awk 'NR > 1 { print $2 }' "$preset")"
fi
check "it is a preset file" "$header" = "TUVO PRESET 2"
check "with 150 values" "$lines" = 151
check "among them the host's input and output" \
  "$(grep -cx -e 'input 2.25' -e 'output -4.5' "$preset" 2>/dev/null)" = 2
check "saving and cancelling send the host nothing" \
  -z "$(host_after "$work/portal.log" 2)$(host_after "$work/portal.log" 3)"

# Loading sends every value of the file in file order (ascending ports), each
# as one gesture.
load_ok=0
host_after "$work/portal.log" 4 | awk -v want="$values" '
  BEGIN { n = split(want, v, "\n") }
  $1 == "touch" && $3 == "begin" { if (open != "") bad = 1; open = $2 }
  $1 == "edit" {
    k++
    if ($2 != open || $2 + 0 <= last + 0) bad = 1
    last = $2
    d = $3 - v[k]; m = v[k] < 0 ? -v[k] : v[k]
    if (d > 1e-5 * (1 + m) || -d > 1e-5 * (1 + m)) bad = 1
  }
  $1 == "touch" && $3 == "end" { if ($2 != open) bad = 1; open = "" }
  END { exit bad || k != 150 || n != 150 }' && load_ok=1
check "loading sends the file's 150 values to the host, each as one gesture" "$load_ok" = 1
check "a cancelled load sends nothing" -z "$(host_after "$work/portal.log" 5)"

saved="$(region "$work/portal.log" 2)"
check "the status line changes after the save" "$saved" != "$(region "$work/portal.log" 1)"
check "... and does not say that the dialog failed" "$saved" != "$failed_open"
check "a cancelled save leaves the status line" "$(region "$work/portal.log" 3)" = "$saved"
check "the status line changes after the load" "$(region "$work/portal.log" 4)" != "$saved"
check "a cancelled load leaves the status line" "$(region "$work/portal.log" 5)" = "$(region "$work/portal.log" 4)"

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
