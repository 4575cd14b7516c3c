// Width, doubler, chorus and plate reverb on the pair, a block of frames at a call.
#pragma once

#include "BlockConstants.hpp"
#include "DelayLine.hpp"
#include "Plate.hpp"

#include <cstdint>

namespace tuvo {

// Per-call arguments, formed by the frame from smoothed parameters.
struct StereoEffectsParams {
    float fs = 44100.0f;
    float doublerAmount = 0.0f;   // double_mix * 0.01 * doubler_on
    float doublerOffset = 23.0f;  // ms
    float chorusAmount = 0.0f;    // chorus_mix * 0.01 * chorus_on
    float chorusRate = 0.72f;     // Hz
    float chorusDepth = 5.0f;     // ms
    float plateAmount = 0.0f;     // plate_mix * 0.01 * plate_on
    float plateDecay = 0.66f;     // 0.66 + 0.00305 * plate_decay
    float plateDamping = 0.0f;    // 1 - exp(-2 pi plate_tone / fs), refreshed on control ticks
    float width = 1.0f;           // 1 + (0.01 * stereo_width - 1) * width_on
};

// Read positions (samples behind the write index) of the doubler's and the
// chorus's two taps on each channel for one frame: [channel][tap].
struct ModulatedTaps {
    float doubler[2][2];
    float chorus[2][2];
};

class StereoEffects {
public:
    // Sizes the modulation and plate lines for fs and zeroes every field (allocates).
    void prepare(float fs);
    // Zeroes contents, positions, phases and memories without resizing.
    void reset();
    // Two steps, so that the modulation of many frames is formed ahead: modulate
    // gives the tap positions of count <= kChunkFrames frames from the phases and
    // advances them, the sines of all of them taken in one pass; process then
    // runs those frames in place with those positions.
    void modulate(const StereoEffectsParams* p, ModulatedTaps* taps, uint32_t count);
    void process(float* left, float* right, const StereoEffectsParams* p, const ModulatedTaps* taps, uint32_t count);

private:
    void widen(float* pair, uint32_t w, const StereoEffectsParams& p) const;

    Plate plate_;
    DelayLine modLine_[2];  // the pair before width, for the width's, doubler's and chorus's reads
    uint32_t write_ = 0;
    float chorusPhase_ = 0.0f, doublerPhase_ = 0.0f;
    float doublerLow_[2] = {}, chorusLow_[2] = {};
    // Per frame, the arguments, then values, in the order of ModulatedTaps: the
    // doubler's main sine and cross cosine (left, then right), the chorus's two
    // sines (left, then right).
    float lfo_[8 * kChunkFrames];
};

}  // namespace tuvo
