// Five-second measurement of the raw input: level, crest factor and the share
// of power below 165 Hz and above 5.2 kHz become suggested values for the
// input, low cut, body, air, compression and de-ess macros.
#pragma once

#include "DspMath.hpp"
#include "Parameters.hpp"

#include <cstdint>

namespace tuvo {

class VocalAnalysis {
public:
    static constexpr uint32_t kMacros = kMacroCount;

    // Starts (or restarts) a measurement; the suggestions begin as `macros`
    // (the current raw values of macros 0..9).
    void start(const float macros[kMacros]);
    // Sample-rate preparation: stops a measurement, progress back to 0 (idle);
    // the suggestions stay.
    void stop();
    // Overwrites the suggestions (at construction with the macro defaults).
    void setSuggested(const float macros[kMacros]);

    bool running() const { return running_; }
    // 0 idle, 0.001 .. 1 measuring, 1 ready, -1 too little signal.
    float progress() const { return progress_; }
    float suggested(uint32_t k) const { return suggested_[k]; }

    // One sample of the measurement. dL, dR: raw input pair (before the input
    // trim); fs in Hz; cLow, cHigh: one-pole coefficients 1 - e^(-2 pi f / fs)
    // for the 165 Hz and 5.2 kHz splits.
    void analyseSample(float dL, float dR, float fs, float cLow, float cHigh);

private:
    void finish(float fs);

    bool running_ = false;
    uint32_t samplesSeen_ = 0;
    uint32_t voicedSamples_ = 0;
    float peak_ = 0.0f;
    double powerSum_ = 0.0, lowSum_ = 0.0, highSum_ = 0.0;
    OnePole low_[2];    // low band: one-pole low-pass at 165 Hz, left/right
    OnePole split_[2];  // one-pole low-pass at 5.2 kHz; high band = input - split
    float suggested_[kMacros] = {};
    float progress_ = 0.0f;
};

}  // namespace tuvo
