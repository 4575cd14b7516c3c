/*
 * Turns a frequency, Q or gain into five biquad coefficients, and evaluates the response of such a
 * set. Each design limits its frequency first, so 30 kHz at 48 kHz is designed at 21120 Hz, and
 * divides by its own a0. The response functions use hz unlimited.
 */
#include "Biquad.hpp"

#include <cmath>

namespace tuvo {

namespace {

// Angular frequency of a limited design frequency.
inline float omega(float hz, float fs) { return kTwoPi * limitFrequency(hz, fs) / fs; }

}  // namespace

BiquadCoeffs designHighPass(float hz, float fs) {
    const float w = omega(hz, fs);
    const float cw = cosFloat(w);
    const float alpha = sinFloat(w) / 1.4142f;
    const float a0 = 1.0f + alpha;
    BiquadCoeffs c;
    // The numerator sums to zero, which blocks DC.
    c.b0 = (1.0f + cw) / 2.0f / a0;
    c.b1 = -(1.0f + cw) / a0;
    c.b2 = c.b0;
    c.a1 = -2.0f * cw / a0;
    c.a2 = (1.0f - alpha) / a0;
    return c;
}

BiquadCoeffs designBandPass(float hz, float q, float fs) {
    const float w = omega(hz, fs);
    const float cw = cosFloat(w);
    const float alpha = sinFloat(w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    BiquadCoeffs c;
    // With b1 = 0 and b2 = -b0 the response is zero at DC and Nyquist; q must not be 0.
    c.b0 = alpha / a0;
    c.b1 = 0.0f;
    c.b2 = -alpha / a0;
    c.a1 = -2.0f * cw / a0;
    c.a2 = (1.0f - alpha) / a0;
    return c;
}

BiquadCoeffs designPeaking(float hz, float q, float gainDb, float fs) {
    const float w = omega(hz, fs);
    const float cw = cosFloat(w);
    const float alpha = sinFloat(w) / (2.0f * q);
    // A is the square root of the linear gain: at the centre, alpha * A over alpha / A gives A *
    // A, so 6 dB has A = 1.41 and gain 2.
    const float A = pow10Float(gainDb / 40.0f);
    const float a0 = 1.0f + alpha / A;
    BiquadCoeffs c;
    c.b0 = (1.0f + alpha * A) / a0;
    c.b1 = -2.0f * cw / a0;
    c.b2 = (1.0f - alpha * A) / a0;
    c.a1 = -2.0f * cw / a0;
    c.a2 = (1.0f - alpha / A) / a0;
    return c;
}

BiquadCoeffs designHighShelf(float hz, float gainDb, float fs) {
    const float w = omega(hz, fs);
    const float cw = cosFloat(w);
    const float A = pow10Float(gainDb / 40.0f);
    // Twice sqrt(A) times the slope-1 alpha, sin(w) / sqrt(2).
    const float beta = sinFloat(w) * std::sqrt(2.0f * A);
    const float a0 = (A + 1.0f) - (A - 1.0f) * cw + beta;
    BiquadCoeffs c;
    c.b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + beta) / a0;
    c.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
    c.b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - beta) / a0;
    c.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
    c.a2 = ((A + 1.0f) - (A - 1.0f) * cw - beta) / a0;
    return c;
}

double powerAt(const BiquadCoeffs& c, double hz, double fs) {
    const double w = 2.0 * 3.141592653589793 * hz / fs;
    const double c1 = std::cos(w), c2 = std::cos(2.0 * w), s1 = std::sin(w), s2 = std::sin(2.0 * w);
    // Both imaginary parts have their sign flipped, which the squares cancel.
    const double nr = c.b0 + c.b1 * c1 + c.b2 * c2, ni = c.b1 * s1 + c.b2 * s2;
    const double dr = 1.0 + c.a1 * c1 + c.a2 * c2, di = c.a1 * s1 + c.a2 * s2;
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

double magnitudeAt(const BiquadCoeffs& c, double hz, double fs) { return std::sqrt(powerAt(c, hz, fs)); }

}  // namespace tuvo
