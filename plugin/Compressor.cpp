/*
 * Turns the stereo peak level into two gains per sample, one from a smoothed envelope and one from
 * the instantaneous peak, then blends the two resulting signals. Each sample needs follow before
 * classicGain, which reads the envelope; both use the rates set by refresh. classicGain and
 * fetGain leave their results in gains_, and finish applies such a set of gains to one channel.
 */
#include "Compressor.hpp"

#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void Compressor::reset() {
    envelope_ = 0.0f;
    classicReduction_ = 0.0f;
    fet_ = FetState{};
    fetMeter_ = 0.0f;
}

void Compressor::refresh(float attackMs, float releaseMs, float fs) {
    attackRate_ = timeCoeff(0.001f * attackMs, fs);
    releaseRate_ = timeCoeff(0.001f * releaseMs, fs);
}

void Compressor::follow(float dm) {
    envelope_ = envelope_ + (dm - envelope_) * (envelope_ < dm ? attackRate_ : releaseRate_);
}

float Compressor::classicGain(float compress, float on) {
    const float amount = compress * 0.01f * on;
    // Threshold from -12 dBFS at 0 % to -39 dBFS at 100 %.
    float over = 20.0f * log10Float(std::max(envelope_, 1e-8f)) + 12.0f + 27.0f * amount;
    if (over <= 5.0f) {  // quadratic knee, 10 dB wide around the threshold
        // At the threshold (over = 0) u is 5 and 1.25 dB counts. The curve meets 0 at -5 dB and
        // the straight line at +5 dB, so the gain has no jump.
        const float u = std::clamp(over + 5.0f, 0.0f, 10.0f);
        over = u * u / 20.0f;
    }
    // Ratio 1:1 at 0 % to 9:1 at 100 %, never more than 22 dB.
    const float reduction = std::min((1.0f - 1.0f / (1.0f + 8.0f * amount)) * over, 22.0f);
    classicReduction_ = classicReduction_ +
                        (reduction - classicReduction_) * (classicReduction_ < reduction ? attackRate_ : releaseRate_);
    // Up to 3.5 dB of automatic makeup.
    gains_.classic = classicPow_((3.5f * amount - classicReduction_ * on) / 20.0f);
    return gains_.classic;
}

void Compressor::fetGain(float dm, const FetControls& c, int32_t ratio, float on, float fs) {
    gains_.mode = &fetMode(ratio);
    gains_.fetIn = fetInGain_(c.input);
    gains_.fetOut = fetOutGain_(c.output);
    const float level = dynamicsLevelDb(dm * gains_.fetIn);  // instantaneous gated peak, no envelope
    const float target = fetTarget(level, *gains_.mode);
    const float gr = fetStep(fet_, target, c.attack, c.release, fs, *gains_.mode, fetAttack_);
    gains_.fet = fetPow_(-0.05f * gr);
    fetMeter_ = gr * on * 0.01f * c.mix;
}

float Compressor::finish(float x, float m, float on, float fetMix, const CompressorGains& g, float colourTanh) {
    const float yc = g.classic * x;
    // At weight 0 the FET gains are not read, so they may be left from an earlier sample.
    if (!(m > 0.0f))
        return yc;
    const float f = fetColourFinish(g.fetIn * x * g.fet, colourTanh, *g.mode) * g.fetOut;
    // The FET mix blends against the uncompressed x, not against yc.
    const float yf = x + (f - x) * on * 0.01f * fetMix;
    return yc + (yf - yc) * m;
}

}  // namespace tuvo
