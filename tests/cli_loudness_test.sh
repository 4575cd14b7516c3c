#!/usr/bin/env bash
# `tuvo render --loudness` against a meter that is not the tool's (ffmpeg's
# ebur128 filter with true peaks): raw speech with sharp peaks, the bundled
# vocal, every factory chain, 44.1, 48 and 96 kHz, each written file within
# 0.5 LU of its target with its true peak at or under the ceiling; the output
# time-aligned with the input and as long; silence and files too quiet to
# measure said to be short, and failures under --strict; the batch summary;
# the progress line over both passes.
#   cli_loudness_test.sh TUVO WORK_DIR
set -uo pipefail
tuvo="$1" work="$2"
assets="$(cd "$(dirname "${BASH_SOURCE[0]}")/../assets" && pwd)"
source "$(dirname "$0")/cli_checks.sh" "$work"
off=(--set input_on=0 --set eq_on=0 --set compressor_on=0 --set deesser_on=0 --set drive_on=0
     --set enhancer_on=0 --set space_on=0 --set output_on=0 --set gate_on=0 --set delay_on=0)

# raw speech as espeak-ng says it, a few seconds; the same with a click every
# second well over its loudest word (a crest factor that needs 5 to 9 dB of
# limiting at -16 and -14 LUFS under -1 dBTP); the bundled vocal (mono, 48 kHz)
espeak-ng -w speech-22k.wav "The levels move with the voice, louder on the first words and softer at the end of
  each sentence, and the file goes to the listeners at the loudness they expect."
for rate in 44100 48000 96000; do sox speech-22k.wav -r $rate -b 24 speech-$rate.wav; done
sox -n -r 48000 -b 24 -c 1 clicks.wav synth 0.004 sine 3000 fade 0 0.004 0.002 pad 0 0.996 repeat 5 vol 0.9
sox -m speech-48000.wav clicks.wav peaky.wav norm -1
cp "$assets/demo-vocal.flac" demo.flac
sox -n -r 48000 -b 24 -c 2 silence.wav trim 0 3
sox -n -r 48000 -b 24 -c 2 faint.wav synth 3 sine 440 vol 0.00003  # -90 dBFS: under the -70 LUFS gate

# ffmpeg's reading of a file: {"integrated": LUFS, "true_peak": dBTP}
cat > meter.py <<'PY'
import json, math, re, subprocess, sys
out = subprocess.run(['ffmpeg', '-nostdin', '-hide_banner', '-nostats', '-i', sys.argv[1], '-af',
                      'ebur128=peak=true:metadata=1,ametadata=print:file=-', '-f', 'null', '-'],
                     capture_output=True, text=True, check=True).stdout
integrated = [float(v) for v in re.findall(r'lavfi\.r128\.I=(\S+)', out)]
peaks = [float(v) for v in re.findall(r'lavfi\.r128\.true_peak=(\S+)', out)]
peak = max(peaks)
print(json.dumps({'integrated': integrated[-1], 'true_peak': 20 * math.log10(peak) if peak > 0 else None}))
PY

# every written file: ffmpeg's loudness within 0.5 LU of the target and its true
# peak at or under the ceiling; the report at target with the figures ffmpeg
# reads (within 0.1), the limiter's reductions in order; the line on stderr.
# NAME|INPUT|TARGET|CEILING|LIMITING AT LEAST (dB)|TUVO OPTIONS
cases=$(
  for p in $(seq 0 11); do
    echo "chain $p, speech 48 kHz|speech-48000.wav|-16|-1|0|--preset $p"
    echo "chain $p, the demo vocal|demo.flac|-16|-1|0|--preset $p"
  done
  cat <<'CASES'
raw speech, 44.1 kHz|speech-44100.wav|-16|-1|0.5|"${off[@]}"
raw speech, 96 kHz, to 16 bits|speech-96000.wav|-16|-1|0.5|"${off[@]}" --bits 16 --dither
the default chain, 44.1 kHz|speech-44100.wav|-16|-1|0|
the default chain, 96 kHz|speech-96000.wav|-16|-1|0|
raw speech with clicks: heavy limiting|peaky.wav|-16|-1|5|"${off[@]}"
raw speech with clicks, streaming -14|peaky.wav|-14|-1|8|"${off[@]}" --bits 16
raw speech, broadcast -23 under -2|speech-48000.wav|-23|-2|0|"${off[@]}" --true-peak -2
the demo vocal pushed to -11|demo.flac|-11|-1|3|--preset 5
CASES
)
while IFS='|' read -r name input target ceiling limiting args; do
  [ -z "$name" ] && continue
  eval "set -- $args"
  check "$name" 0 "$tuvo" render "$@" --loudness "$target" --true-peak "$ceiling" --report case.json "$input" case.wav
  expect "$name: the line on stderr" grep -qE '^tuvo: loudness: -?[0-9.]+ LUFS, true peak -?[0-9.]+ dBTP \(target .*\): gain [-+][0-9.]+ dB, limiter max [0-9.]+ dB, mean [0-9.]+ dB$' err.txt
  expect "$name: not short" bash -c '! grep -q "short of" err.txt'
  python3 meter.py case.wav > measured.json
  check "$name: on target under the ceiling" 0 python3 - "$target" "$ceiling" "$limiting" <<'PY'
import json, sys
target, ceiling, limiting = map(float, sys.argv[1:4])
m, r = json.load(open('measured.json')), json.load(open('case.json'))['loudness']
assert abs(m['integrated'] - target) <= 0.5, ('ffmpeg', m, target)
assert m['true_peak'] <= ceiling, ('ffmpeg', m, ceiling)
assert r['at_target'] and r['short'] is None, r
assert abs(r['output_lufs'] - m['integrated']) <= 0.1 and r['output_true_peak_dbtp'] <= ceiling, (r, m)
lim = r['limiter']
assert lim['max_reduction_db'] >= limiting and 0 <= lim['mean_reduction_db'] <= lim['max_reduction_db'], lim
print('%.2f LUFS, %.2f dBTP, limiter max %.1f dB, mean %.2f dB, %d passes' % (
    m['integrated'], m['true_peak'], lim['max_reduction_db'], lim['mean_reduction_db'], r['passes']))
PY
  echo "$name: $(cat out.txt)"
done <<< "$cases"

# time-aligned and as long as the input: with the limiter idle the output is
# the input times the gain, frame for frame; limiting, it still correlates best
# at no offset; a tail adds its length
cat > aligned.py <<'PY'
import array, subprocess, sys
def frames(path):
    raw = subprocess.run(['sox', path, '-t', 'f32', '-c', '1', '-'], capture_output=True, check=True).stdout
    return array.array('f', raw)
x, y = frames(sys.argv[1]), frames(sys.argv[2])
assert len(x) == len(y), (len(x), len(y))
if sys.argv[3] == 'idle':
    peak = max(range(len(x)), key=lambda i: abs(x[i]))
    gain = y[peak] / x[peak]
    assert all(abs(a * gain - b) <= 1e-5 for a, b in zip(x, y)), 'not the input times the gain'
else:
    mid = len(x) // 2
    def dot(lag): return sum(x[i] * y[i + lag] for i in range(mid - 20000, mid + 20000))
    best = max(range(-40, 41), key=dot)
    assert best == 0, best
PY
check "idle limiter" 0 "$tuvo" render "${off[@]}" --bits float --loudness -23 speech-48000.wav idle.wav
check "idle limiter: the input times the gain" 0 python3 aligned.py speech-48000.wav idle.wav idle
check "limiting" 0 "$tuvo" render "${off[@]}" --bits float --loudness -14 peaky.wav limited.wav
check "limiting: aligned" 0 python3 aligned.py peaky.wav limited.wav limiting
check "with a tail" 0 "$tuvo" render --tail 1.5 --loudness -16 peaky.wav tail.wav
expect "with a tail: 1.5 s longer" [ "$(soxi -s tail.wav)" = $(($(soxi -s peaky.wav) + 72000)) ]

# short files: written as rendered, said short with the reason; --strict fails
# them and leaves nothing. NAME|INPUT|OPTIONS|REASON
while IFS='|' read -r name input args reason; do
  [ -z "$name" ] && continue
  eval "set -- $args"
  check "short: $name" 0 "$tuvo" render "$@" --report short.json "$input" short.wav
  expect "short: $name: says why" grep -qF "short of the " err.txt
  expect "short: $name: '$reason'" grep -qF -- "$reason" err.txt
  expect "short: $name: the report" python3 -c "import json; r = json.load(open('short.json'))['loudness']; assert not r['at_target'] and '$reason' in r['short'], r"
  check "short: $name: --strict" 1 "$tuvo" render --strict "$@" "$input" strict.wav
  expect "short: $name: --strict says why" grep -qF -- "$reason" err.txt
  expect "short: $name: --strict writes nothing" [ ! -e strict.wav ]
done <<'CASES'
silence|silence.wav|--loudness -16|the render is silent
too faint to measure|faint.wav|"${off[@]}" --loudness -16|too little signal to measure
out of reach under the ceiling|speech-48000.wav|--loudness -3 --true-peak -12|dBTP ceiling
CASES
check "silence stays silence" 0 "$tuvo" render silence.wav plain-silence.wav
"$tuvo" render --loudness -16 silence.wav lv-silence.wav 2>/dev/null
check "silence stays silence: bit for bit" 0 cmp plain-silence.wav lv-silence.wav

# a batch: the summary counts the files at the target and names each short one
# with its reason; --strict makes them failures, nothing left of them
mkdir takes
cp speech-48000.wav takes/a-speech.wav
cp silence.wav takes/b-silence.wav
cp demo.flac takes/c-demo.flac
check "batch" 0 "$tuvo" render --loudness -16 --jobs 2 --out-dir out takes/a-speech.wav takes/b-silence.wav takes/c-demo.flac
expect "batch: counted" grep -qx "tuvo: 2 at the loudness target, 1 short of it:" err.txt
expect "batch: the short one named" grep -qx "  takes/b-silence.wav: short of -16.0 LUFS: the render is silent; no gain applied" err.txt
expect "batch: all written" [ "$(ls out | wc -l)" = 3 ]
check "batch --strict" 1 "$tuvo" render --strict --loudness -16 --jobs 2 --out-dir strict takes/a-speech.wav takes/b-silence.wav takes/c-demo.flac
expect "batch --strict: the short one failed" grep -qE "^  takes/b-silence.wav: short of the -16.0 LUFS target: the render is silent.*--strict" err.txt
expect "batch --strict: the others counted" grep -qx "tuvo: 2 at the loudness target, 0 short of it" err.txt
expect "batch --strict: nothing of it" [ "$(ls strict)" = "$(printf 'a-speech.wav\nc-demo.flac')" ]
check "--strict alone" 2 "$tuvo" render --strict speech-48000.wav x.wav

# one progress line over both passes, rising, 100% only once the file is written
check "progress" 0 python3 - "$tuvo" <<'PY'
import re, sys
from terminal import stderr_on_terminal
rc, text = stderr_on_terminal([sys.argv[1], 'render', '--loudness', '-14', '--preset', '5', 'peaky.wav',
                               'progress.wav'], 60)
assert rc == 0
bar = text.split('\n')[0]
percents = [int(p) for p in re.findall(r'(\d+)%', bar)]
assert percents == sorted(percents) and percents[-1] == 100 and percents.count(100) == 1, percents
assert any(p >= 60 for p in percents[:-1]) and len(percents) > 10, percents
assert text.split('\n')[1].startswith('tuvo: '), text
PY

expect "no temporary left" [ -z "$(ls | grep -E '\.wav\.')" ]
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
