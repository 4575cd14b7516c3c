// Main compressor: the "Classic" model (feed-forward on a smoothed envelope,
// threshold, ratio and makeup all following the Compression amount) and the
// "FET '76" model (instantaneous peak detector into a fixed threshold per
// ratio, program-dependent release, tanh colour), cross-faded by the smoothed
// model value.
#pragma once

#include "BlockConstants.hpp"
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

// One frame's inputs to the block form: the gated stereo peak, whether the
// frame is a control tick (rates refreshed from attack/release first), and the
// smoothed controls.
struct CompressorFrame {
    float dm = 0.0f;
    bool tick = false;
    float attackMs = 0.0f, releaseMs = 0.0f;  // read on ticks
    float compress = 0.0f, on = 0.0f;
    float model = 0.0f;  // FET gain formed where above 0
    FetControls fet;
    int32_t ratio = 0;  // stored fet_ratio index
};

// Gains of one frame, formed by process and used by colourArgument and finish;
// while the model weight is 0 the FET fields keep the last frame's values.
struct CompressorGains {
    float classic = 1.0f;
    float fetIn = 1.0f, fetOut = 1.0f, fet = 1.0f;
    const FetMode* mode = &fetMode(0);
};

class Compressor {
public:
    // Activation: envelope, reductions, program level and meter to 0; rates stay.
    void reset();

    // Frames [0, count <= kChunkFrames): on ticks the envelope/classic attack
    // and release rates from the detail controls (ms) first; the main envelope em
    // follows the gated stereo peak dm; the classic gain gC for the Compression
    // amount (%) and the smoothed switch; and, where the model weight is above 0,
    // the FET gain. Gives the gains of each frame and the envelope em after its
    // follow. The levels' logarithms and the gains' powers are taken for the
    // whole block.
    void process(const CompressorFrame* frames, uint32_t count, float fs, CompressorGains* gains, float* envelopes);

    // One channel of the de-essed signal through both models with a frame's gains
    // (m is the model weight), in two halves around the FET colour's tanh, so that
    // the tanh of many samples can be taken together: the argument (needed only
    // while m > 0), then the output from the tanh of that argument.
    static float colourArgument(float x, const CompressorGains& g) { return colourArgument(x, g.fet, g); }
    static float finish(float x, float m, float on, float fetMix, const CompressorGains& g, float colourTanh) {
        return finish(x, g.classic, g.fet, m, on, fetMix, g, colourTanh);
    }
    // The same on frames in lanes that share g's FET input and output gains and
    // mode, each with its own classic and FET gain.
    template <class T>
    static T colourArgument(T x, T fet, const CompressorGains& g) {
        return fetColourArgument(g.fetIn * x * fet, *g.mode);
    }
    template <class T>
    static T finish(T x, T classic, T fet, float m, float on, float fetMix, const CompressorGains& g, T colourTanh);

    float classicReduction() const { return classicReduction_; }
    float fetReduction() const { return fet_.reduction; }
    float fetMeter() const { return fetMeter_; }

private:
    // Control tick: envelope/classic attack and release rates from the detail controls (ms).
    void refresh(float attackMs, float releaseMs, float fs);
    // The envelope e after one follow toward dm (0 below the envelope floor).
    float followed(float e, float dm) const {
        float next = e;
        followStep(next, dm, attackRate_, releaseRate_);
        flushTinyRarely(next, kEnvelopeFloor);
        return next;
    }
    // The classic gain computer and smoothing for the level's log10; returns the exponent of 10 of gC.
    static float classicExponent(float& held, float levelLog10, float compress, float on, float attackRate,
                                 float releaseRate);

    float attackRate_ = 0.0f, releaseRate_ = 0.0f;
    Remembered<timeCoeff> attackStep_, releaseStep_;  // formed again only when their arguments change
    float envelope_ = 0.0f;                           // em, linear
    float classicReduction_ = 0.0f;                   // grs, dB
    FetState fet_;                                    // gr and P, dB
    // The FET states stood still for a frame with the model weight at 0 since
    // the last activation: when the model fades in again, its reduction starts
    // at the target for the level then, not from a stale value (which at a
    // hot FET Input would let the first milliseconds through unreduced).
    bool fetResting_ = false;
    float fetMeter_ = 0.0f;  // dB

    CompressorGains gains_;  // of the last frame
    CachedGain fetInGain_, fetOutGain_;
    CachedExp fetAttack_;
    // Block work space: per frame the classic and FET levels, then their
    // exponents, then gains; the classic rates of each frame.
    float classicLevel_[kChunkFrames], fetLevel_[kChunkFrames];
    float fetRelease_[kChunkFrames];  // the FET release coefficient's exponent, then the coefficient
    float attackRates_[kChunkFrames], releaseRates_[kChunkFrames];
};

template <class T>
inline T Compressor::finish(T x, T classic, T fet, float m, float on, float fetMix, const CompressorGains& g,
                            T colourTanh) {
    const T yc = classic * x;
    if (!(m > 0.0f))
        return yc;
    const T f = fetColourFinish(g.fetIn * x * fet, colourTanh, *g.mode) * g.fetOut;
    const T yf = x + (f - x) * on * 0.01f * fetMix;
    return yc + (yf - yc) * m;
}

}  // namespace tuvo
