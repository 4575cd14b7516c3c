#!/usr/bin/env bash
# Opens the editor of the built LV2 bundle in a private Xvfb server with Mesa's
# software OpenGL, saves a snapshot and checks background pixels against the
# backdrop gradient and a few pixels of the header, with the host processing
# (meters lit) and after it stopped (meters at their floors).
#   editor_test.sh SNAPSHOT BUNDLE_DIR WORK_DIR SCALE
# SCALE 1 runs the editor at its 900 x 602 canvas, SCALE 2 at 1800 x 1204 (the
# picture must scale uniformly, so the same canvas points are checked at
# doubled pixel coordinates).
set -euo pipefail
snapshot="$1" bundle="$2" work="$3" scale="$4"
mkdir -p "$work"
out="$work/editor.png"
[ "$scale" = 1 ] || out="$work/editor-x$scale.png"

# Canvas points that no later layer covers: the strip of backdrop between the
# strip separator (y 137) and the first content row (y 145), the right margin
# beyond the content (x > 880) and the rows under the footer (y > 590).
points=(5,140 130,140 600,140 886,200 895,400 890,595 450,599 100,600)

# Content backdrop: radial gradient centred at (130, 102), (65, 24, 29) at
# radius 10 to (13, 15, 21) at radius 600, interpolated linearly in radius and
# held beyond. A pixel samples the canvas at its centre, (p + 0.5) / scale.
expect_args=()
for p in "${points[@]}"; do
  expect_args+=(--expect "$(awk -v p="$p" -v s="$scale" 'BEGIN {
    split(p, c, ",")
    cx = (c[1] * s + 0.5) / s; cy = (c[2] * s + 0.5) / s
    t = (sqrt((cx - 130) ^ 2 + (cy - 102) ^ 2) - 10) / (600 - 10)
    t = t < 0 ? 0 : (t > 1 ? 1 : t)
    printf "%d,%d,%d,%d,%d,3", c[1] * s, c[2] * s,
      int(65 + (13 - 65) * t + 0.5), int(24 + (15 - 24) * t + 0.5), int(29 + (21 - 29) * t + 0.5)
  }')")
done

# Fixed colours: segment 20 of both meter rows lit (left -12 dBFS, right -3),
# at the pixel where its lower right rounding begins; and the column between
# "dBFS" and the meter box's outline, left clear on the box's gradient.
for p in 813,43,213,130,100 813,57,213,130,100 878,24,25,27,33; do
  expect_args+=(--expect "$(awk -v p="$p" -v s="$scale" 'BEGIN {
    split(p, c, ","); printf "%d,%d,%d,%d,%d,6", c[1] * s, c[2] * s, c[3], c[4], c[5] }')")
done

export LIBGL_ALWAYS_SOFTWARE=1
log="$work/editor-x$scale.log"
status=0
xvfb-run -a -s "-screen 0 1920x1280x24" \
  "$snapshot" --bundle "$bundle" --out "$out" --size "$((900 * scale))x$((602 * scale))" \
  --output 10=-12 --output 11=-3 --param 108=0 "${expect_args[@]}" >"$log" 2>&1 || status=$?
cat "$log"
[ "$status" = 0 ] || exit "$status"

# The host stops processing (deactivated, engine stopped) and sends no more
# meter values: within a second the meters fall to their floors, and segment
# 20 of both rows shows unlit.
if [ "$scale" = 1 ]; then
  xvfb-run -a -s "-screen 0 1920x1280x24" \
    "$snapshot" --bundle "$bundle" --out "$work/editor-stopped.png" --output 10=-12 --output 11=-3 --param 108=0 \
    --stop-after 0.2 --settle 2 --expect 813,43,65,39,59,6 --expect 813,57,65,39,59,6 >"$work/editor-stopped.log" 2>&1 ||
    { cat "$work/editor-stopped.log"; echo "editor_test: the meters stayed lit after the host stopped" >&2; exit 1; }
fi

# However large the host makes it, the editor asks for at least 900 x 602 and
# its own proportions.
grep -q "^size-hints min=900x602 aspect=900:602$" "$log" || {
  echo "editor_test: unexpected size hints" >&2
  exit 1
}
