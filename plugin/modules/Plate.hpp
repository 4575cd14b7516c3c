// Plate reverb on the pair: four damped lines fed back through an orthogonal
// matrix, fed from the pair after width, doubler and chorus.
#pragma once

#include "DelayLine.hpp"

#include <cstdint>

namespace tuvo {

struct StereoEffectsParams;

class Plate {
public:
    // Sizes the lines for fs and zeroes everything (allocates).
    void prepare(float fs);
    // Zeroes contents, positions and memories without resizing.
    void reset();
    // Frames [0, count) of the pair in place: each frame feeds the plate and
    // gets its wet sum added (plateAmount, plateDecay, plateDamping and fs of p).
    void process(float* left, float* right, const StereoEffectsParams* p, uint32_t count);

private:
    struct Line {
        DelayLine line;  // read and written at pos: the whole length back
        uint32_t pos = 0;
        float damp = 0.0f;  // damping low-pass memory
    };
    Line lines_[4];
    float in_[2] = {};  // the input low-pass, left and right
};

}  // namespace tuvo
