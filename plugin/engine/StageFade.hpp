// A stage's change of configuration (a mode, a ratio, a stack slot's effect)
// without a click: the stage as it was runs beside the stage as it is for
// 16 ms, the switches' time constant, and the pair crosses from the old run's
// frames to the new ones on a raised cosine. Only a fade runs the stage twice;
// the copy is a member, so starting one allocates nothing.
#pragma once

#include "BlockConstants.hpp"
#include "DspMath.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tuvo {

template <class Stage>
struct StageFade {
    Stage before;  // the stage as it was, running on from its state at the change
    uint32_t done = 0, length = 0;
    float pair[2][kChunkFrames];  // the chunk's frames from `before`

    bool active() const { return done < length; }
    void stop() { done = length = 0; }
    // The stage as it is now becomes the one that fades out.
    void start(const Stage& now, float fs) {
        before = now;
        done = 0;
        length = std::max(1u, static_cast<uint32_t>(0.016f * fs));
    }
    // The chunk's pair, before either run changes it.
    void take(const float* left, const float* right, uint32_t count) {
        std::copy(left, left + count, pair[0]);
        std::copy(right, right + count, pair[1]);
    }
    // After `before` ran on `pair` and the stage on the chunk's pair: the pair
    // crosses from the old frames to the new, w = (1 - cos(pi k / length)) / 2
    // at the fade's k-th frame; frames after the fade keep the new ones.
    void cross(float* left, float* right, uint32_t count) {
        float* const y[2] = {left, right};
        for (uint32_t n = 0; n < count && active(); ++n) {
            const float w = step();
            for (int c = 0; c < 2; ++c)
                y[c][n] = pair[c][n] + w * (y[c][n] - pair[c][n]);
        }
    }
    // The weight of the new frames at the fade's next frame (while active).
    float step() {
        ++done;
        return 0.5f - 0.5f * std::cos(kPi * static_cast<float>(done) / static_cast<float>(length));
    }
};

}  // namespace tuvo
