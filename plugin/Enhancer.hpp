// Three-band enhancer: complementary split, per-band compression with
// low-level lift, soft saturation per band, blended by the smoothed amount.
#pragma once

#include <cstdint>

namespace tuvo {

class Enhancer {
public:
    // Resets every state and recomputes crossover and timing coefficients from fs.
    void reset(float fs);
    // amount: smoothed 0..1; voice: raw enhance_voice 0..3. Processes the pair in place.
    void process(float& left, float& right, float amount, int32_t voice);

private:
    float lowL_ = 0, midL_ = 0, lowR_ = 0, midR_ = 0;
    float envelope_[3] = {};
    float gain_[3] = {1, 1, 1};
    float drive_[3] = {};
    float c1_ = 0, c2_ = 0;
    float attack_ = 0, release_ = 0;
    float glide_ = 0;
    uint32_t counter_ = 0;
    float target_[3] = {1, 1, 1};
};

}  // namespace tuvo
