#!/bin/sh
# Builds the preset reader fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes it for a bounded time.
#   tests/fuzz/run.sh <build folder> <seconds>
# Exits non-zero when the build fails or the fuzzer finds a crash, a leak or
# undefined behaviour.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 <build folder> <seconds>" >&2
    exit 2
fi
out=$1
seconds=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
cxx=${CXX_FUZZ:-}
if [ -z "$cxx" ]; then
    for c in clang++ clang++-14; do
        if command -v "$c" >/dev/null 2>&1; then cxx=$c; break; fi
    done
fi
if [ -z "$cxx" ]; then
    echo "clang++ not found" >&2
    exit 2
fi

mkdir -p "$out/corpus" "$out/artifacts"
"$cxx" -std=c++17 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/plugin/engine" -I "$root/plugin/modules" -I "$root/plugin/math" -I "$root/presets" \
    "$root/tests/fuzz/PresetReaderFuzz.cpp" "$root/presets/PresetFile.cpp" "$root/presets/TemporaryFile.cpp" "$root/plugin/engine/Parameters.cpp" \
    -o "$out/preset_reader_fuzz"

# Seeds: a complete version 2 file and a version 1 file, so the fuzzer starts
# past the header check.
seed2="$out/corpus/seed-v2"
if [ ! -f "$seed2" ]; then
    {
        echo "TUVO PRESET 2"
        for k in input cleanup body air compress de_ess drive space mix output \
                 low_mid_freq low_mid_gain presence_freq presence_gain body_frequency \
                 air_frequency low_mid_q presence_q attack release ess_frequency room_decay \
                 makeup ceiling limiter enhance_amount enhance_voice gate_threshold gate_range \
                 gate_release delay_time delay_feedback delay_tone delay_mix; do
            echo "$k 1"
        done
    } > "$out/corpus/seed-v1-body"
    sed '1s/.*/TUVO PRESET 1/' "$out/corpus/seed-v1-body" > "$out/corpus/seed-v1"
    rm "$out/corpus/seed-v1-body"
    {
        cat "$out/corpus/seed-v1"
        for k in rider_amount rider_target rider_speed plosive_amount plosive_frequency \
                 double_mix double_time chorus_mix chorus_rate chorus_depth stereo_width \
                 plate_mix plate_decay plate_tone input_on eq_on compressor_on deesser_on \
                 drive_on enhancer_on space_on output_on gate_on delay_on rider_on plosive_on \
                 doubler_on chorus_on width_on plate_on; do
            echo "$k 0.5"
        done
        printf 'stack_2_type 3\r\ncomp_model\t1e0\n\nleft_peak -4\n'
    } | sed '1s/.*/TUVO PRESET 2/' > "$seed2"
fi

"$out/preset_reader_fuzz" -max_total_time="$seconds" -max_len=17000 -timeout=10 \
    -artifact_prefix="$out/artifacts/" "$out/corpus"
