/*
 * Keeps the parameter values, smooths them per sample and applies input gain, makeup, dry/wet mix
 * and output trim to a stereo pair. Setters store conformed values in atomics; run glides its
 * smoothed copies in Impl towards them and updates the peak meters, which getParameterValue
 * converts to dB. prepare sets the sample rate and ends in activate, which clears the running
 * state. The constructor calls prepare, so an engine can run as soon as it exists.
 */
#include "Engine.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tuvo {

// Processing state. Every member is sized or reset in prepare()/activate();
// run() only does arithmetic on it.
struct Engine::Impl {
    float fs = 44100.0f;

    // Smoothed copies, indexed like the raw parameters (only the smoothed groups are used).
    float sm[kParameterCount] = {};
    float enhanceAmount = 0.0f;

    uint32_t tickCounter = 0;
    // The value of requestCounter_ that run last answered; a difference means a request is
    // pending.
    uint32_t servedRequests = 0;

    // Linear peaks, converted to dB only when they are read.
    float peakL = 0.0f, peakR = 0.0f;
    // Linear, 1 meaning no reduction; 0.5 would read as about 6 dB.
    float limiterGain = 1.0f;
    float classicReduction = 0.0f, fetMeter = 0.0f, optoMeter = 0.0f;
    float spectrum[kSpectrumBands];
    float suggested[10] = {};
    float progress = 0.0f;

    Impl() { std::fill(std::begin(spectrum), std::end(spectrum), -90.0f); }
};

namespace {

// One-pole parameter glide with a per-group snap rule.
inline void glide(float& s, float t, float c16) { s += c16 * (t - s); }

// The exponential step only creeps towards its target; the snap makes the value land on it
// exactly, so a switch at 0.99995 heading for 1 becomes 1 with a snap of 0.0001.
inline void glideSnap(float& s, float t, float c16, float snap) {
    if (std::fabs(t - s) < snap)
        s = t;
    else
        s += c16 * (t - s);
}

// Detail controls snap relative to the target's size.
inline void glideRelative(float& s, float t, float c16) {
    // A target of 2000 snaps from within 0.3. The lower bound of 1 keeps the window at 0.00015 for
    // small targets, so a target of 0 can still be reached.
    if (std::fabs(t - s) <= 0.00015f * std::max(std::fabs(t), 1.0f))
        s = t;
    else
        s += c16 * (t - s);
}

inline float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace

Engine::Engine(double sampleRate) : d_(new Impl) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        raw_[i].store(isOutputParameter(i) || i == kAnalyzeVocal ? 0.0f : parameterInfo(i).def,
                      std::memory_order_relaxed);
    raw_[kEnhanceAmount].store(0.0f, std::memory_order_relaxed);
    enhanceVoice_.store(0, std::memory_order_relaxed);
    // Needs the raw values stored above, as does prepare, whose activate copies them into the
    // smoothed set.
    for (uint32_t k = 0; k < 10; ++k)
        d_->suggested[k] = raw(k);
    prepare(sampleRate);
}

Engine::~Engine() { delete d_; }

void Engine::setParameterValue(uint32_t index, float value) {
    if (index >= kParameterCount || !std::isfinite(value))
        return;  // a non-finite value from a host keeps the stored one
    if (index == kAnalyzeVocal) {
        // The trigger is counted rather than stored, so it reads back as 0 and needs no release
        // before the next one.
        if (value > 0.5f)
            requestCounter_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (isOutputParameter(index))
        return;
    if (index == kEnhanceVoice) {
        const float v = conformValue(index, value);
        // getParameterValue reads the voice from this integer copy, so both stores must stay
        // together.
        enhanceVoice_.store(static_cast<int32_t>(v), std::memory_order_relaxed);
        raw_[index].store(v, std::memory_order_relaxed);
        return;
    }
    raw_[index].store(conformValue(index, value), std::memory_order_relaxed);
}

float Engine::getParameterValue(uint32_t index) const {
    if (index >= kParameterCount)
        return 0.0f;
    const Impl& s = *d_;
    switch (index) {
    case kAnalyzeVocal:
        return 0.0f;
    case kLeftPeak:
    case kRightPeak: {
        const float p = index == kLeftPeak ? s.peakL : s.peakR;
        // The floor of 0.001 is -60 dB and keeps the logarithm away from 0; a peak of 0.5 reads
        // about -6 dB.
        return std::clamp(20.0f * std::log10(std::max(p, 0.001f)), -60.0f, 6.0f);
    }
    case kAnalysisProgress:
        return s.progress;
    case kCompressorReduction: {
        const float m = s.sm[kCompModel];
        return (1.0f - m) * s.classicReduction + m * s.fetMeter;
    }
    case kLimiterReduction:
        return std::clamp(-20.0f * std::log10(s.limiterGain), 0.0f, 30.0f);
    case kOptoReduction:
        return s.optoMeter;
    case kEnhanceVoice:
        return static_cast<float>(enhanceVoice_.load(std::memory_order_relaxed));
    default:
        break;
    }
    if (index >= kSuggestedFirst && index < kSuggestedFirst + 10)
        return s.suggested[index - kSuggestedFirst];
    if (index >= kSpectrumFirst && index < kSpectrumFirst + kSpectrumBands)
        return s.spectrum[index - kSpectrumFirst];
    return raw(index);
}

void Engine::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    d_->fs = static_cast<float>(sampleRate);
    // Cleared here and not in activate, so activating again at the same rate leaves the progress
    // as it was.
    d_->progress = 0.0f;
    activate();
}

void Engine::activate() {
    Impl& s = *d_;
    // The smoothed values start on their targets, so the first block after activation does not
    // glide in from old settings. servedRequests is left alone, which keeps a pending request for
    // the next run.
    for (uint32_t i = 0; i < kParameterCount; ++i)
        s.sm[i] = raw(i);
    s.enhanceAmount = raw(kEnhanceAmount) * 0.01f;
    s.tickCounter = 0;
    s.peakL = s.peakR = 0.0f;
    s.limiterGain = 1.0f;
    std::fill(std::begin(s.spectrum), std::end(s.spectrum), -90.0f);
}

void Engine::run(const float* const* inputs, float* const* outputs, uint32_t frames) {
    Impl& s = *d_;

    // Preamble: serve a pending analysis request, even for an empty block.
    const uint32_t requests = requestCounter_.load(std::memory_order_relaxed);
    // Testing for inequality merges several triggers between two blocks into one and still works
    // when the counter wraps.
    if (requests != s.servedRequests) {
        s.servedRequests = requests;
        s.progress = 0.001f;
        for (uint32_t k = 0; k < 10; ++k)
            s.suggested[k] = raw(k);
    }
    const float fs = static_cast<float>(sampleRate_);
    s.fs = fs;
    // One-pole step for a 16 ms time constant, about 0.0014 at 44.1 kHz.
    const float c16 = 1.0f - std::exp(-1.0f / (0.016f * fs));
    // A peak of 1 falls to about 0.37 after 0.23 s of silence.
    const float peakDecay = std::exp(-1.0f / (0.23f * fs));
    if (frames == 0)
        return;

    // Targets are read again on each frame, so a value set during a block takes effect within it.
    for (uint32_t n = 0; n < frames; ++n) {
        // 1. smoothing of macros, detail controls, module controls and switches
        for (uint32_t i = kInput; i <= kOutput; ++i)
            glide(s.sm[i], raw(i), c16);
        for (uint32_t i = kLowMidFreq; i <= kLimiter; ++i)
            glideRelative(s.sm[i], raw(i), c16);
        for (uint32_t i = kGateThreshold; i <= kPlateTone; ++i)
            glideSnap(s.sm[i], raw(i), c16, 0.001f);
        for (uint32_t i = kInputOn; i <= kPlateOn; ++i)
            glideSnap(s.sm[i], raw(i), c16, 0.0001f);

        // 2. control tick
        const bool tick = (s.tickCounter++ & 15u) == 0;
        (void)tick;

        // 3. input and output trims
        const float gin = dbToGain(s.sm[kInput] * s.sm[kInputOn]);
        // Left unswitched here, because the switch blends this gain linearly in trim below.
        const float gout = dbToGain(s.sm[kOutput]);

        // 4. dry pair
        const float dL = inputs[0][n];
        // Both inputs of a frame are read before its outputs are written, so a host may pass the
        // same buffers for both.
        const float dR = inputs[1][n];

        const float yL = gin * dL;
        const float yR = gin * dR;

        // 21. output sum, mix, makeup, output trim
        const float outputOn = s.sm[kOutputOn];
        // The switch scales the decibels, as for the input gain: 6 dB at a half-way switch gives 3
        // dB, and off gives a gain of 1.
        const float makeup = dbToGain(s.sm[kMakeup] * outputOn);
        const float mixAmount = 0.01f * s.sm[kMix];
        // With gout at 2 and the switch half way, trim is 1.5.
        const float trim = 1.0f + (gout - 1.0f) * outputOn;
        // The dry side is the input before its gain. With dL 0.1, yL 0.2, makeup 1 and a 50 % mix
        // the sum is 0.15; trim then scales dry and wet alike.
        const float outL = (dL + mixAmount * (makeup * yL - dL)) * trim;
        const float outR = (dR + mixAmount * (makeup * yR - dR)) * trim;

        // 22. write outputs and meters
        outputs[0][n] = outL;
        outputs[1][n] = outR;
        // The meter jumps up to a louder sample at once and otherwise decays.
        s.peakL = std::max(std::fabs(outL), s.peakL * peakDecay);
        s.peakR = std::max(std::fabs(outR), s.peakR * peakDecay);
    }
}

}  // namespace tuvo
