#!/usr/bin/env bash
# `tuvo render INPUT... --out-dir DIR`: many files at once, each as a single
# render writes it, failures named and leaving nothing, names refused before
# anything is written, a thousand files through a glob, the combined progress
# line, SIGINT mid-batch.   cli_batch_test.sh TUVO AUDIO_DIFF WORK_DIR
set -uo pipefail
tuvo="$1" diff="$2" work="$3"
source "$(dirname "$0")/cli_checks.sh" "$work"
temporaries() { find "$@" -regextype egrep -regex '.*\.[a-z0-9]+\.[A-Za-z0-9]{6}$'; }

# a dozen takes of two rates and three formats, one of them not audio
mkdir takes
for i in $(seq -w 1 11); do
  n=$((10#$i))
  case $n in
    [1-5]) sox -n -r 44100 -b 24 -c 2 takes/take$i.wav synth 1.5 pinknoise vol 0.$n ;;
    [6-9]) sox -n -r 48000 -b 16 -c 1 takes/take$i.flac synth 1.5 sine $((300 + n * 20)) vol 0.7 ;;
    *) sox -n -r 48000 -b 32 -e floating-point -c 2 takes/take$i.wav synth 1.5 brownnoise vol 0.4 ;;
  esac
done
echo "not audio" > takes/take12.wav
settings=(--preset 3 --set sat_mode=tape --analyze --block 300)

# with --jobs 2 every file equals its render alone, bit for bit; the bad one is
# named in the summary, exit 1, and nothing of it is left
check "a dozen with one unreadable" 1 "$tuvo" render "${settings[@]}" --jobs 2 --out-dir out takes/*
expect "the summary counts them" grep -qF "rendered 11 of 12 files into 'out'; 1 failed:" err.txt
expect "the summary names the bad file" grep -qF "  takes/take12.wav: input 'takes/take12.wav' is not an audio file" err.txt
expect "per-file lines carry the file's name" grep -qF "tuvo: takes/take01.wav: " err.txt
expect "eleven outputs, nothing for the bad one" [ "$(ls out | wc -l)" = 11 ] && [ ! -e out/take12.wav ]
for f in takes/take*; do
  [ "$f" = takes/take12.wav ] && continue
  check "single render of $f" 0 "$tuvo" render "${settings[@]}" "$f" "single-${f#takes/}"
  check "batch equals single: $f" 0 "$diff" "single-${f#takes/}" "out/${f#takes/}"
  # byte for byte too, but for the time of writing in a float WAV's PEAK chunk
  [ "$(soxi -e "$f")" = "Floating Point PCM" ] || expect "same bytes: $f" cmp -s "single-${f#takes/}" "out/${f#takes/}"
done

# names and refusals: NAME|EXIT|STDERR FRAGMENT|FILES AFTERWARDS (!FILE: absent)|ARGS
mkdir -p other dup sv
cp takes/take01.wav sv/take01-v2.wav
cp takes/take01.wav other/take01.wav
cp takes/take02.wav dup/take02.wav
echo x > notafolder
while IFS='|' read -r name rc fragment files args; do
  [ -z "$name" ] && continue
  eval "set -- $args"
  check "$name" "$rc" "$tuvo" "$@"
  [ -z "$fragment" ] || expect "$name: says '$fragment'" grep -qF -- "$fragment" err.txt
  for f in $files; do
    if [ "${f#!}" != "$f" ]; then expect "$name: no ${f#!}" [ ! -e "${f#!}" ]
    else expect "$name: $f is there" [ -e "$f" ]; fi
  done
done <<'CASES'
suffix before the extension|0|rendered 2 files into 'sfx'|sfx/take01-mix.wav sfx/take06-mix.flac|render --suffix -mix --out-dir sfx takes/take01.wav takes/take06.flac
--format sets the extension|0||fmt/take01.flac fmt/take11.flac|render --format FLAC --bits 24 --out-dir fmt takes/take01.wav takes/take11.wav
a report per file|0||rep/take01.wav rep/take01.wav.json rep/take06.flac.json|render --report rep --out-dir rep takes/take01.wav takes/take06.flac
two inputs, one name|1|'takes/take01.wav' and 'other/take01.wav' would both be written to 'col/take01.wav'|!col|render --out-dir col takes/take01.wav other/take01.wav
the same input twice|1|would both be written to|!col|render --out-dir col takes/take02.wav takes/take02.wav
an output over its input|1|the output of 'takes/take01.wav' would replace the input 'takes/take01.wav'; name another --out-dir or give a --suffix||render --out-dir takes takes/take01.wav
an output over another input|1|the output of 'takes/take02.wav' would replace the input 'dup/take02.wav'|!dup/take01.wav|render --out-dir dup takes/take01.wav takes/take02.wav dup/take02.wav
an earlier output among the inputs|1|the output of 'takes/take01.wav' would replace the input 'sv/take01-v2.wav'; name another --out-dir or --suffix|sv/take01-v2.wav|render --suffix -v2 --out-dir sv takes/take01.wav sv/take01-v2.wav
a suffix avoids it|0||takes/take01-v2.wav|render --suffix -v2 --out-dir takes takes/take01.wav
no format for a name|2|cannot tell the output format for 'noext'|!nf|render --out-dir nf takes/take01.wav noext
bits the format cannot hold|2|FLAC holds 16 or 24-bit samples|!bits|render --bits float --out-dir bits takes/take01.wav takes/take06.flac
out-dir is a file|1|--out-dir 'notafolder' is not a folder||render --out-dir notafolder takes/take01.wav
report folder missing|1|is not a folder|!rm1|render --report nodir --out-dir rm1 takes/take01.wav
standard input among them|2|standard input cannot be one of the inputs||render --out-dir si - takes/take01.wav
several inputs, no folder|2|several inputs go into a folder||render takes/take01.wav takes/take02.wav x.wav
--suffix alone|2|--suffix goes with --out-dir||render --suffix -x takes/take01.wav x.wav
--jobs alone|2|--jobs goes with --out-dir||render --jobs 2 takes/take01.wav x.wav
--skip-existing alone|2|--skip-existing goes with --out-dir||render --skip-existing takes/take01.wav x.wav
--jobs 0|2|--jobs takes a count from 1 to 64||render --jobs 0 --out-dir j takes/take01.wav
--jobs 65|2|--jobs takes a count from 1 to 64||render --jobs=65 --out-dir j takes/take01.wav
all fail|1|rendered 0 of 1 files|!allbad|render --out-dir allbad takes/take12.wav
CASES
expect "a report per file names its render" grep -q '"frames": 66150' rep/take01.wav.json
expect "refused batches wrote nothing" [ -z "$(temporaries .)" ]

# --skip-existing resumes: the outputs there stay untouched (the same inode: not
# written again), the missing ones are rendered; a report missing renders again
check "a first run" 0 "$tuvo" render --out-dir resume takes/take01.wav takes/take02.wav
rm resume/take02.wav
inode=$(stat -c %i resume/take01.wav)
check "resumed" 0 "$tuvo" render --skip-existing --out-dir resume takes/take01.wav takes/take02.wav takes/take06.flac
expect "resumed: says what it skipped" grep -qx "tuvo: skipped 1 file already in 'resume' (--skip-existing)" err.txt
expect "resumed: renders the rest" grep -qx "tuvo: rendered 2 files into 'resume'" err.txt
expect "resumed: the finished output untouched" [ "$(stat -c %i resume/take01.wav)" = "$inode" ]
expect "resumed: all there" [ -s resume/take02.wav ] && [ -s resume/take06.flac ]
check "resumed with reports" 0 "$tuvo" render --skip-existing --report resume --out-dir resume takes/take01.wav
expect "a missing report renders the file again" [ -s resume/take01.wav.json ] && grep -qx "tuvo: rendered 1 file into 'resume'" err.txt
check "nothing left to do" 0 "$tuvo" render --skip-existing --out-dir resume takes/take01.wav takes/take02.wav
expect "nothing left: says so" grep -qx "tuvo: skipped 2 files already in 'resume' (--skip-existing)" err.txt

# a thousand tiny files through a shell glob, with few descriptors to spare:
# one engine per job, every file closed after its render
mkdir thousand
sox -n -r 48000 -b 16 -c 2 thousand/t0000.wav synth 0.02 sine 440 vol 0.5
for i in $(seq -w 1 999); do ln thousand/t0000.wav thousand/t$i.wav; done
check "a thousand files" 0 bash -c 'ulimit -n 40 && exec "$0" render --jobs 4 --out-dir thousand-out thousand/*.wav' "$tuvo"
expect "a thousand outputs" [ "$(ls thousand-out | wc -l)" = 1000 ]
expect "they are all alike" [ "$(md5sum thousand-out/* | cut -d' ' -f1 | sort -u | wc -l)" = 1 ]

# the combined progress line fits a 30-column terminal and ends at 100%
check "progress of a batch" 0 python3 - "$tuvo" <<'PY'
import sys
from terminal import stderr_on_terminal
rc, text = stderr_on_terminal([sys.argv[1], 'render', '--jobs', '2', '--out-dir', 'tty', 'takes/take01.wav',
                               'takes/take02.wav', 'takes/take06.flac'], 30)
assert rc == 0
lines = text.split('\n')
draws = [d for d in lines[0].split('\r') if d]
assert draws and max(len(d) for d in draws) < 30, draws
assert draws[-1].endswith('100% 3/3 files'), draws[-1]
assert lines[1] == "tuvo: rendered 3 files into 'tty'", lines[1:]
PY

# SIGINT mid-batch: the shell sees the signal, no temporary is left, and every
# output there is complete (equal to its render alone)
silent_wav long.wav 300
mkdir long
for i in 1 2 3 4; do ln -s ../long.wav long/long$i.wav; done
set -m  # background jobs keep SIGINT
"$tuvo" render --jobs 2 --out-dir sigint long/*.wav 2>sigint-err.txt &
pid=$!
for _ in $(seq 100); do [ -n "$(temporaries sigint 2>/dev/null)" ] && break; sleep 0.05; done
sleep 0.3
expect "SIGINT: writing" [ -n "$(temporaries sigint)" ]
kill -INT $pid
{ wait $pid; } 2>/dev/null
rc=$?
set +m
expect "SIGINT: exit 130 ($rc)" [ "$rc" = 130 ]
expect "SIGINT: no temporary" [ -z "$(temporaries sigint)" ]
expect "SIGINT: nothing written yet" [ -z "$(ls sigint)" ]
expect "SIGINT: says how many were written" grep -qx "tuvo: interrupted: 0 of 4 written" sigint-err.txt
# on a terminal the progress line ends before that line
check "SIGINT on a terminal" 0 python3 - "$tuvo" <<'PY'
import signal, sys
from terminal import stderr_on_terminal
rc, text = stderr_on_terminal([sys.argv[1], 'render', '--jobs', '2', '--out-dir', 'sigint-tty'] +
                              ['long/long%d.wav' % i for i in range(1, 5)], 80, interrupt_after=1.5)
lines = text.split('\n')
assert rc == -signal.SIGINT and lines[-2:] == ['tuvo: interrupted: 0 of 4 written', ''], (rc, lines[-3:])
assert '%' in lines[-3], lines[-3:]
PY
rm -f long.wav

expect "no temporary anywhere" [ -z "$(temporaries .)" ]
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
