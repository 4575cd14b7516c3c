#!/usr/bin/env bash
# Renders through the built LV2 bundle in a real LV2 host (lv2file) and
# through `tuvo render`, and compares the two.
#   lv2file_test.sh BUNDLE_DIR TUVO AUDIO_DIFF WORK_DIR INPUT
set -euo pipefail
bundle="$1" tuvo="$2" diff="$3" work="$4" input="$5"
uri="urn:tuvo-audio:tuvo"
rm -rf "$work" && mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/Tuvo.lv2"
export LV2_PATH="$work/lv2"

# 32-bit float stereo source (4 s, right channel delayed and quieter): both
# hosts read and write it without conversion.
sox "$input" -e floating-point -b 32 "$work/src.wav" trim 0 4 remix 1 1v0.7 delay 0 0.013

# Defaults: the host sets nothing, so both renders must be identical to the bit.
lv2file -i "$work/src.wav" -o "$work/lv2-default.wav" -b 256 "$uri" >/dev/null
"$tuvo" render --block 256 "$work/src.wav" "$work/tuvo-default.wav"
"$diff" "$work/lv2-default.wav" "$work/tuvo-default.wav"

# Non-default settings: lv2file hands control values to the plug-in at its first
# block, after activation, so the 16 ms parameter glide starts there; compare
# once it and the compressor's envelopes have settled.
settings=(compress:85 de_ess:60 drive:40 air:6 fet_ratio:2 comp_model:1 space_on:0 limiter:100 ceiling:-3)
lv2args=()
tuvoargs=()
for s in "${settings[@]}"; do
  lv2args+=(-p "$s")
  tuvoargs+=(--set "${s/:/=}")
done
lv2file -i "$work/src.wav" -o "$work/lv2-set.wav" "${lv2args[@]}" "$uri" >/dev/null
"$tuvo" render "${tuvoargs[@]}" "$work/src.wav" "$work/tuvo-set.wav"
"$diff" "$work/lv2-set.wav" "$work/tuvo-set.wav" --skip 1.5 --tolerance 1e-5
