// Biquad filter: normalised coefficients (a0 = 1), transposed direct form II
// with the 1e-20 memory flush, and Audio EQ Cookbook designs. The designs are
// pure functions so that the audio path, the editor's response graph and the
// tests evaluate the same filters.
#pragma once

#include "DspMath.hpp"

namespace tuvo {

struct BiquadCoeffs {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // pass-through by default
};

// The transposed direct form II step, for a float or Lanes4 and coefficients
// of the same kind: the output, the new memories (before their flush).
template <class T, class C>
__attribute__((always_inline)) inline T biquadStep(const C& c, T x, T& z1, T& z2) {
    const T y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
}

struct BiquadState {
    float z1 = 0.0f, z2 = 0.0f;

    float process(const BiquadCoeffs& c, float x) {
        const float y = biquadStep(c, x, z1, z2);
        flushTiny(z1);
        flushTiny(z2);
        return y;
    }
    void reset() { z1 = z2 = 0.0f; }
};

// Highest design frequency: 0.44 fs keeps every design well below Nyquist.
inline float limitFrequency(float hz, float fs) { return hz < 0.44f * fs ? hz : 0.44f * fs; }

// Second-order Butterworth high-pass (Q 0.7071).
BiquadCoeffs designHighPass(float hz, float fs);
// Band-pass with 0 dB peak gain.
BiquadCoeffs designBandPass(float hz, float q, float fs);
// Peaking bell; gainDb at the centre.
BiquadCoeffs designPeaking(float hz, float q, float gainDb, float fs);
// High shelf with shelf slope 1; gainDb above the corner.
BiquadCoeffs designHighShelf(float hz, float gainDb, float fs);

// |H(e^jw)|^2 and |H(e^jw)| of a coefficient set at frequency hz (double
// precision, for the editor's graph and tests).
double powerAt(const BiquadCoeffs& c, double hz, double fs);
double magnitudeAt(const BiquadCoeffs& c, double hz, double fs);

}  // namespace tuvo
