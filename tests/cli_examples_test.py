"""Every render example in the help, the manual and the README does what it
shows: run as written (small takes stand in for its files), its output
differs from the same line without each option that shapes the sound. And the
README's reference synopsis holds every option the help describes.
  cli_examples_test.py TUVO AUDIO_DIFF README MANUAL DEMO_VOCAL WORK_DIR"""
import glob
import os
import re
import shutil
import shlex
import subprocess
import sys

tuvo, audio_diff, readme, manual, demo, work = sys.argv[1:7]
# Options that name files, say how many at once or when to fail: the sound does not hang on them.
NEUTRAL = {'--report', '--out-dir', '--suffix', '--jobs', '--strict', '--skip-existing', '--block'}
FLAGS = {'--analyze', '--dither', '--strict', '--skip-existing'}
# Options that go only with another: they leave with it.
WITH = {'--loudness': ('--strict', '--true-peak')}


def examples():
    found = {}
    text = subprocess.run([tuvo, 'render', '--help'], capture_output=True, text=True).stdout
    found['help'] = [l.replace('example:', '').strip() for l in text.splitlines()
                     if l.startswith('example: tuvo render') or l.startswith('         tuvo render')]
    text = open(manual).read().replace('\\-', '-').split('.SH EXAMPLES')[1]
    found['manual'] = [l for l in text.splitlines() if l.startswith('tuvo render')]
    found['README'] = [re.sub(r'^\s*(\$ )?', '', l).split('#')[0].strip() for l in open(readme)
                       if re.match(r'    (\$ )?tuvo render ', l) and '[' not in l]
    for source, lines in found.items():
        assert lines, 'no render example found in the ' + source
    return sorted({l for lines in found.values() for l in lines})


def options(words):
    """(start, end) of each option in words, its value included."""
    spans, i = [], 0
    while i < len(words):
        w = words[i]
        end = i + 1 if w in FLAGS or '=' in w or not w.startswith('--') else i + 2
        if w.startswith('--'):
            spans.append((i, end))
        i = end
    return spans


def outputs(words, folder):
    """The files a render line writes: OUTPUT, or what is in --out-dir."""
    if '--out-dir' in words:
        out = os.path.join(folder, words[words.index('--out-dir') + 1])
        return sorted(os.path.join(out, f) for f in os.listdir(out) if not f.endswith('.json'))
    return [os.path.join(folder, words[-1])]


def render(words, folder):
    args = []
    for w in words[1:]:
        args += sorted(glob.glob(w, root_dir=folder)) if '*' in w else [w]
    return subprocess.run([tuvo] + args, cwd=folder, capture_output=True, text=True)


def fixtures():
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, 'takes'))
    os.makedirs(os.path.join(work, 'assets'))
    for name, seconds in (('take.wav', 6), ('take.flac', 6), ('takes/a.wav', 3), ('takes/b.wav', 3),
                          ('assets/demo-vocal.flac', 6)):
        subprocess.run(['sox', demo, os.path.join(work, name), 'trim', '0', str(seconds)], check=True)
    preset = os.path.join(work, 'mine.tuvopreset')
    subprocess.run([tuvo, 'preset', 'export', 'Velmo', preset], check=True)
    text = open(preset).read()
    open(preset, 'w').write(re.sub(r'(?m)^de_ess .*$', 'de_ess 45', text))


def synopsis_gaps():
    text = subprocess.run([tuvo, 'render', '--help'], capture_output=True, text=True).stdout
    described = set(re.findall(r'(?m)^  (--[a-z-]+)', text))
    synopsis = open(readme).read().split('### Reference')[1].split('\n\n')[1]
    return sorted(o for o in described if o not in re.findall(r'--[a-z-]+', synopsis))


def main():
    failures = 0
    for option in synopsis_gaps():
        print("FAIL: the README's synopsis lacks " + option)
        failures += 1
    fixtures()
    for n, line in enumerate(examples()):
        words = shlex.split(line)
        folder = os.path.join(work, 'example%d' % n)
        os.makedirs(folder)
        for f in ('take.wav', 'take.flac', 'takes', 'assets', 'mine.tuvopreset'):
            os.symlink(os.path.join(work, f), os.path.join(folder, f))
        done = render(words, folder)
        if done.returncode != 0:
            print('FAIL: %s: exit %d\n%s' % (line, done.returncode, done.stderr))
            failures += 1
            continue
        written = outputs(words, folder)
        for start, end in options(words):
            if words[start] in NEUTRAL:
                continue
            spans = [(start, end)] + [(a, b) for a, b in options(words) if words[a] in WITH.get(words[start], ())]
            without = [w for i, w in enumerate(words) if not any(a <= i < b for a, b in spans)]
            last = without.index('--out-dir') + 1 if '--out-dir' in without else len(without) - 1
            without[last] = 'without-' + without[last].rstrip('/')
            other = render(without, folder)
            theirs = outputs(without, folder) if other.returncode == 0 else []
            same = len(theirs) == len(written) and all(
                subprocess.run([audio_diff, a, b], capture_output=True).returncode == 0
                for a, b in zip(written, theirs))
            if other.returncode != 0 or same:
                print('FAIL: %s: %s changes nothing' % (line, ' '.join(words[start:end])))
                failures += 1
            for f in theirs:
                os.remove(f)
    print('%d failed' % failures)
    return 1 if failures else 0


sys.exit(main())
