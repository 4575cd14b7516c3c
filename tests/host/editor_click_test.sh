#!/usr/bin/env bash
# Presses, drags and releases in the real editor (private Xvfb, software
# OpenGL) with the window enlarged SCALE times, and checks what the host
# receives and which tab is drawn active. Every case is given in canvas units
# (the 900 x 602 picture) and must give the same host edits at any scale.
#   editor_click_test.sh SNAPSHOT BUNDLE_DIR WORK_DIR SCALE
set -euo pipefail
snapshot="$1" bundle="$2" work="$3" scale="${4:-1}"
mkdir -p "$work"

# Content point (cx, cy) is at window (1.075 cx - 2, cy - 48). Points are even
# so that they fall on whole pixels at 1.5 times too. LV2 control ports follow
# the four audio ports: port = parameter index + 4.
# Tab fill 5 units below its top edge: active (89, 34, 41), inactive (34, 34, 44).
active=89,34,41,5 inactive=34,34,44,5
# Each case: name | pointer events (click, press, move, release at X,Y) |
# host lines, ';'-separated | pixels X,Y,R,G,B,TOL that must show afterwards.
cases=(
  # Plugin Bank tab; Input tile switch (content (140, 286)) turns input_on off;
  # the Drive tile body (content (651, 320)) opens its page, whose strip switch
  # turns drive_on off.
  "plugin bank|click:26,100 click:148,238 click:698,272 click:620,106|touch 108 begin;edit 108 0;touch 108 end;touch 112 begin;edit 112 0;touch 112 end|"
  "preset bank tab|click:196,106||196,94,$active 290,94,$inactive"
  # The accent line of "Preset Files" stands clear of its "P" (tab fill at 333).
  "preset files tab|click:360,106||360,94,$active 290,94,$inactive 333,100,81,32,39,6"
  "chain tab|click:360,106 click:290,106||290,94,$active 360,94,$inactive"
  # Stack tab; the "EQ" type button of slot 1 (content (231, 362)).
  "stack type|click:438,106 click:246,314|touch 143 begin;edit 143 1;touch 143 end|438,94,$active"
  # Input knob (Chain page card 0) dragged 30 units up while the pointer
  # leaves the window on the left: 0 dB + 0.2 x 36 dB (3.36 on the way); released outside.
  "knob drag|press:100,330 move:60,316 move:-40,300 release:-40,300|touch 4 begin;edit 4 3.36;edit 4 7.2;touch 4 end|"
  # EQ tile (content (231, 320)) opens the EQ page; the Low Mid handle (330 Hz,
  # content x 336.9) dragged 37.2 units right and 34 up: frequency and gain.
  # The "60" label stands inside the plot, clear of the Static/Dynamic buttons
  # and one pixel above the -18 dB line: lit in its "0", unlit below it.
  "eq handle drag|click:26,100 click:246,272 press:360,330 move:400,296 release:400,296|touch 28 begin;touch 29 begin;edit 28 453.853;edit 29 9.71429;touch 28 end;touch 29 end|148,414,115,104,105,12 148,416,25,28,29,6"
)

# A canvas point X,Y as window pixels at this scale.
to_window() { awk -v p="$1" -v s="$scale" 'BEGIN { split(p, c, ","); printf "%d,%d", c[1] * s, c[2] * s }'; }

width="$(awk -v s="$scale" 'BEGIN { printf "%d", 900 * s }')"
height="$(awk -v s="$scale" 'BEGIN { printf "%d", 602 * s }')"
passed=0 failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name events lines pixels <<<"$row"
  args=()
  for e in $events; do
    args+=("--${e%%:*}" "$(to_window "${e#*:}")")
  done
  for p in $pixels; do
    xy="${p%%,*},$(cut -d, -f2 <<<"$p")"
    args+=(--expect "$(to_window "$xy"),$(cut -d, -f3- <<<"$p")")
  done
  log="$work/pointer-x$scale-${name// /-}.log"
  status=0
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1280x24" \
    "$snapshot" --bundle "$bundle" --out "${log%.log}.png" --size "${width}x$height" --settle 1 \
    "${args[@]}" >"$log" 2>&1 || status=$?
  expected="$(tr ';' '\n' <<<"$lines")"
  actual="$(grep -E '^(touch|edit) ' "$log" || true)"
  if [ "$status" = 0 ] && [ "$actual" = "$expected" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name at x$scale (status $status)"
    cat "$log"
    echo "expected:"; [ -z "$expected" ] || echo "$expected"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
