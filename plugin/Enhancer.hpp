// Three-band enhancer: complementary split, per-band compression with
// low-level lift, soft saturation per band, blended by the smoothed amount.
#pragma once

#include "BlockConstants.hpp"

#include <cstdint>

namespace tuvo {

// Complementary three-band split of one channel: two one-pole low-passes in
// series (low below c1's corner, mid up to c2's corner, high the remainder),
// so low + mid + high rebuilds the input.
struct BandSplit {
    float low = 0.0f, mid = 0.0f;
    void process(float x, float c1, float c2, float bands[3]);
};

// Per voice, per band (low, mid, high): linear threshold, ratio, make-up gain
// and saturation amount.
struct EnhancerVoice {
    float threshold[3];
    float ratio[3];
    float gain[3];
    float drive[3];
    float lift;  // low-level lift, fraction of the band's gain added below the threshold
};

// The table of enhance_voice 0..3 (Focus, Warm, Lift, Dense); other values clamp.
const EnhancerVoice& enhancerVoice(int32_t voice);

// Target gain of one band: soft-knee compression in doublings above the
// threshold, times up to `lift` extra for bands between 0.003 and the threshold.
float enhancerBandTarget(float envelope, float threshold, float ratio, float gain, float lift);

class Enhancer {
public:
    // Resets every state and recomputes crossover and timing coefficients from fs.
    void reset(float fs);
    // amount: smoothed 0..1; voice: raw enhance_voice 0..3. Processes the pair in place.
    void process(float& left, float& right, float amount, int32_t voice) { process(&left, &right, &amount, 1, voice); }
    // The same for count <= kChunkFrames frames, amount[n] being frame n's amount. The
    // band states run frame by frame; the saturation of every band of every frame is
    // then taken in one pass.
    void process(float* left, float* right, const float* amount, uint32_t count, int32_t voice);

private:
    BandSplit split_[2];  // left, right
    float envelope_[3] = {};
    float gain_[3] = {1, 1, 1};
    float drive_[3] = {};
    float c1_ = 0, c2_ = 0;
    float attack_ = 0, release_ = 0;
    float glide_ = 0;
    uint32_t counter_ = 0;
    float target_[3] = {1, 1, 1};
    // Per frame with a positive amount: its index; by band and channel (row
    // 3 ch + band), the band values, their saturation arguments, then tanh of
    // them; by band, the drives.
    uint32_t frame_[kChunkFrames];
    float value_[6][kChunkFrames], shaped_[6][kChunkFrames], drive3_[3][kChunkFrames];
};

}  // namespace tuvo
