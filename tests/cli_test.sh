#!/usr/bin/env bash
# Command-line behaviour of `tuvo`: exit codes, formats, identity, block sizes,
# atomic output.   cli_test.sh TUVO AUDIO_DIFF WORK_DIR
set -uo pipefail
tuvo="$1" diff="$2" work="$3"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
failures=0
passed=0
check() {  # check NAME EXPECTED_EXIT COMMAND...
  local name="$1" expected="$2"
  shift 2
  "$@" >out.txt 2>err.txt
  local rc=$?
  if [ "$rc" != "$expected" ]; then
    echo "FAIL: $name: exit $rc, expected $expected"; cat err.txt; failures=$((failures + 1))
  else
    passed=$((passed + 1))
  fi
}
expect() {  # expect NAME CONDITION...
  local name="$1"
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
one_line() { [ "$(wc -l < err.txt)" -ge 1 ] && grep -q "^tuvo: " err.txt; }

sox -n -r 44100 -b 32 -e floating-point -c 2 float.wav synth 2 sine 220 sine 330 vol 0.5
sox -n -r 48000 -b 16 -c 1 mono16.wav synth 1 pinknoise vol 0.9
sox -n -r 96000 -b 24 -c 2 hot24.aiff synth 1 sine 1000 vol 0.99
sox -n -r 22050 -b 24 -c 2 tone.flac synth 1 sine 440 vol 0.5
sox -n -r 44100 -b 16 -c 3 three.wav synth 0.1 sine 440
: > empty.wav
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > truncated.wav
off=(--set input_on=0 --set eq_on=0 --set compressor_on=0 --set deesser_on=0 --set drive_on=0
     --set enhancer_on=0 --set space_on=0 --set output_on=0 --set gate_on=0 --set delay_on=0)

# params: 207 rows
check "params" 0 "$tuvo" params
expect "params has 207 rows" [ "$(wc -l < out.txt)" = 207 ]

# identity: every module off gives the float input back bit for bit
check "identity render" 0 "$tuvo" render "${off[@]}" float.wav identity.wav
check "identity is bit-exact" 0 "$diff" float.wav identity.wav

# block sizes and formats
check "default render" 0 "$tuvo" render --report report.json float.wav b512.wav
for b in 1 7 4096; do
  check "render block $b" 0 "$tuvo" render --block $b float.wav b$b.wav
  check "block $b equals block 512" 0 "$diff" b512.wav b$b.wav
done
expect "report lists 56 outputs" [ "$(sed 's/.*"outputs": {//' report.json | grep -o '"[a-z_0-9]*":' | wc -l)" = 56 ]
expect "report has sample rate" grep -q '"sample_rate": 44100' report.json

check "mono 16-bit" 0 "$tuvo" render mono16.wav mono-out.wav
expect "mono gives stereo 16-bit" [ "$(soxi -c mono-out.wav)-$(soxi -b mono-out.wav)" = "2-16" ]
check "mono as two identical channels" 0 "$tuvo" render "${off[@]}" mono16.wav mono-id.wav
check "mono identity" 0 "$diff" mono-id.wav <(sox mono16.wav -t wav - remix 1 1 2>/dev/null) 
check "aiff 24-bit, 96 kHz" 0 "$tuvo" render --set makeup=18 hot24.aiff hot-out.aiff
expect "aiff stays aiff 24-bit" [ "$(soxi -t hot-out.aiff)-$(soxi -b hot-out.aiff)-$(soxi -r hot-out.aiff)" = "aiff-24-96000" ]
expect "integer output clips, never wraps" bash -c "sox hot-out.aiff -n stat 2>&1 | awk '/Minimum amplitude/ {min=\$3} /Maximum amplitude/ {max=\$3} END {exit !(min <= -0.99 && max >= 0.99)}'"
check "flac 22.05 kHz" 0 "$tuvo" render tone.flac tone-out.flac
expect "flac stays flac" [ "$(soxi -t tone-out.flac)" = "flac" ]

# usage errors: exit 2, one line
check "unknown option" 2 "$tuvo" render --bogus float.wav x.wav
expect "unknown option message" one_line
check "unknown symbol" 2 "$tuvo" render --set nope=1 float.wav x.wav
check "output symbol" 2 "$tuvo" render --set left_peak=1 float.wav x.wav
for v in nan inf -inf 1e999 abc ""; do
  check "value '$v'" 2 "$tuvo" render --set input=$v float.wav x.wav
done
check "bad block" 2 "$tuvo" render --block 0 float.wav x.wav
check "missing output" 2 "$tuvo" render float.wav
check "unknown command" 2 "$tuvo" frobnicate

# runtime errors: exit 1, one line, nothing left behind
check "missing input" 1 "$tuvo" render nothere.wav x.wav
expect "missing input message" one_line
check "empty input" 1 "$tuvo" render empty.wav x.wav
check "truncated header" 1 "$tuvo" render truncated.wav x.wav
check "three channels" 1 "$tuvo" render three.wav x.wav
check "folder as input" 1 "$tuvo" render . x.wav
mkdir -p adir
check "folder as output" 1 "$tuvo" render float.wav adir
check "missing output folder" 1 "$tuvo" render float.wav nodir/x.wav
expect "no output from failures" [ ! -e x.wav ] && [ ! -e nodir ]
expect "no temporary left" [ -z "$(ls | grep -E '\.wav\.|\.aiff\.|\.flac\.')" ]
cp b512.wav existing.wav
check "existing output is replaced" 0 "$tuvo" render float.wav existing.wav
check "replaced output is complete" 0 "$diff" b512.wav existing.wav

# factory chains and preset files
check "presets" 0 "$tuvo" presets
expect "twelve chains" [ "$(wc -l < out.txt)" = 12 ]
check "export a chain" 0 "$tuvo" preset export Fennick fennick.tuvopreset
check "export refuses an existing file" 1 "$tuvo" preset export 5 fennick.tuvopreset
expect "export error is one line" [ "$(wc -l < err.txt)" = 1 ]
check "export unknown chain" 2 "$tuvo" preset export nosuch x.tuvopreset
expect "nothing partial from export" [ ! -e x.tuvopreset ] && [ -z "$(ls | grep writing)" ]
check "render a chain by number" 0 "$tuvo" render --preset 5 float.wav chain5.wav
check "render a chain by name" 0 "$tuvo" render --preset fennick float.wav chain-name.wav
check "render an exported file" 0 "$tuvo" render --preset fennick.tuvopreset float.wav chain-file.wav
check "name equals number" 0 "$diff" chain5.wav chain-name.wav
check "exported file equals chain" 0 "$diff" chain5.wav chain-file.wav
check "chain differs from defaults" 1 "$diff" chain5.wav b512.wav
check "--set applies after the preset" 0 "$tuvo" render --preset 5 --set input=-6 float.wav chain-set.wav
check "--set changes the chain" 1 "$diff" chain5.wav chain-set.wav
printf 'TUVO PRESET 2\ninput nan\n' > bad.tuvopreset
check "rejected preset file" 1 "$tuvo" render --preset bad.tuvopreset float.wav x.wav
check "unknown preset" 2 "$tuvo" render --preset nosuch float.wav x.wav

# hostile but readable files
python3 - <<'PY'
import struct
frames = 4410
data = b''.join(struct.pack('<hh', 1000, -1000) for _ in range(frames))
fmt = struct.pack('<HHIIHH', 1, 2, 44100, 44100 * 4, 4, 16)
def riff(chunks, size=None):
    body = b'WAVE' + chunks
    return b'RIFF' + struct.pack('<I', len(body) if size is None else size) + body
fmtc = b'fmt ' + struct.pack('<I', 16) + fmt
junk = b'\0' * (64 * 1024 * 1024)  # a 64 MiB chunk before the audio
open('hugeheader.wav', 'wb').write(riff(fmtc + b'junk' + struct.pack('<I', len(junk)) + junk +
                                        b'data' + struct.pack('<I', len(data)) + data))
# a header that promises 2 GiB of audio, followed by 100 frames
open('short.wav', 'wb').write(riff(fmtc + b'data' + struct.pack('<I', 0x7ffffff0) + data[:400], 0x7ffffff8))
# a valid file with no audio at all
open('noframes.wav', 'wb').write(riff(fmtc + b'data' + struct.pack('<I', 0)))
PY
check "huge header" 0 "$tuvo" render hugeheader.wav huge-out.wav
expect "huge header renders all frames" [ "$(soxi -s huge-out.wav)" = 4410 ]
check "data shorter than the header says" 0 "$tuvo" render short.wav short-out.wav
expect "short data gives one warning" [ "$(grep -c 'warning: .*shorter than its header' err.txt)" = 1 ]
expect "short data renders what is there" [ "$(soxi -s short-out.wav)" = 100 ]
check "no frames" 0 "$tuvo" render noframes.wav noframes-out.wav
expect "no frames gives an empty stereo file" [ "$(soxi -s noframes-out.wav)-$(soxi -c noframes-out.wav)" = "0-2" ]

# one huge finite sample (1e20, float 0x60AD78EC) in a -20 dBFS sine: silence to the
# chain, so the render and its report stay finite
sox -n -r 44100 -b 32 -e floating-point -c 2 spike.wav synth 2 sine 440 vol 0.1
data=$((2 * 44100 * 2 * 4))
at=$(( $(stat -c %s spike.wav) - data + 22050 * 8 ))
printf '\xec\x78\xad\x60' | dd of=spike.wav bs=1 seek=$at conv=notrunc 2>/dev/null
expect "huge sample in the input" [ "$(od -An -tx1 -j $at -N4 spike.wav | tr -d ' ')" = ec78ad60 ]
check "huge sample renders" 0 "$tuvo" render --report spike.json spike.wav spike-out.wav
expect "output stays finite" sh -c "! sox spike-out.wav -n stats 2>&1 | grep -qi 'nan\|inf'"
expect "report stays finite" sh -c "! grep -qi 'nan\|inf\|null' spike.json"

# vocal analysis
sox -n -r 48000 -b 16 -c 1 quiet.wav synth 2 sine 300 vol 0.001
check "analyze a tone" 0 "$tuvo" analyze float.wav
expect "tone is ready" grep -q '"outcome": "ready", "progress": 1' out.txt
expect "ten suggestions" [ "$(grep -o '"[a-z_]*": [-0-9.e]\+' out.txt | wc -l)" = 11 ]
check "analyze too little signal" 0 "$tuvo" analyze quiet.wav
expect "quiet fails" grep -q '"progress": -1' out.txt
check "render --analyze" 0 "$tuvo" render --analyze --report analyzed.json float.wav analyzed.wav
expect "report carries the analysis" grep -q '"analysis_progress": 1' analyzed.json
check "analysis changes the render" 1 "$diff" analyzed.wav b512.wav
check "analyze needs an input" 2 "$tuvo" analyze

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
