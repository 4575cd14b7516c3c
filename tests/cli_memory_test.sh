#!/usr/bin/env bash
# Peak memory of `tuvo render` does not grow with the input's length: a
# 60-minute 48 kHz stereo file (a sparse one: silence, cheap to make) within
# 10 MB of a 10-second one; and with the report's measuring and a loudness
# target's two passes, 3 minutes (69 MB as float) within 10 MB of 10 seconds.
# Most modules are off, so the time goes to the file handling this measures.
#   cli_memory_test.sh TUVO WORK_DIR
set -euo pipefail
tuvo="$1" work="$2"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
trap 'rm -f long.wav long-out.wav mid.wav mid-out.wav' EXIT
python3 - <<'PY'
import struct
rate = 48000
for name, seconds in (('short.wav', 10), ('mid.wav', 180), ('long.wav', 3600)):
    frames = rate * seconds
    with open(name, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + frames * 4) + b'WAVEfmt ' + struct.pack('<I', 16) +
                struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16) + b'data' + struct.pack('<I', frames * 4))
        f.truncate(44 + frames * 4)
PY
off=(--set input_on=0 --set eq_on=0 --set compressor_on=0 --set deesser_on=0 --set drive_on=0
     --set enhancer_on=0 --set space_on=0 --set output_on=0 --set gate_on=0 --set delay_on=0)
peak() {  # peak resident kB of a render: INPUT OUTPUT [OPTIONS]
  /usr/bin/time -v "$tuvo" render "${off[@]}" "${@:3}" "$1" "$2" 2>&1 >/dev/null |
    awk '/Maximum resident set size/ {print $6}'
}
short=$(peak short.wav short-out.wav)
long=$(peak long.wav long-out.wav)
frames=$(python3 -c "import sys; print((__import__('os').stat('long-out.wav').st_size - 44) // 4)")
echo "peak resident: 10 s ${short} kB, 60 min ${long} kB; ${frames} frames written"
[ "$frames" = $((48000 * 3600)) ] || { echo "FAIL: the long render is incomplete"; exit 1; }
[ $((long - short)) -le 10240 ] || { echo "FAIL: 60 minutes take $((long - short)) kB more than 10 seconds"; exit 1; }
measuring=(--report report.json --loudness -16)
short=$(peak short.wav short-out.wav "${measuring[@]}")
mid=$(peak mid.wav mid-out.wav "${measuring[@]}")
echo "with --report and --loudness: 10 s ${short} kB, 3 min ${mid} kB"
[ "$(soxi -s mid-out.wav)" = $((48000 * 180)) ] || { echo "FAIL: the measured render is incomplete"; exit 1; }
[ $((mid - short)) -le 10240 ] || { echo "FAIL: 3 minutes measured take $((mid - short)) kB more than 10 seconds"; exit 1; }
