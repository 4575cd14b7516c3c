#!/usr/bin/env bash
# Clicks in the real editor (private Xvfb, software OpenGL) and checks what the
# host receives: the "Plugin Bank" tab opens the bank, the switch of its Input
# tile turns input_on off as one gesture, and a click on the Drive tile opens
# that page, whose strip switch then turns drive_on off.
#   editor_click_test.sh SNAPSHOT BUNDLE_DIR WORK_DIR
set -euo pipefail
snapshot="$1" bundle="$2" work="$3"
mkdir -p "$work"
# Content point (cx, cy) is at window (1.075 cx - 2, cy - 48).
# Input tile switch: content (140, 285); Drive tile body: content (650, 320).
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1280x24" \
  "$snapshot" --bundle "$bundle" --out "$work/clicks.png" \
  --click 25,100 --click 148,237 --click 697,272 --click 620,105 > "$work/clicks.log"
cat "$work/clicks.log"
# LV2 control ports follow the four audio ports: port = parameter index + 4.
expected="touch 108 begin
edit 108 0
touch 108 end
touch 112 begin
edit 112 0
touch 112 end"
actual="$(grep -E '^(touch|edit) ' "$work/clicks.log")"
if [ "$actual" != "$expected" ]; then
  echo "unexpected edits:"; echo "$actual"; exit 1
fi
echo "1 passed, 0 failed"
