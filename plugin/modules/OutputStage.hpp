// Output stage: wet sum (pair + echoes + reflections), makeup, global dry/wet
// mix against the raw input, output trim, and a sample-peak limiter with
// instant attack and 75 ms release.
#pragma once

#include "BlockConstants.hpp"

#include <limits>

namespace tuvo {

// Per-sample values of the output sum.
struct OutputMix {
    float makeup = 1.0f;       // linear, makeup x switch
    float mixAmount = 1.0f;    // 0.01 x mix
    float trim = 1.0f;         // 1 + (gout - 1) x switch
    float echoWeight = 0.0f;   // delay_mix x 0.01 x delay_on
    float spaceAmount = 0.0f;  // space x 0.01 x space_on
};

// The same values for the frames of a chunk, one array each, and the limiter's.
struct OutputFrames {
    float makeup[kChunkFrames], mixAmount[kChunkFrames], trim[kChunkFrames];
    float echoWeight[kChunkFrames], spaceAmount[kChunkFrames];
    float ceilingDb[kChunkFrames], limiterPercent[kChunkFrames], on[kChunkFrames];
};

class OutputStage {
public:
    // Activation: limiter gain 1.
    void reset() {
        limiterGain_ = 1.0f;
        restingRelease_ = std::numeric_limits<float>::quiet_NaN();
    }

    // Output sum of one sample: out = (d + mix (makeup wet - d)) trim.
    static void sum(const float y[2], const float echo[2], const float room[2], const float dry[2], const OutputMix& m,
                    float out[2]);

    // Limiter on the pair in place; ceilingDb and limiterPercent smoothed, on the output switch.
    void limit(float out[2], float ceilingDb, float limiterPercent, float on, const BlockConstants& k);

    // Both for count <= kChunkFrames frames: every frame's sum first (they do
    // not depend on each other), then the limiter frame by frame.
    void process(const float* const y[2], const float* const echo[2], const float* const room[2],
                 const float* const dry[2], const OutputFrames& f, float* const out[2], uint32_t count,
                 const BlockConstants& k);

    float limiterGain() const { return limiterGain_; }

private:
    float limiterGain_ = 1.0f;
    // The release step for which the gain rests (its release step gives the gain
    // itself: at 1, or just below where the step no longer moves it); NaN while
    // it does not.
    float restingRelease_ = std::numeric_limits<float>::quiet_NaN();
    CachedGain ceilingGain_;
};

}  // namespace tuvo
