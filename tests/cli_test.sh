#!/usr/bin/env bash
# Command-line behaviour of `tuvo`: exit codes, formats, identity, block sizes,
# atomic output, the outputs people name (links, FIFOs, devices, pipes),
# signals, tails, clipping, the report and loudness targets.
#   cli_test.sh TUVO AUDIO_DIFF WORK_DIR LOUDNESS_PROBE
set -uo pipefail
tuvo="$1" diff="$2" work="$3" probe="$4"
assets="$(cd "$(dirname "${BASH_SOURCE[0]}")/../assets" && pwd)"
source "$(dirname "$0")/cli_checks.sh" "$work"
one_line() { [ "$(wc -l < err.txt)" -ge 1 ] && grep -q "^tuvo: " err.txt; }

sox -n -r 44100 -b 32 -e floating-point -c 2 float.wav synth 2 sine 220 sine 330 vol 0.5
sox -n -r 48000 -b 16 -c 1 mono16.wav synth 1 pinknoise vol 0.9
sox -n -r 96000 -b 24 -c 2 hot24.aiff synth 1 sine 1000 vol 0.99
sox -n -r 22050 -b 24 -c 2 tone.flac synth 1 sine 440 vol 0.5
sox -n -r 44100 -b 16 -c 3 three.wav synth 0.1 sine 440
sox -n -r 384000 -b 16 -c 2 r384.wav synth 0.1 sine 440
: > empty.wav
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' > truncated.wav
off=(--set input_on=0 --set eq_on=0 --set compressor_on=0 --set deesser_on=0 --set drive_on=0
     --set enhancer_on=0 --set space_on=0 --set output_on=0 --set gate_on=0 --set delay_on=0)

# params: a header and 207 rows
check "params" 0 "$tuvo" params
expect "params has a header and 207 rows" [ "$(wc -l < out.txt)" = 208 ]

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
check "out of range value" 0 "$tuvo" render --set input=40 --set delay_time=5 --set input=3 float.wav clamped.wav
expect "out of range values say they are clamped" bash -c "[ \$(grep -c 'clamped to' err.txt) = 2 ] &&
  grep -q 'input=40 is outside -18 to 18 dB: clamped to 18' err.txt && grep -q 'delay_time=5 .*clamped to 45' err.txt"
check "bad block" 2 "$tuvo" render --block 0 float.wav x.wav
check "missing output" 2 "$tuvo" render float.wav
check "unknown command" 2 "$tuvo" frobnicate

# runtime errors: exit 1, one line, nothing left behind
check "missing input" 1 "$tuvo" render nothere.wav x.wav
expect "missing input message" one_line
# Tags pass from input to output where both containers carry them (read back by ffprobe)
sox -n -r 48000 -b 16 -c 2 noise48.wav synth 2 pinknoise vol 0.3
ffmpeg -loglevel error -y -i noise48.wav -metadata title="Take 3" -metadata artist="A Singer" \
  -metadata album="Sessions" -metadata date=2026 -c:a flac tagged.flac
for ext in wav flac mp3 opus caf; do
  check "tags into $ext" 0 "$tuvo" render tagged.flac "tagged-out.$ext"
  expect "$ext carries the tags" bash -c "ffprobe -loglevel error -show_entries format_tags:stream_tags -of compact \
    tagged-out.$ext | grep -qi 'title=Take 3' && ffprobe -loglevel error -show_entries format_tags:stream_tags \
    -of compact tagged-out.$ext | grep -qi 'artist=A Singer|.*album=Sessions'"
done
# --quality sets the lossy encoders' size and sound; other formats refuse it
for ext in mp3 opus; do
  check "--quality 1 $ext" 0 "$tuvo" render --quality 1 noise48.wav "q1.$ext"
  check "--quality 9 $ext" 0 "$tuvo" render --quality 9 noise48.wav "q9.$ext"
  expect "$ext: quality 9 is larger than quality 1" [ "$(stat -c %s "q9.$ext")" -gt "$(( $(stat -c %s "q1.$ext") * 2 ))" ]
done
check "--quality with WAV" 2 "$tuvo" render --quality 5 float.wav q.wav
check "--quality 11" 2 "$tuvo" render --quality 11 float.wav q.mp3

# Sample rates and channels: NAME|ARGS|INPUT|OUTPUT|RATE|CHANNELS|FRAMES ('?': any)|STDERR ('-': nothing)
while IFS='|' read -r name args input output rate channels frames said; do
  eval "set -- $args"
  check "rates: $name" 0 "$tuvo" render "$@" "$input" "$output"
  IFS='|' read -r _ _ got_rate got_channels got_frames < <("$diff" --info "$output")
  expect "rates: $name: $rate Hz, $channels channels, $frames frames" [ "$got_rate|$got_channels" = "$rate|$channels" ] &&
    [ "$frames" = "?" -o "$got_frames" = "$frames" ]
  if [ "$said" = - ]; then expect "rates: $name: says nothing" [ ! -s err.txt ]
  else expect "rates: $name: says '$said'" grep -qF -- "$said" err.txt; fi
done <<'CASES'
--rate up|--rate 48000|float.wav|r48.wav|48000|2|96000|-
--rate down into FLAC|--rate 22050|float.wav|r22.flac|22050|2|44100|-
--rate the input's|--rate 44100|float.wav|r44.wav|44100|2|88200|-
Opus from 44.1 kHz|--loudness -16|float.wav|auto.opus|48000|2|96000|tuvo: Ogg Opus holds no 44100 Hz audio: resampling to 48000 Hz
MP3 from 96 kHz|--quality 5|hot24.aiff|auto.mp3|48000|2|?|tuvo: MP3 holds no 96000 Hz audio: resampling to 48000 Hz
--channels 1|--channels 1|float.wav|mono.wav|44100|1|88200|-
mono in, mono out|--channels 1|mono16.wav|mono-mono.wav|48000|1|48000|-
mono in, --rate, to Opus|--rate 24000|mono16.wav|mono24.opus|24000|2|24000|-
--oversample 4|--oversample 4|float.wav|os4.wav|44100|2|88200|-
--oversample 2 and --rate|--oversample 2 --rate 48000|float.wav|os2-48.wav|48000|2|96000|-
CASES
check "--rate the input's is the plain render, bit for bit" 0 "$diff" b512.wav r44.wav
check "a rate Opus does not hold, asked" 1 "$tuvo" render --rate 44100 float.wav x.opus
expect "says which rates it holds" grep -qF "Ogg Opus holds 8000, 12000, 16000, 24000, 48000 Hz audio, not 44100 Hz; choose another --rate" err.txt
check "mono: the chain off" 0 "$tuvo" render "${off[@]}" --channels 1 float.wav mono-off.wav
sox float.wav -e floating-point -b 32 mono-mean.wav remix 1v0.5,2v0.5
check "mono is the mean of the two channels" 0 "$diff" mono-mean.wav mono-off.wav --tolerance 0.0000001
check "--loudness on mono" 0 "$tuvo" render --loudness -16 --channels 1 float.wav mono-16.wav
expect "--loudness measures the mono file" python3 -c "import json, subprocess
assert abs(json.loads(subprocess.run(['$probe', 'mono-16.wav'], capture_output=True).stdout)['integrated_lufs'] + 16) < 0.5"
sox -n -r 44100 -b 32 -e floating-point -c 2 k1.wav synth 1 sine 1000 vol 0.5
check "--rate: the chain off" 0 "$tuvo" render "${off[@]}" --rate 48000 k1.wav k48.wav
expect "--rate keeps a tone's level" python3 -c "from tone_level import samples, level
a, b = samples('k1.wav'), samples('k48.wav')
assert b[1] == 48000 and abs(level(*a, 1000) - level(*b, 1000)) < 0.05"
check "--oversample: the chain off" 0 "$tuvo" render "${off[@]}" --oversample 4 float.wav os-off.wav
check "--oversample gives the input back through the chain off" 0 "$diff" float.wav os-off.wav --tolerance 0.001
# --oversample: a 7 kHz tone through heavy saturation at 44.1 kHz; its 5th
# harmonic (35 kHz) folds to 9.1 kHz, 30 to 40 dB under the tone at 1x
sox -n -r 44100 -b 32 -e floating-point -c 2 high.wav synth 1 sine 7000 vol 0.5
for x in 1 4; do
  check "saturation at ${x}x" 0 "$tuvo" render --set sat_on=1 --set sat_drive=30 --set sat_mix=100 --oversample $x high.wav sat$x.wav
done
expect "--oversample 4 puts the alias 80 dB under the tone, 1x above 50" python3 -c "from tone_level import samples, level
under = [level(*samples(f), 7000) - level(*samples(f), 9100) for f in ('sat1.wav', 'sat4.wav')]
assert under[0] < 50 and under[1] > 80, under"

# An unreadable input names the system's reason (as an unprivileged user: root reads anything).
sox float.wav locked.wav trim 0 0.1
chmod 000 locked.wav
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
check "unreadable input" 1 "${as_user[@]}" "$tuvo" render locked.wav /tmp/tuvo-locked-$$.wav
expect "unreadable input says why" grep -q "Permission denied" err.txt

# 8-bit, u-law and A-law WAV inputs are read, and written as 16 bits unless --bits says otherwise
for enc in "-b 8 -e unsigned-integer" "-e u-law" "-e a-law"; do
  # shellcheck disable=SC2086
  sox float.wav $enc -t wav narrow.wav trim 0 0.5
  check "reads $enc" 0 "$tuvo" render narrow.wav narrow-out.wav
  expect "$enc input gives 16-bit output" [ "$(soxi -b narrow-out.wav)" = 16 ]
done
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
expect "twelve chains under two groups" [ "$(grep -c '^  [0-9]' out.txt)-$(grep -c '^[A-Z]' out.txt)" = 12-2 ]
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

# help, conventions and readable tables: NAME|EXIT|TEXT ON STDOUT|TEXT ON STDERR|ARGS
# (an error is one line with one hint)
run_text_cases() {
  local IFS_SAVE="$IFS" name rc out said args
  while IFS='|' read -r name rc out said args; do
    IFS="$IFS_SAVE"
    [ -z "$name" ] && continue
    eval "set -- $args"
    check "$name" "$rc" "$tuvo" "$@"
    [ -z "$out" ] || expect "$name: prints '$out'" grep -qF -- "$out" out.txt
    [ -z "$said" ] || expect "$name: says '$said'" grep -qF -- "$said" err.txt
    [ "$rc" = 0 ] || expect "$name: one line, one hint" \
      [ "$(wc -l < err.txt)-$(grep -o "(see '" err.txt | wc -l)" = 1-1 ]
  done
}
cp float.wav ./-dash.wav
run_text_cases <<'CASES'
no arguments: the usage|0|usage: tuvo render||
--help|0|tuvo preset show NAME||--help
help COMMAND|0|--tail SECONDS||help render
render help: the common loudness targets|0|podcast -16,||render --help
help of no command|2||no command 'frob' (see 'tuvo --help')|help frob
COMMAND --help after options|0|usage: tuvo render||render --set input=1 --help
--help after -- is an argument|2||render needs INPUT and OUTPUT (see 'tuvo render --help')|render -- --help
--version|0|framework: DPF ||--version
unknown command|2||unknown command 'frobnicate' (see 'tuvo --help')|frobnicate
unknown option|2||unknown option '--bogus' (see 'tuvo render --help')|render --bogus float.wav x.wav
flag given a value|2||--analyze takes no value|render --analyze=yes float.wav x.wav
option without its value|2||--block needs a value|render float.wav x.wav --block
unknown symbol: the params hint only|2||unknown parameter 'nope' (see 'tuvo params')|render --set nope=1 float.wav x.wav
unknown chain: the presets hint only|2||unknown factory preset 'nosuch' (see 'tuvo presets')|preset export nosuch x.tuvopreset
bad label names the labels|2||(0 Classic, 1 FET '76): 'opto'|render --set comp_model=opto float.wav x.wav
on/off only for switches|2||not a finite number: 'on'|render --set input=on float.wav x.wav
bad switch word|2||on or off: 'yes'|render --set sat_on=yes float.wav x.wav
--opt=value|0|||render --block=7 float.wav eq7.wav
-- ends the options|0|||render -- -dash.wav dash-out.wav
params header|0|index  symbol  ||params
params shortest values|0|Stack 1 Q                   Q     0.35  8 ||params
params choice labels|0|choice   0 Classic, 1 FET '76||params
params switch|0|switch   0 off, 1 on||params
params takes no arguments|2||params takes no arguments (see 'tuvo params --help')|params x
presets: group for a chain without description|0|TUVO DEFAULTS||presets
preset show by name|0|Compressor Model            1 (FET '76)||preset show Fennick
preset show by number|0|Saturation Mode             0 (Tube)||preset show 5
preset show a file|0|FET Ratio                   1 (8:1)||preset show fennick.tuvopreset
preset show nothing|2||unknown preset 'nosuch': not a factory chain or a file (see 'tuvo presets')|preset show nosuch
preset without a verb|2||preset takes 'show|preset
--rate out of range|2||--rate takes a sample rate from 8000 to 384000 Hz, got '7999'|render --rate 7999 float.wav x.wav
--channels 3|2||--channels takes 1 (mono) or 2 (stereo), got '3'|render --channels 3 float.wav x.wav
--oversample 3|2||--oversample takes 2 or 4, got '3'|render --oversample 3 float.wav x.wav
--oversample past the chain's rates|2||would run the chain at 1536000 Hz|render --oversample 4 r384.wav x.wav
CASES
check "no arguments" 0 "$tuvo"
expect "no arguments: the usage on stdout, nothing on stderr" [ -s out.txt ] && [ ! -s err.txt ]
check "help COMMAND is COMMAND --help" 0 cmp -s <("$tuvo" help render) <("$tuvo" render --help)
for cmd in render analyze params presets preset; do
  check "$cmd --help" 0 "$tuvo" $cmd --help
  expect "$cmd --help: usage, exit codes, an example" \
    bash -c "grep -q '^usage: tuvo $cmd' out.txt && grep -q '^Exit codes: 0' out.txt && grep -q '^example: tuvo $cmd' out.txt"
done
"$tuvo" render --help > render-help.txt
for option in --preset --set --analyze --block --format --bits --dither --tail --report --loudness --true-peak \
  --quality --rate --channels --oversample --skip-existing; do
  expect "render --help describes $option" grep -qE "^  $option " render-help.txt
done
check "--version" 0 "$tuvo" --version
expect "--version: version, framework, processing path" bash -c "grep -qE '^tuvo [0-9]+\.[0-9]+\.[0-9]+$' out.txt &&
  grep -qE '^framework: DPF [0-9]' out.txt && grep -qE '^processing: (wide|baseline)' out.txt"
check "--block=7 equals --block 7" 0 "$diff" b7.wav eq7.wav
check "-- takes a file named like an option" 0 "$diff" b512.wav dash-out.wav
check "params" 0 "$tuvo" params
expect "params: no float noise" bash -c "! grep -qE '[0-9]\.[0-9]*(999|000)[0-9]+ ' out.txt"
expect "params: no trailing blanks" bash -c "! grep -q '[[:space:]]$' out.txt"
check "presets" 0 "$tuvo" presets
expect "presets: no trailing blanks" bash -c "! grep -q '[[:space:]]$' out.txt"
# --json: valid JSON (no NaN or infinity) that agrees with the tables
for args in "params --json" "presets --json" "preset show 5 --json" "preset show fennick.tuvopreset --json"; do
  check "$args" 0 "$tuvo" $args
  cp out.txt json.txt
  check "$args is strict JSON" 0 python3 -c '
import json, sys
def no_constant(c): raise ValueError(c)
json.load(open("json.txt"), parse_constant=no_constant)'
done
check "params --json: labels, kinds, shortest values" 0 python3 -c '
import json
p = {r["symbol"]: r for r in json.load(open("/dev/stdin"))}
assert len(p) == 207
assert p["comp_model"]["choices"] == ["Classic", "FET '"'"'76"] and p["comp_model"]["kind"] == "choice"
assert p["fet_ratio"]["choices"][4] == "All Buttons" and p["stack_3_satmode"]["choices"] == ["Tube", "Tape", "Soft Clip"]
assert p["enhance_voice"]["choices"] == ["Focus", "Warm", "Lift", "Dense"] and p["opto_mode"]["choices"] == ["Compress", "Limit"]
assert p["stack_2_type"]["choices"][3] == "Optical" and p["sat_on"]["kind"] == "switch" and p["left_peak"]["kind"] == "output"
assert p["stack_1_q"]["min"] == 0.35' < <("$tuvo" params --json)
check "preset show --json holds the exported file" 0 python3 -c '
import json, sys
shown = json.load(open("/dev/stdin"))
lines = open("fennick.tuvopreset").read().split("\n")[1:-1]
saved = {k: float(v) for k, v in (l.split() for l in lines)}
assert shown.keys() == saved.keys() and len(shown) == 150
assert all(abs(shown[k] - saved[k]) <= 1e-6 * max(1, abs(saved[k])) for k in saved)' < <("$tuvo" preset show 5 --json)
# --set: a label (any case) or on/off renders as its number does
for pair in "comp_model=classic comp_model=0" "comp_model=fet%20'76 comp_model=1" "fet_ratio=all%20buttons fet_ratio=4" \
            "stack_1_type=saturation stack_1_type=4" "sat_mode=Soft%20Clip sat_mode=2" "sat_on=on sat_on=1" \
            "compressor_on=OFF compressor_on=0" "stack_1_enabled=off stack_1_enabled=0" "enhance_voice=dense enhance_voice=3"; do
  a=$(printf '%b' "${pair%% *}" | sed 's/%20/ /g') b=${pair#* }
  extra=(); case $a in stack_1_*) extra=(--set stack_1_type=4) ;; esac
  check "--set $a" 0 "$tuvo" render "${extra[@]}" --set "$a" --set fet_mix=50 float.wav set-label.wav
  check "--set $b" 0 "$tuvo" render "${extra[@]}" --set "$b" --set fet_mix=50 float.wav set-number.wav
  check "--set $a equals --set $b" 0 "$diff" set-label.wav set-number.wav
done

# the progress bar fits the terminal it is drawn on and is redrawn in place
sox -n -r 44100 -c 2 long.wav synth 20 sine 220 vol 0.3
for columns in 40 20 9 120; do
  check "progress in $columns columns" 0 python3 - "$tuvo" $columns <<'PY'
import sys
from terminal import stderr_on_terminal
columns = int(sys.argv[2])
rc, text = stderr_on_terminal([sys.argv[1], 'render', 'long.wav', 'long-out.wav'], columns)
assert rc == 0
assert text.count('\n') == 1 and text.endswith('100%\n'), repr(text[-80:])
draws = [d for d in text.replace('\n', '\r').split('\r') if d]
assert len(draws) > 10 and max(len(d) for d in draws) < columns, (len(draws), max(len(d) for d in draws))
assert columns < 12 or draws[-1].startswith('[#'), draws[-1]
PY
done

# preset files with a mistake: which line and why; an unknown key is a warning
# and the file still loads. NAME|EXIT|MESSAGE|SED SCRIPT ON THE EXPORTED FILE
while IFS='|' read -r name rc said edit; do
  [ -z "$name" ] && continue
  sed "$edit" fennick.tuvopreset > mistake.tuvopreset
  check "preset file: $name" "$rc" "$tuvo" preset show mistake.tuvopreset
  expect "preset file: $name: says '$said'" grep -qF -- "$said" err.txt
  expect "preset file: $name: one line" [ "$(wc -l < err.txt)" = 1 ]
  check "render with it: $name" "$rc" "$tuvo" render --preset mistake.tuvopreset float.wav mistake.wav
  expect "render with it: $name: same message" grep -qF -- "$said" err.txt
done <<'CASES'
bad header|1|'mistake.tuvopreset' does not load: line 1: 'TUVO PRESET 9' is not a preset header|1s/.*/TUVO PRESET 9/
missing key|1|does not load: the key 'air' is missing|/^air /d
duplicate key|1|line 152: 'input' is given twice (first on line 2)|$a input 3
not a number|1|line 4: the value of 'body', 'abc', is not a number|s/^body .*/body abc/
no value|1|line 4: 'body' has no value|s/^body .*/body/
text after the value|1|line 4: text after the value of 'body'|s/^body .*/body 1 dB/
a line of spaces|1|line 5: a line of spaces|4a\   
empty file|1|line 1: the file is empty|d
unknown key warned, file loads|0|warning: preset file 'mistake.tuvopreset': line 152: unknown key 'inptu' ignored|$a inptu 3
CASES
check "a warned file renders as the chain" 0 "$diff" chain5.wav mistake.wav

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
check "no frames" 1 "$tuvo" render noframes.wav noframes-out.wav
expect "no frames is an error and writes nothing" grep -q "holds no audio" err.txt && [ ! -e noframes-out.wav ]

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

# ---- the file tool: formats, paths, outputs people name, signals, tails ----

# A table of cases, one a line: name | exit | stderr fragment | files expected
# afterwards (!FILE: must not exist) | tuvo's arguments.
run_cases() {
  local name rc fragment files args f
  while IFS='|' read -r name rc fragment files args; do
    [ -z "$name" ] && continue
    eval "set -- $args"
    check "$name" "$rc" "$tuvo" "$@"
    [ -z "$fragment" ] || expect "$name: says '$fragment'" grep -qF -- "$fragment" err.txt
    [ "$rc" = 0 ] || expect "$name: one line" [ "$(wc -l < err.txt)" = 1 ]
    for f in $files; do
      if [ "${f#!}" != "$f" ]; then expect "$name: no ${f#!}" [ ! -e "${f#!}" ]
      else expect "$name: $f is there" [ -e "$f" ]; fi
    done
  done
}
rm -f x.* noext
sox -n -r 48000 -b 24 -c 2 s24.wav synth 1 sine 440 vol 0.5
sox -n -r 44100 -b 16 -c 2 hot16.wav synth 2 sine 440 vol 0.9
echo "not audio" > text.wav
cp float.wav float-copy.wav
ln -sf float.wav float-link.wav
mkfifo fifo.aiff
run_cases <<'CASES'
unknown extension|2|cannot tell the format from the name 'x.xyz'|!x.xyz|render float.wav x.xyz
no extension|2|cannot tell the format|!noext|render float.wav noext
unknown --format|2|unknown format 'nope'||render --format nope float.wav x.wav
--format names the container|0||fmt.bin|render --format flac float.wav fmt.bin
FLAC holds no float|2|FLAC holds 16 or 24-bit samples|!x.flac|render --bits float float.wav x.flac
--bits on a lossy format|2|--bits does not apply to Ogg Vorbis|!x.ogg|render --bits 16 float.wav x.ogg
bad --bits|2|--bits takes 16, 24, 32 or float||render --bits 12 float.wav x.wav
negative --tail|2|--tail takes 'auto' or seconds||render --tail -1 float.wav x.wav
--tail text|2|--tail takes 'auto' or seconds||render --tail soon float.wav x.wav
output is input|1|OUTPUT is INPUT||render float.wav ./float.wav
output is input through a link|1|OUTPUT is INPUT||render float.wav float-link.wav
report is output|1|the report would replace OUTPUT|!same.wav|render --report same.wav float.wav same.wav
report is input|1|the report would replace INPUT|!x.wav|render --report float.wav float.wav x.wav
--loudness out of range|2|--loudness takes LUFS from -70 to 0, got '5'|!x.wav|render --loudness 5 float.wav x.wav
--true-peak out of range|2|--true-peak takes dBTP from -20 to 0||render --loudness -16 --true-peak 1 float.wav x.wav
--true-peak alone|2|--true-peak is the ceiling of --loudness||render --true-peak -1 float.wav x.wav
report in a missing folder|1|folder 'nodir' does not exist|!x.wav|render --report nodir/r.json float.wav x.wav
output in a missing folder|1|folder 'nodir' does not exist|!x.wav|render float.wav nodir/x.wav
folder as output|1|'adir' is a folder||render float.wav adir
AIFF to a FIFO|1|AIFF cannot be written to a pipe or a device|!x.wav|render float.wav fifo.aiff
CAF to a device|1|CAF cannot be written to a pipe or a device||render --format caf float.wav /dev/null
WAV to a device|0|||render float.wav /dev/null
no audio frames|1|input 'noframes.wav' holds no audio|!x.wav|render noframes.wav x.wav
damaged header|1|input 'truncated.wav' is damaged or incomplete|!x.wav|render truncated.wav x.wav
not audio|1|input 'text.wav' is not an audio file tuvo reads|!x.wav|render text.wav x.wav
empty file|1|input 'empty.wav' is empty|!x.wav|render empty.wav x.wav
analyze no audio|1|holds no audio||analyze noframes.wav
CASES
expect "refused renders leave the input alone" cmp -s float.wav float-copy.wav
expect "the FIFO stays a FIFO" [ -p fifo.aiff ]
expect "the device stays a device" [ -c /dev/null ]
expect "no library text without our words" sh -c "! grep -rq 'Internal error\|^tuvo: No ' err.txt"

# every output extension, round-tripped through libsndfile: lossless ones give
# the 24-bit input back bit for bit, lossy ones its shape
for ext in wav flac aiff aif w64 rf64 caf ogg opus mp3; do
  check "write .$ext" 0 "$tuvo" render "${off[@]}" s24.wav rt.$ext
  "$diff" --info rt.$ext > info.txt
  case $ext in
    ogg|opus|mp3) expect ".$ext reads back as 48 kHz stereo" grep -q '|48000|2|4[0-9]\{4\}$' info.txt ;;
    *) expect ".$ext keeps 24 bits" grep -q '|Signed 24 bit PCM|48000|2|48000$' info.txt
       check ".$ext round trip is bit-exact" 0 "$diff" s24.wav rt.$ext ;;
  esac
done
for c in "aiff:AIFF" "flac:FLAC" "ogg:Vorbis" "mp3:MPEG Layer III" "caf:CAF" "w64:W64" "rf64:RF64"; do
  expect ".${c%%:*} is ${c#*:}" grep -q "${c#*:}" <("$diff" --info rt.${c%%:*})
done
check "float input to FLAC" 0 "$tuvo" render float.wav x.flac
expect "FLAC gets 24 bits for float" grep -q '|Signed 24 bit PCM|' <("$diff" --info x.flac)
check "--bits 16" 0 "$tuvo" render --bits 16 float.wav bits16.wav
expect "--bits 16 writes 16 bits" grep -q '|Signed 16 bit PCM|' <("$diff" --info bits16.wav)
check "--bits float" 0 "$tuvo" render --bits float hot24.aiff x.aiff
expect "--bits float writes float AIFF" grep -q '|32 bit float|' <("$diff" --info x.aiff)

# dither: deterministic, within one LSB either side of the undithered samples
check "dither" 0 "$tuvo" render --dither --bits 16 float.wav dither1.wav
check "dither again" 0 "$tuvo" render --dither --bits 16 float.wav dither2.wav
check "dither is deterministic" 0 "$diff" dither1.wav dither2.wav
check "dither changes the samples" 1 "$diff" dither1.wav bits16.wav
check "dither stays within a LSB" 0 "$diff" dither1.wav bits16.wav --tolerance 0.0000611
check "no dither on float" 0 "$tuvo" render --dither float.wav dither-float.wav
check "float output is not dithered" 0 "$diff" dither-float.wav b512.wav

# clipping: the count and peak equal what the float render holds beyond full scale
hot=(--set input_on=1 --set input=12 "${off[@]:2}")
check "clipping 16-bit" 0 "$tuvo" render "${hot[@]}" --report clip.json hot16.wav clip16.wav
cp err.txt clip-err.txt
check "the same render in float" 0 "$tuvo" render "${hot[@]}" --bits float hot16.wav clipf.wav
expect "float output reports no clipping" [ ! -s err.txt ]
read -r beyond peak < <(python3 - clipf.wav <<'PY'
import array, math, sys
d = open(sys.argv[1], 'rb').read()
i = d.index(b'data') + 8
a = array.array('f'); a.frombytes(d[i:i + (len(d) - i) // 4 * 4])
print(sum(1 for x in a if abs(x) > 1.0), '%+.1f' % (20 * math.log10(max(abs(x) for x in a))))
PY
)
expect "over 100000 samples beyond full scale" [ "$beyond" -gt 100000 ]
expect "clipping said on stderr" grep -qx "tuvo: clipped $beyond samples; peak before the clamp $peak dBFS" clip-err.txt
expect "clipping in the report" grep -q "\"clipped_samples\": $beyond," clip.json
expect "the report's peaks: as written, and before the clamp" python3 -c "import json; r = json.load(open('clip.json'))
assert r['written_peak_dbfs'] == 0 and abs(r['peak_before_clamp_dbfs'] - $peak) < 0.06, r"

# an input clipped already: both rails of an integer scale count (+32767 and
# -32768 in 16 bits), in the report per channel and on stderr; near them not
python3 - rails.wav <<'PY'
import math, struct, sys
frames = [(0.9 * math.sin(i / 7), 0.9 * math.sin(i / 5)) for i in range(4410)]
for i, (l, r) in enumerate([(1, 1), (1, 0.9), (-1, 0), (1, 0), (-1, 0)]):
    frames[1000 + 100 * i] = (l, r)
data = b''.join(struct.pack('<ff', l, r) for l, r in frames)
fmt = struct.pack('<HHIIHH', 3, 2, 44100, 44100 * 8, 8, 32)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<I', 16)
                              + fmt + b'data' + struct.pack('<I', len(data)) + data)
PY
while IFS='|' read -r name encoding; do
  sox -D rails.wav $encoding rails-in.wav 2>/dev/null
  check "input rails: $name" 0 "$tuvo" render --report rails.json rails-in.wav rails-out.wav
  expect "input rails: $name: counted per channel" python3 -c "import json
assert [c['clipped_samples'] for c in json.load(open('rails.json'))['input']['channels']] == [5, 1]"
  expect "input rails: $name: said" grep -qx "tuvo: warning: input 'rails-in.wav' is clipped already: 6 samples at full scale" err.txt
done <<'CASES'
float|-e floating-point -b 32
16-bit|-b 16
24-bit|-b 24
8-bit|-b 8 -e unsigned
u-law|-e u-law
CASES
check "a loud input short of full scale" 0 "$tuvo" render hot24.aiff hot-plain.aiff
expect "is not said to be clipped" sh -c "! grep -q 'clipped already' err.txt"

# tails: the first frames equal the render without a tail
frames=$(soxi -s float.wav)
check "--tail 1.5" 0 "$tuvo" render --tail 1.5 float.wav tail.wav
expect "--tail 1.5 adds 1.5 s" [ "$(soxi -s tail.wav)" = $((frames + 66150)) ]
check "--tail keeps the first frames" 0 "$diff" b512.wav tail.wav --prefix
check "--tail 1.5 block 7" 0 "$tuvo" render --block 7 --tail 1.5 float.wav tail7.wav
check "--tail is block-size independent" 0 "$diff" tail.wav tail7.wav
check "--tail auto, no effects" 0 "$tuvo" render "${off[@]}" --tail auto float.wav tail-off.wav
expect "silent chain: half a second" [ "$(soxi -s tail-off.wav)" = $((frames + 22050)) ]
check "--tail auto, long delay" 0 "$tuvo" render --set delay_on=1 --set delay_feedback=72 --set delay_mix=60 --tail auto float.wav tail-auto.wav
auto=$(soxi -s tail-auto.wav)
expect "echoes ring on, at most 30 s" [ "$auto" -gt $((frames + 44100)) ] && [ "$auto" -le $((frames + 30 * 44100)) ]
check "the delay without a tail" 0 "$tuvo" render --set delay_on=1 --set delay_feedback=72 --set delay_mix=60 float.wav delay.wav
check "--tail auto keeps the first frames" 0 "$diff" delay.wav tail-auto.wav --prefix
expect "the auto tail ends quiet" bash -c "sox tail-auto.wav -n trim $((auto - 22050))s stat 2>&1 | awk '/Maximum amplitude/ {exit !(\$3 < 0.0000317)}'"

# --analyze: an explicit --set wins over the suggestion, said and reported
check "analyze with --set" 0 "$tuvo" render --analyze --set input=-12 --set compress=0 --report an-set.json float.wav an-set.wav
expect "stderr names the values from --set" grep -q "input=-12 (--set).*compress=0 (--set)" err.txt
expect "six values applied" [ "$(grep -o ' [a-z_]*=' err.txt | wc -l)" = 6 ]
expect "report lists them" grep -q '"from_set": \["input", "compress"\]' an-set.json
check "--set changes the analysed render" 1 "$diff" an-set.wav analyzed.wav
applied=$(python3 -c "import json; a=json.load(open('an-set.json'))['analysis']['applied']; print(' '.join('--set %s=%r' % kv for kv in a.items()))")
check "the applied values, set by hand" 0 "$tuvo" render $applied float.wav by-hand.wav
check "equal the analysed render" 0 "$diff" by-hand.wav an-set.wav

# the report describes the whole render: each figure against libebur128 run
# apart on the written file and on the input (loudness_probe), the sample
# peaks against sox; strict JSON (silence's loudness is null, never NaN)
espeak-ng -w speech-22k.wav "A podcaster records a take in the evening. The levels move with the voice, louder on
  the first words and softer at the end of each sentence. Then the chain evens it out, and the file goes to the
  listeners at the loudness they expect."
sox speech-22k.wav -r 48000 -c 2 -b 24 speech.wav
sox -n -r 48000 -b 24 -c 2 silence.wav trim 0 4
cp "$assets/demo-vocal.flac" demo.flac
sox demo.flac -c 2 demo-stereo.wav
cat > report_check.py <<'PY'
import json, re, subprocess, sys
report, output, source, probe = sys.argv[1:5]
def strict(path):
    def no_constant(c): raise ValueError(c)
    return json.load(open(path), parse_constant=no_constant)
r = strict(report)
def measured(path):
    return json.loads(subprocess.run([probe, path], check=True, capture_output=True, text=True).stdout)
def close(a, b, tolerance):
    return (a is None and b is None) or (a is not None and b is not None and abs(a - b) <= tolerance)
for key, path in (('output', output), ('input', source)):
    got, want = r[key], measured(path)
    # the tool's integrated loudness and range come from 0.1 LU histograms (constant memory)
    for field, tolerance in (('integrated_lufs', 0.06), ('loudness_range_lu', 0.15), ('short_term_max_lufs', 0.02)):
        assert close(got[field], want[field], tolerance), (key, field, got[field], want[field])
    for c in range(2):
        g, w = got['channels'][c], want['channels'][c]
        for field, tolerance in (('sample_peak_dbfs', 0.005), ('true_peak_dbtp', 0.02)):
            assert close(g[field], w[field], tolerance), (key, c, field, g[field], w[field])
        assert g['clipped_samples'] == w['clipped_samples'], (key, c, g['clipped_samples'], w['clipped_samples'])
# sox's peaks of the written file, per channel (sox reads float beyond full scale clipped to it)
stats = subprocess.run(['sox', output, '-n', 'stats'], capture_output=True, text=True).stderr
peaks = [float(v) for v in re.search(r'^Pk lev dB\s+\S+\s+(\S+)\s+(\S+)', stats, re.M).groups()]
for c in range(2):
    got = r['output']['channels'][c]['sample_peak_dbfs']
    assert (got is None and peaks[c] == float('-inf')) or abs(min(got, 0) - peaks[c]) <= 0.006, (c, got, peaks)
# each reduction meter over the render: at least its last reading, its mean within [0, max]
g = r['gain_reduction']
assert sorted(g) == ['compressor_reduction', 'limiter_reduction', 'opto_reduction'], sorted(g)
for name, m in g.items():
    assert 0 <= m['mean_db'] <= m['max_db'] and m['max_db'] >= r['outputs'][name] - 1e-6, (name, m)
print(json.dumps({'compressor_max': g['compressor_reduction']['max_db'],
                  'clipped': [ch['clipped_samples'] for ch in r['output']['channels']],
                  'integrated': r['output']['integrated_lufs']}))
PY
# NAME|INPUT|OUTPUT|WHAT THE REPORT SAYS (a Python condition on c: compressor maximum,
# clipped per channel, integrated)|TUVO OPTIONS
while IFS='|' read -r name input output expect args; do
  [ -z "$name" ] && continue
  eval "set -- $args"
  check "report: $name" 0 "$tuvo" render "$@" --report report-case.json "$input" "$output"
  cp err.txt report-err.txt
  sox "$input" -c 2 input-stereo.wav  # the chain reads a mono file as two channels
  check "report: $name: figures agree" 0 python3 report_check.py report-case.json "$output" input-stereo.wav "$probe"
  cp out.txt figures.json
  expect "report: $name: $expect" python3 -c "import json; c = json.load(open('figures.json')); assert $expect, c"
  expect "report: $name: loudness on stderr" grep -qE '^tuvo: output (-?[0-9.]+|-inf) LUFS, range [0-9.]+ LU, true peak' report-err.txt
done <<'CASES'
speech, the default chain, to 24-bit FLAC|speech.wav|rep-speech.flac|c['compressor_max'] > 1 and c['clipped'] == [0, 0]|
a mono take through a chain|demo.flac|rep-demo.wav|c['compressor_max'] > 1|--preset 5
16-bit: clipped at full scale, counted per channel|hot16.wav|rep-hot16.wav|min(c['clipped']) > 50000 and c['compressor_max'] == 0|"${hot[@]}"
float: beyond full scale kept, counted|hot16.wav|rep-hotf.wav|min(c['clipped']) > 50000|"${hot[@]}" --bits float
silence: null loudness and peaks|silence.wav|rep-silence.wav|c['integrated'] is None and c['clipped'] == [0, 0]|
CASES

# --loudness: the written file's integrated loudness within 0.1 LU of the
# target and its true peak under the ceiling, read by libebur128 run apart,
# the limiter's reductions as the case needs; silence gets no gain and is
# short. NAME|INPUT|OUTPUT|TARGET|LIMITING (none, some, short)|TUVO OPTIONS
while IFS='|' read -r name input output target limiting args; do
  [ -z "$name" ] && continue
  eval "set -- $args"
  check "loudness: $name" 0 "$tuvo" render "$@" --report lv.json "$input" "$output"
  cp err.txt lv-err.txt
  check "loudness: $name: the report agrees with the file" 0 python3 report_check.py lv.json "$output" "$input" "$probe"
  "$probe" "$output" > lv-probe.json
  check "loudness: $name: $limiting" 0 python3 - "$target" "$limiting" <<'PY'
import json, sys
target, limiting = float(sys.argv[1]), sys.argv[2]
r, m = json.load(open('lv.json')), json.load(open('lv-probe.json'))
lv = r['loudness']
if limiting == 'short':
    assert lv['gain_db'] == 0 and lv['measured_lufs'] is None and m['integrated_lufs'] is None, lv
    assert not lv['at_target'] and lv['short'] == 'the render is silent; no gain applied', lv
    sys.exit()
peak = max(c['true_peak_dbtp'] for c in m['channels'])
assert abs(m['integrated_lufs'] - target) <= 0.1, (m['integrated_lufs'], target)
assert peak <= lv['ceiling_dbtp'] and lv['at_target'] and lv['short'] is None, (peak, lv)
assert (lv['limiter']['max_reduction_db'] > 1) == (limiting == 'some') and lv['passes'] >= (limiting == 'some'), lv
PY
  case $limiting in
    short) expect "loudness: $name: said" grep -q 'short of the -16.0 LUFS target: the render is silent; no gain applied' lv-err.txt ;;
    *) expect "loudness: $name: the figures said" grep -qE "^tuvo: loudness: $target.0 LUFS, true peak -?[0-9.]+ dBTP \(target $target.0 LUFS, ceiling -?[0-9.]+ dBTP\): gain [-+][0-9.]+ dB, limiter max [0-9.]+ dB, mean [0-9.]+ dB$" lv-err.txt ;;
  esac
done <<'CASES'
podcast -16 on speech, 24-bit FLAC|speech.wav|lv-podcast.flac|-16|none|--preset 10 --loudness -16
broadcast -23 on speech, 16-bit WAV|speech.wav|lv-broadcast.wav|-23|none|--preset 0 --loudness -23 --bits 16
streaming -14 on speech, dithered|speech.wav|lv-streaming.wav|-14|none|--preset 3 --loudness=-14 --bits 16 --dither
a peaky take pushed to -13: limited|demo-stereo.wav|lv-peaky.wav|-13|some|--loudness -13
a -3 dBTP ceiling|demo-stereo.wav|lv-peaky3.flac|-15|some|--loudness -15 --true-peak -3
silence: no gain|silence.wav|lv-silence.wav|-16|short|--loudness -16
CASES
check "silence with --loudness" 0 "$tuvo" render silence.wav plain-silence.wav
check "silence with --loudness is the plain render" 0 "$diff" plain-silence.wav lv-silence.wav
check "--loudness to a file" 0 "$tuvo" render --preset 10 --loudness -16 speech.wav lv-file.wav
check "--loudness to a pipe" 0 bash -c "'$tuvo' render --preset 10 --loudness -16 speech.wav - | cat > lv-piped.wav"
check "--loudness to a pipe writes the same" 0 "$diff" lv-piped.wav lv-file.wav

# symbolic links: the target is written, the link stays
ln -sf link-target.wav out-link.wav
check "render to a dangling link" 0 "$tuvo" render float.wav out-link.wav
expect "the link stays" [ -L out-link.wav ] && [ "$(readlink out-link.wav)" = link-target.wav ]
check "the target holds the render" 0 "$diff" link-target.wav b512.wav
mkdir -p real && ln -sfn real linked-dir
check "render through a linked folder" 0 "$tuvo" render float.wav linked-dir/x.wav
check "render over a link to a file" 0 "$tuvo" render --set input=-3 float.wav out-link.wav
expect "the link still stays" [ -L out-link.wav ] && [ -z "$(ls | grep 'link-target.wav.')" ]

# FIFOs read by another process: WAV and FLAC in their streaming forms
for ext in wav flac; do
  rm -f fifo.$ext && mkfifo fifo.$ext
  timeout 60 sox -D -t $ext fifo.$ext -t wav from-fifo-$ext.wav 2>sox-$ext.txt &
  check "render to a FIFO ($ext)" 0 timeout 60 "$tuvo" render float.wav fifo.$ext
  wait
  expect "the FIFO ($ext) stays a FIFO" [ -p fifo.$ext ]
  expect "sox reads the whole $ext stream" [ "$(soxi -s from-fifo-$ext.wav)" = "$frames" ]
done
check "sox reads the WAV stream's samples" 0 "$diff" from-fifo-wav.wav b512.wav --tolerance 1e-7
rm -f fifo.wav && mkfifo fifo.wav
timeout 60 cat fifo.wav > captured.wav &
check "render to a FIFO read by cat" 0 timeout 60 "$tuvo" render float.wav fifo.wav
wait
check "the WAV stream holds the render" 0 "$diff" captured.wav b512.wav
check "FLAC file render" 0 "$tuvo" render float.wav b512.flac
check "the FLAC stream holds the render" 0 "$diff" from-fifo-flac.wav b512.flac

# standard output and input, and terminals
check "stdout to a pipe" 0 bash -c "'$tuvo' render float.wav - | cat > piped.wav"
check "piped WAV holds the render" 0 "$diff" piped.wav b512.wav
check "stdout to a file" 0 bash -c "'$tuvo' render float.wav - > redirected.wav"
check "redirected WAV holds the render" 0 "$diff" redirected.wav b512.wav
check "--format for stdout" 0 bash -c "'$tuvo' render --format flac tone.flac - | cat > piped.flac"
check "piped FLAC holds the render" 0 "$diff" piped.flac tone-out.flac
check "stdin WAV from a pipe" 0 bash -c "cat hugeheader.wav | '$tuvo' render - stdin.wav"
check "stdin WAV render" 0 "$diff" stdin.wav huge-out.wav
check "stdin FLAC from a pipe" 0 bash -c "cat tone.flac | '$tuvo' render - stdin.flac"
check "stdin FLAC render" 0 "$diff" stdin.flac tone-out.flac
check "analyze from stdin" 0 bash -c "cat float.wav | '$tuvo' analyze -"
expect "stdin analysis is the file's" grep -q '"outcome": "ready", "progress": 1' out.txt
check "terminals are refused" 0 python3 - "$tuvo" <<'PY'
import os, pty, subprocess, sys
master, slave = pty.openpty()
for args, out, said in (([sys.argv[1], 'render', 'float.wav', '-'], slave, 'standard output is a terminal'),
                        ([sys.argv[1], 'render', 'float.wav', os.ttyname(slave)], None, 'is a terminal'),
                        ([sys.argv[1], 'render', '-', 'x.wav'], None, 'standard input is a terminal')):
    r = subprocess.run(args, stdout=out, stdin=slave if args[2] == '-' else None, stderr=subprocess.PIPE)
    assert r.returncode == 1 and said in r.stderr.decode(), (args, r.returncode, r.stderr)
assert not os.path.exists('x.wav')
PY

# analyze reads only what it measures: a 10-minute stream, closed after the measurement
check "analyze stops reading" 0 python3 - "$tuvo" <<'PY'
import struct, subprocess, sys
rate, frames = 48000, 48000 * 600
fmt = struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16)
p = subprocess.Popen([sys.argv[1], 'analyze', '-'], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
sent = 0
try:
    p.stdin.write(b'RIFF' + struct.pack('<I', 36 + frames * 4) + b'WAVEfmt ' + struct.pack('<I', 16) + fmt +
                  b'data' + struct.pack('<I', frames * 4))
    block = b'\x10\x00\xf0\xff' * 4096
    while sent < frames * 4:
        p.stdin.write(block)
        sent += len(block)
    p.stdin.close()
except BrokenPipeError:
    pass
assert p.wait() == 0
assert sent < rate * 4 * 10, sent  # the five seconds measured and some buffering, not ten minutes
PY

# a truncated FLAC or AIFF renders what decodes, with a warning of the frames missing
sox -n -r 44100 -b 16 -c 2 whole.flac synth 2 sine 440 vol 0.5
sox -n -r 44100 -b 16 -c 2 whole.aiff synth 2 sine 440 vol 0.5
head -c $(( $(stat -c %s whole.flac) - 3000 )) whole.flac > cut.flac
head -c $(( $(stat -c %s whole.aiff) / 2 )) whole.aiff > cut.aiff
for ext in flac aiff; do
  check "cut $ext renders" 0 "$tuvo" render cut.$ext cut-out.$ext
  got=$(soxi -s cut-out.$ext)
  expect "cut $ext: part of it" [ "$got" -gt 0 ] && [ "$got" -lt 88200 ]
  expect "cut $ext: warns with the frames missing" grep -q "warning: input 'cut.$ext' is shorter than its header says: $((88200 - got)) frames missing, the $got frames present were used" err.txt
done

# permissions: 0666 minus the umask for new files; a replaced file keeps its mode
for mask in 022 077 002; do
  rm -f perm.wav perm.json
  check "umask $mask" 0 bash -c "umask $mask && '$tuvo' render --report perm.json float.wav perm.wav"
  want=$(printf '%o' $(( 0666 & ~0$mask )))
  expect "umask $mask: audio $want" [ "$(stat -c %a perm.wav)" = "$want" ]
  expect "umask $mask: report $want" [ "$(stat -c %a perm.json)" = "$want" ]
done
chmod 640 perm.wav
check "replace keeps the mode" 0 "$tuvo" render float.wav perm.wav
expect "still 640" [ "$(stat -c %a perm.wav)" = 640 ]

# signals mid-write: the temporary goes, the exit is 128 + signal, nothing at
# OUTPUT; with --loudness, mid-way through the first pass, nothing in $TMPDIR
silent_wav ten-minutes.wav 600
mkdir spool-tmp
set -m  # background jobs keep SIGINT
for sig in INT TERM HUP INT-loudness; do
  loudness=()
  [ "$sig" = INT-loudness ] && sig=INT && loudness=(--loudness -16)
  TMPDIR="$PWD/spool-tmp" "$tuvo" render "${loudness[@]}" ten-minutes.wav sig-$sig.wav 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do ls sig-$sig.wav.* >/dev/null 2>&1 && break; sleep 0.05; done
  sleep 0.3
  expect "SIG$sig: writing" [ -n "$(ls sig-$sig.wav.* 2>/dev/null)" ]
  kill -$sig $pid
  { wait $pid; } 2>/dev/null
  rc=$?
  expect "SIG$sig: exit 128 + signal ($rc)" [ "$rc" = $((128 + $(kill -l $sig))) ]
  expect "SIG$sig: no temporary, no output" [ -z "$(ls sig-$sig.wav* 2>/dev/null)" ]
  expect "SIG$sig ${loudness[*]}: no spool left" [ -z "$(ls spool-tmp)" ]
done
set +m
rm -f ten-minutes.wav

expect "no temporary anywhere" [ -z "$(find . -name '*.??????' -newer float.wav | grep -E '\.(wav|flac|aiff|json|ogg|mp3|opus|caf|w64|rf64|bin)\.[A-Za-z0-9]{6}$')" ]

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
