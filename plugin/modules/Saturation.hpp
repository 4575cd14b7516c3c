// Saturation: a 2.1 kHz tilt into one of three shapers ("Tube", "Tape",
// "Soft Clip") evaluated at the sample and at the half-sample point before it,
// then Output trim, blended by switch x mix.
#pragma once

#include "DynamicsLaws.hpp"

#include <cstdint>

namespace tuvo {

// Smoothed controls, and the raw mode.
struct SaturationControls {
    float drive = 0.0f;   // dB
    float tone = 0.0f;    // %, -100..100
    float output = 0.0f;  // dB
    float mix = 0.0f;     // %
    float on = 0.0f;      // 0..1
    int32_t mode = kSatTube;
};

class Saturation {
public:
    void reset();

    // Processes frames [0, count) of the pair in place, count <= kChunkFrames,
    // with the controls of each frame; toneLowpass is the 2.1 kHz one-pole step,
    // dcPole the pole of the "Tube" curve's DC blocker. The shaper's tanh is
    // taken for the block at once. A frame with a zero blend leaves its pair
    // and the memories alone.
    void process(float* left, float* right, const SaturationControls* c, uint32_t count, float toneLowpass,
                 float dcPole);

private:
    SaturatorChannel channel_[2];
    DcBlocker dc_[2];
    CachedGain driveGain_, outputGain_;
    SaturatorScratch scratch_;
    float blend_[kChunkFrames], outGain_[kChunkFrames];
};

}  // namespace tuvo
