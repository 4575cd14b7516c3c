#!/usr/bin/env bash
# A VST3 plug-in preset saved and loaded in a real host: ardour7-lua (package
# ardour) runs ardour_vst3_preset.lua headless on its dummy backend with a home
# of its own, where the built bundle is the only VST3. Loading the preset must
# return (a plug-in that calls back into the host while it loads a state can
# hang it for good) and bring the saved output trim back. The factory chains'
# preset files, in the VST3 preset folder, are among the plug-in's presets, and
# loading "Drusk" sets its values.
#   ardour_preset_test.sh VST3_BUNDLE VST3_PRESET_DIR WORK_DIR
set -euo pipefail
bundle="$(realpath "$1")" presets="$(realpath "$2")" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"

if ! command -v ardour7-lua >/dev/null; then
  echo "ardour7-lua is not installed (package ardour)"
  exit 77
fi
scanner=/usr/lib/ardour7/ardour-vst3-scanner

rm -rf "$work" && mkdir -p "$work/home/.vst3/presets/Tuvo Audio"
ln -s "$bundle" "$work/home/.vst3/Tuvo.vst3"
cp -r "$presets" "$work/home/.vst3/presets/Tuvo Audio/Tuvo"  # where the user preset goes too
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
unset DISPLAY
# The headless interpreter lists VST3 plug-ins from the scanner's cache only.
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$work/home/.vst3/Tuvo.vst3"

status=0
timeout 120 ardour7-lua "$here/ardour_vst3_preset.lua" "$work/session" >"$work/log" 2>&1 || status=$?
cat "$work/log"
if [ "$status" = 124 ]; then
  echo "FAIL: the host did not return within 120 s (loading the preset hung it)"
  exit 1
fi
restored="$(sed -n 's/^restored //p' "$work/log")"
if [ -z "$restored" ]; then
  echo "FAIL: the session script did not finish (exit $status)"
  exit 1
fi
if ! awk -v v="$restored" 'BEGIN { exit !(v > -6.5001 && v < -6.4999) }'; then
  echo "FAIL: the output trim reads $restored after loading the preset, not -6.5"
  exit 1
fi
ls "$work/home/.vst3/presets/Tuvo Audio/Tuvo/Tuvo host test.vstpreset" >/dev/null
# Drusk: input 2.5 dB, FET "All Buttons" (4), saturation "Soft Clip" (2).
if ! awk '$1 == "factory" { v[$(NF - 1)] = $NF; n++ }
  END { d = v["Input"] - 2.5; exit !(n == 3 && d < 1e-4 && d > -1e-4 && v["Ratio"] == 4 && v["Mode"] == 2) }' "$work/log"; then
  echo "FAIL: the factory chain Drusk did not load its values"
  exit 1
fi
echo "PASS: the preset loaded and restored the output trim ($restored dB); the factory chain Drusk loaded"
