// Main compressor: the "Classic" model (feed-forward on a smoothed envelope,
// threshold, ratio and makeup all following the Compression amount) and the
// "FET '76" model (instantaneous peak detector into a fixed threshold per
// ratio, program-dependent release, tanh colour), cross-faded by the smoothed
// model value.
#pragma once

#include "DynamicsLaws.hpp"

#include <cstdint>

namespace tuvo {

// Smoothed FET controls.
struct FetControls {
    float input = 0.0f;    // dB
    float output = 0.0f;   // dB
    float attack = 0.0f;   // us
    float release = 0.0f;  // ms
    float mix = 0.0f;      // %
};

// Gains of one sample, formed by classicGain and fetGain and used by process.
struct CompressorGains {
    float classic = 1.0f;
    float fetIn = 1.0f, fetOut = 1.0f, fet = 1.0f;
    const FetMode* mode = &fetMode(0);
};

class Compressor {
public:
    // Activation: envelope, reductions, program level and meter to 0; rates stay.
    void reset();

    // Control tick: envelope/classic attack and release rates from the detail controls (ms).
    void refresh(float attackMs, float releaseMs, float fs);

    // Main envelope em of the gated stereo peak dm.
    void follow(float dm);

    // Classic gain gC for the Compression amount (%) and the smoothed switch.
    float classicGain(float compress, float on);

    // FET gain for this sample; call only while the model weight is above 0.
    // ratio: stored fet_ratio index.
    void fetGain(float dm, const FetControls& c, int32_t ratio, float on, float fs);

    // One channel of the de-essed signal through both models; m is the model weight.
    float process(float x, float m, float on, float fetMix) const { return process(x, m, on, fetMix, gains_); }
    static float process(float x, float m, float on, float fetMix, const CompressorGains& g) {
        return finish(x, m, on, fetMix, g, m > 0.0f ? tanhFloat(colourArgument(x, g)) : 0.0f);
    }

    // process in two halves around the FET colour's tanh, so that the tanh of many
    // samples can be taken together: the argument (needed only while m > 0), then
    // the output from the tanh of that argument.
    static float colourArgument(float x, const CompressorGains& g) { return fetColourArgument(g.fetIn * x * g.fet, *g.mode); }
    static float finish(float x, float m, float on, float fetMix, const CompressorGains& g, float colourTanh);

    // The gains of the current sample, for processing it later with the static form.
    const CompressorGains& gains() const { return gains_; }

    float envelope() const { return envelope_; }
    float classicReduction() const { return classicReduction_; }
    float fetReduction() const { return fet_.reduction; }
    float fetProgram() const { return fet_.program; }
    float fetMeter() const { return fetMeter_; }

private:
    float attackRate_ = 0.0f, releaseRate_ = 0.0f;
    float envelope_ = 0.0f;          // em, linear
    float classicReduction_ = 0.0f;  // grs, dB
    FetState fet_;                   // gr and P, dB
    float fetMeter_ = 0.0f;          // dB

    CompressorGains gains_;  // of the current sample
    CachedGain fetInGain_, fetOutGain_;
    CachedExp fetAttack_;
    CachedPow10 classicPow_, fetPow_;
};

}  // namespace tuvo
