#include "VocalAnalysis.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

enum Macro : uint32_t { kMacroInput = 0, kMacroCleanup, kMacroBody, kMacroAir, kMacroCompress, kMacroDeEss };

// Samples whose mean power (dL^2 + dR^2)/2 exceeds this (about -45 dB) count as voiced.
constexpr float kVoicedPower = 3.2e-5f;
// Progress is published every 256 samples.
constexpr uint32_t kProgressStep = 256;

inline float clampTo(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

}  // namespace

void VocalAnalysis::start(const float macros[kMacros]) {
    running_ = true;
    progress_ = 0.001f;
    samplesSeen_ = 0;
    voicedSamples_ = 0;
    peak_ = 0.0f;
    powerSum_ = lowSum_ = highSum_ = 0.0;
    for (int c = 0; c < 2; ++c) {
        low_[c].reset();
        split_[c].reset();
    }
    setSuggested(macros);
}

void VocalAnalysis::stop() {
    running_ = false;
    progress_ = 0.0f;
}

void VocalAnalysis::setSuggested(const float macros[kMacros]) { std::copy(macros, macros + kMacros, suggested_); }

void VocalAnalysis::analyseSample(float dL, float dR, float fs, float cLow, float cHigh) {
    if (!running_)
        return;

    const float d[2] = {dL, dR};
    float low[2], high[2];
    for (int c = 0; c < 2; ++c) {
        low[c] = low_[c].process(d[c], cLow);
        high[c] = d[c] - split_[c].process(d[c], cHigh);
    }

    const float p = (dL * dL + dR * dR) * 0.5f;
    if (p > kVoicedPower) {
        voicedSamples_ += 1;
        powerSum_ += p;
        lowSum_ += 0.5f * (low[0] * low[0] + low[1] * low[1]);
        highSum_ += 0.5f * (high[0] * high[0] + high[1] * high[1]);
        peak_ = std::max(peak_, std::max(std::fabs(dL), std::fabs(dR)));
    }

    samplesSeen_ += 1;
    const uint32_t limit = static_cast<uint32_t>(std::floor(5.0f * fs));  // five seconds
    if (samplesSeen_ < limit) {
        if (samplesSeen_ % kProgressStep == 0)
            progress_ = std::max(static_cast<float>(samplesSeen_) / static_cast<float>(limit), 0.001f);
    } else {
        finish(fs);
    }
}

void VocalAnalysis::finish(float fs) {
    running_ = false;
    // At least 0.4 s above the gate, otherwise report failure and keep the suggestions.
    if (static_cast<float>(voicedSamples_) < 0.4f * fs) {
        progress_ = -1.0f;
        return;
    }

    // The logarithm of the average power in double, from the double sums;
    // everything after it in single precision, the ratios of the sums included.
    const float level = 10.0f * static_cast<float>(std::log10(powerSum_ / static_cast<double>(voicedSamples_)));
    const float pk = 20.0f * std::log10(peak_);  // dBFS
    const float lowRatio = static_cast<float>(lowSum_) / static_cast<float>(powerSum_);
    const float highRatio = static_cast<float>(highSum_) / static_cast<float>(powerSum_);
    const float crest = pk - level;

    // Peaks to -3 dBFS or average to -18 dB, whichever needs less gain.
    suggested_[kMacroInput] = clampTo(std::min(-3.0f - pk, -18.0f - level), -9.0f, 9.0f);
    suggested_[kMacroCleanup] = clampTo(64.0f + 44.0f * lowRatio, 65.0f, 108.0f);
    suggested_[kMacroBody] = clampTo(1.3f - 3.9f * lowRatio, -2.4f, 1.4f);
    suggested_[kMacroAir] = clampTo(2.4f - 12.0f * highRatio, -1.5f, 2.0f);
    suggested_[kMacroCompress] = clampTo(22.0f + 2.2f * crest, 24.0f, 62.0f);
    suggested_[kMacroDeEss] = clampTo(12.0f + 180.0f * highRatio, 12.0f, 68.0f);
    // drive, space, mix and output keep the values copied at the start.
    progress_ = 1.0f;
}

}  // namespace tuvo
