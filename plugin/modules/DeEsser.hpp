// Split-band de-esser: a band-pass (Q 0.92) isolates the sibilance band, its
// envelope is compared with the broadband envelope, and the band alone is
// turned down by up to 16 dB.
#pragma once

#include "Biquad.hpp"
#include "BlockConstants.hpp"

namespace tuvo {

class DeEsser {
public:
    static constexpr float kBandQ = 0.92f;

    // Activation: envelope and reduction to 0; the band filter design stays.
    void reset();

    // Control tick: band filter at ess_frequency.
    void refresh(float essHz, float fs);

    // Frames [0, count <= kChunkFrames): the sibilance envelope follows ds, the
    // stereo band peak (0.65 ms attack, 43 ms release), and the reduction moves
    // toward the target for the broadband envelope em and the amount (%). The
    // band gains gD out, their powers taken for the whole block.
    void process(const float* ds, const float* em, const float* amount, uint32_t count, const BlockConstants& k,
                 float* gains);
    // Applies the band gain: x = main + sib (gD - 1) on (a float, or frames in lanes).
    template <class T>
    static T apply(T main, T sib, T gD, float on) {
        return main + sib * (gD - 1.0f) * on;
    }

    float envelope() const { return envelope_; }
    float reduction() const { return reduction_; }
    const BiquadCoeffs& coeffs() const { return coeffs_; }

private:
    // The reduction step on reduction (the held one, or a local copy over a
    // block) for the envelope; returns the exponent of 10 of gD.
    static float gainExponent(float& reduction, float envelope, float em, float amount, const BlockConstants& k);

    BiquadCoeffs coeffs_;
    Remembered<designBandPass> design_;  // formed again only when its arguments change
    float envelope_ = 0.0f;              // es, linear
    float reduction_ = 0.0f;             // r, dB
};

}  // namespace tuvo
