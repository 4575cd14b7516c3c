// Three-band enhancer: complementary split, per-band compression with
// low-level lift, soft saturation per band, blended by the smoothed amount.
#pragma once

#include "BlockConstants.hpp"
#include "DspMath.hpp"
#include "Lanes.hpp"

#include <cstdint>

namespace tuvo {

// Complementary three-band split: two one-pole low-passes in series (low
// below c1's corner, mid up to c2's corner, high the remainder), so low + mid +
// high rebuilds the input. Of one channel (float) or of channels in lanes.
template <class T>
struct BandSplitOf {
    T low{}, mid{};
    void process(T x, float c1, float c2, T bands[3]) {
        onePoleStep(low, x, c1);
        flushTinyRarely<0x3>(low);  // of lanes, left and right
        const T rest = x - low;
        onePoleStep(mid, rest, c2);
        flushTinyRarely<0x3>(mid);
        bands[0] = low;
        bands[1] = mid;
        bands[2] = rest - mid;
    }
};
using BandSplit = BandSplitOf<float>;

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
    // The same for count <= kChunkFrames frames, amount[n] being frame n's amount:
    // the band states advance frame by frame (step), the saturation of every
    // band of every frame with a positive amount is taken in one pass, then
    // the frames are mixed (mix).
    void process(float* left, float* right, const float* amount, uint32_t count, int32_t voice);

private:
    // The split of left and right in lanes 0 and 1; the envelopes, gains,
    // drives and targets of the bands low, mid and high in lanes 0 to 2.
    struct State {
        BandSplitOf<Lanes4> split;
        Lanes4 envelope, gain, drive, target;
        uint32_t counter;
    };
    struct Rates {
        float c1, c2;  // crossovers
        float attack, release, glide;
    };
    static void step(State& s, const Rates& r, float left, float right, const EnhancerVoice& v, Lanes4 bands[2]);

    State state_{};
    Rates rates_{};
    // Per frame with a positive amount: its index; by band and channel (row
    // 3 ch + band), the band values, their saturation arguments, then tanh of
    // them; by band, the drives.
    uint32_t frame_[kChunkFrames];
    float value_[6][kChunkFrames], shaped_[6][kChunkFrames], drive3_[3][kChunkFrames];
};

}  // namespace tuvo
