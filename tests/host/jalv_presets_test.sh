#!/usr/bin/env bash
# The factory chains in a real LV2 host: jalv (console, JACK's dummy backend)
# lists the bundle's twelve presets and applies each; the control values it
# then holds must be the ones the editor's Preset Bank applies, as printed by
# tuvo_export_presets.
#   jalv_presets_test.sh BUNDLE_DIR EXPORT_TOOL WORK_DIR
set -euo pipefail
bundle="$(realpath "$1")" tool="$2" work="$3"
uri="urn:tuvo-audio:tuvo"

rm -rf "$work" && mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/Tuvo.lv2"
export LV2_PATH="$work/lv2"
"$tool" values "$uri" > "$work/expected"
presets="$(awk '{ print $1 }' "$work/expected" | uniq)"

listed="$(lv2info "$uri" | sed -n '/Presets:/,/^$/p' | sed 1d | sed '/^$/d' | sed 's/^[[:space:]]*//' | sort)"
want="$(printf '%s\n' "Airy Stack" "Blue Spark" "Clean Lead" "Close Rap" "Drusk" "Fennick" "Kindra" "Marrick" \
  "Pellow" "Saffel" "Velmo" "Warm Take")"
if [ "$listed" != "$want" ]; then
  echo "FAIL: lv2info lists these presets:"; echo "$listed"; exit 1
fi

# shellcheck source=tests/host/dummy_jack.sh
. "$(dirname "$0")/dummy_jack.sh"
start_dummy_jack tuvo-presets "$work/jackd.log" -p 1024

# Every applied preset prints all controls, the last one air_dyn_range; block 0
# is the start-up state, block k the k-th preset sent.
{
  sleep 1
  echo presets  # jalv finds a preset by URI only once it has listed them
  for p in $presets; do echo "preset $p"; sleep 0.3; done
  sleep 0.5
} | timeout 60 jalv "$uri" > "$work/jalv.log" 2> "$work/jalv.err"

awk -v presets="$presets" '
  BEGIN { n = split(presets, order, /[ \n]+/) }
  FNR == NR { want[$1, $2] = $3; next }
  { sub(/^> /, "") }
  $2 == "=" { if (block > 0 && block <= n) got[order[block], $1] = $3 }
  $1 == "air_dyn_range" && $2 == "=" { block++ }
  END {
    bad = 0
    for (key in want) {
      split(key, part, SUBSEP)
      if (!(key in got)) { print "missing: " part[1] " " part[2]; bad++; continue }
      d = got[key] - want[key]; if (d < 0) d = -d
      a = want[key]; if (a < 0) a = -a
      if (d > 1e-6 + 1e-6 * a) { print part[1] " " part[2] ": jalv holds " got[key] ", the bank applies " want[key]; bad++ }
    }
    if (block != n + 1) { print "jalv applied " block - 1 " presets of " n; bad++ }
    if (bad) exit 1
    print "PASS: " n " presets, every value the bank applies"
  }' "$work/expected" "$work/jalv.log"
