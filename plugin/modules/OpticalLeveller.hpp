// Optical leveller: slow, program-dependent levelling with a fast and a slow
// reduction stage ("Compress" 0.68 or "Limit" 0.93 of the excess), then Gain,
// blended by switch x mix.
#pragma once

#include "BlockConstants.hpp"
#include "DynamicsLaws.hpp"

namespace tuvo {

// Smoothed controls, and the raw mode.
struct OpticalControls {
    float peak = 0.0f;  // Peak Reduction, %
    float gain = 0.0f;  // dB
    float mix = 0.0f;   // %
    float on = 0.0f;    // 0..1
    float mode = 0.0f;  // raw opto_mode: above 0.5 is "Limit"
};

class OpticalLeveller {
public:
    void reset();

    // Processes frames [0, count <= kChunkFrames) of the pair in place, the
    // envelopes' logarithms and the reductions' powers taken for the whole block.
    // A frame with a zero blend leaves its pair and the states alone.
    void process(float* left, float* right, const OpticalControls* c, uint32_t count, const OpticalRates& rates);

    // Last reduction times the blend amount, dB.
    float meter() const { return meter_; }
    const OpticalState& state() const { return state_; }

private:
    OpticalState state_;
    float meter_ = 0.0f;
    CachedGain gain_;
    // Block work space: each frame's blend (switch x mix) and level, then
    // the level's exponent, then its power.
    float blend_[kChunkFrames], level_[kChunkFrames];
};

}  // namespace tuvo
