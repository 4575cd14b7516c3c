"""tone_level.py FILE FREQ...: the level (dB against a full-scale sine) of the
first channel of a float WAV at each frequency, Hann-windowed over the whole
file: a tone's level, or how far under it an alias sits."""
import array
import math
import sys


def samples(path):
    data = open(path, 'rb').read()
    channels = int.from_bytes(data[data.index(b'fmt ') + 10:][:2], 'little')
    at = data.index(b'data') + 8
    a = array.array('f')
    a.frombytes(data[at:at + (len(data) - at) // 4 * 4])
    rate = int.from_bytes(data[data.index(b'fmt ') + 12:][:4], 'little')
    return a[::channels], rate


def level(x, rate, freq):
    n = len(x)
    w = 2 * math.pi * freq / rate
    re = im = norm = 0.0
    for i, v in enumerate(x):
        h = 0.5 - 0.5 * math.cos(2 * math.pi * i / n)
        re += v * h * math.cos(w * i)
        im -= v * h * math.sin(w * i)
        norm += h
    return 20 * math.log10(max(2 * math.hypot(re, im) / norm, 1e-12))


if __name__ == '__main__':
    x, rate = samples(sys.argv[1])
    print(' '.join('%.1f' % level(x, rate, float(f)) for f in sys.argv[2:]))
