#!/usr/bin/env bash
# Renders with tuvo on an emulated processor without AVX (QEMU's Nehalem
# model, which stops at the first AVX instruction) and natively, and compares:
# the baseline build of the chain must run there and give the same bits.
#   baseline_processor_test.sh QEMU TUVO AUDIO_DIFF WORK_DIR INPUT
set -euo pipefail
qemu="$1" tuvo="$2" diff="$3" work="$4" input="$5"
rm -rf "$work" && mkdir -p "$work"
sox "$input" -e floating-point -b 32 "$work/src.wav" trim 0 3 remix 1 1v0.7

settings=(comp_model=1 enhance_amount=60 enhance_voice=3 doubler_on=1 chorus_on=1 plate_on=1 delay_mix=30
  space=60 limiter=100 sat_on=1 opto_on=1 rider_on=1 plosive_on=1 stack_1_type=1 stack_1_bell=6
  stack_2_type=2 stack_3_type=4)
args=()
for s in "${settings[@]}"; do
  args+=(--set "$s")
done
for name in default every; do
  if [ "$name" = default ]; then set -- ; else set -- "${args[@]}"; fi
  "$tuvo" render "$@" "$work/src.wav" "$work/$name-native.wav"
  "$qemu" -cpu Nehalem "$tuvo" render "$@" "$work/src.wav" "$work/$name-baseline.wav" 2>"$work/qemu.log" || {
    grep -v "^qemu-x86_64: warning" "$work/qemu.log" >&2
    echo "the render failed on a processor without AVX" >&2
    exit 1
  }
  "$diff" "$work/$name-native.wav" "$work/$name-baseline.wav" --tolerance 0
done
