#!/usr/bin/env bash
# "Analyze Vocal" in a real LV2 host: jalv runs the built bundle on JACK's dummy
# backend (no sound card, silent inputs) and shows the editor in a private Xvfb;
# xdotool clicks its analysis button. jalv starts from a saved state whose
# analyze_vocal holds a request value, as a project saved after a press does;
# loading it must start nothing. Then three presses, each once the measurement
# before has failed for lack of signal, must start three measurements, seen in
# the analysis_progress values jalv prints. A press while the host is stopped
# measures once processing resumes.
#   jalv_analysis_test.sh BUNDLE_DIR WORK_DIR
set -euo pipefail
bundle="$1" work="$2"
uri="urn:tuvo-audio:tuvo"

if [ "${TUVO_IN_XVFB:-}" != 1 ]; then
  export TUVO_IN_XVFB=1 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

rm -rf "$work" && mkdir -p "$work/lv2" "$work/state"
ln -s "$bundle" "$work/lv2/Tuvo.lv2"
export LV2_PATH="$work/lv2"
cat > "$work/state/manifest.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<state.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <state.ttl> .
EOF
cat > "$work/state/state.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
<> a pset:Preset ; lv2:appliesTo <$uri> ;
  lv2:port [ lv2:symbol "analyze_vocal" ; pset:value 1.0 ] .
EOF

# A JACK server of our own; 2048 frames every 16 ms run the audio at about
# 2.7 times real time, so a five-second measurement takes about two seconds.
# shellcheck source=tests/host/dummy_jack.sh
. "$(dirname "$0")/dummy_jack.sh"
start_dummy_jack tuvo-analysis "$work/jackd.log" -p 2048 -w 16000
log="$work/jalv.log"
stdbuf -oL jalv.gtk3 --no-menu --print-controls -l "$work/state" "$uri" < /dev/null > "$log" 2> "$work/jalv.err" &
pids+=($!)

window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Tuvo$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the editor did not open"; cat "$work/jalv.err"; exit 1; }

# analysis_progress values printed after line $1 of the log.
progress_after() { tail -n +"$(($1 + 1))" "$log" | awk '$1 == "analysis_progress" { print $3 }'; }
# Waits up to $3 seconds for a value printed after line $1 that matches the awk test $2.
wait_for() {
  local from="$1" test="$2" tries=$(($3 * 10))
  for _ in $(seq "$tries"); do
    progress_after "$from" | awk "$test { found = 1 } END { exit !found }" && return 0
    sleep 0.1
  done
  return 1
}

failures=0
sleep 2  # about five seconds of audio with the restored state
if progress_after 0 | awk '$1 > 0 { found = 1 } END { exit !found }'; then
  echo "FAIL: loading the saved state started a measurement"; failures=$((failures + 1))
fi

# The analysis button: content (738, 267), window (1.075 x - 2, y - 48).
for press in 1 2 3; do
  from="$(wc -l < "$log")"
  xdotool mousemove --window "$window" 791 219 click 1
  if wait_for "$from" '$1 > 0 && $1 < 1' 5 && wait_for "$from" '$1 == -1' 15; then
    echo "press $press: measured"
  else
    echo "FAIL: press $press started no measurement"; failures=$((failures + 1))
  fi
done

# A press while the host does not process (its JACK server stopped): nothing is
# measured then, and the measurement starts when processing resumes.
jack="${pids[0]}"
kill -STOP "$jack"
sleep 1
from="$(wc -l < "$log")"
xdotool mousemove --window "$window" 791 219 click 1
sleep 2
if progress_after "$from" | awk '$1 > 0 && $1 < 1 { found = 1 } END { exit !found }'; then
  echo "FAIL: a measurement ran while the host was stopped"; failures=$((failures + 1))
fi
kill -CONT "$jack"
if wait_for "$from" '$1 > 0 && $1 < 1' 5; then
  echo "press while stopped: measured once processing resumed"
else
  echo "FAIL: the press made while stopped measured nothing after processing resumed"; failures=$((failures + 1))
fi

echo "$((5 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
