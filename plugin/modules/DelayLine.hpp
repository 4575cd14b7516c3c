// A circular line of samples for one channel: written at a position that moves
// one place a frame (kept by the owner, which may share it between lines), read
// a whole number of samples back (a fixed tap) or a fractional delay back with
// linear interpolation. A copy of the last sample sits in front of the first,
// so an interpolated read finds its two samples side by side wherever it falls.
#pragma once

#include "DspMath.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tuvo {

class DelayLine {
public:
    // Preparation: length samples of 0 (allocates).
    void resize(uint32_t length) {
        store_.assign(length + 1, 0.0f);
        length_ = length;
    }
    // Activation: contents to 0, the length stays.
    void clear() { std::fill(store_.begin(), store_.end(), 0.0f); }

    uint32_t size() const { return length_; }

    // Sample i (i < size()), with sample i - 1 just before it (the last one
    // before sample 0): runs of frames that do not wrap read and write here.
    const float* samples() const { return store_.data() + 1; }
    float* samples() { return store_.data() + 1; }
    // After samples [first, first + count) were written through samples().
    void wrote(uint32_t first, uint32_t count) {
        if (first + count == length_)
            store_[0] = store_[length_];
    }

    void write(uint32_t w, float v) {
        samples()[w] = v;
        wrote(w, 1);
    }
    // The sample `behind` places before position w (w < size(), 1 <= behind <= size()).
    float tap(uint32_t w, uint32_t behind) const { return samples()[wrapOnce(w + length_ - behind, length_)]; }
    // Sample r blended toward the one before it by frac (r < size()).
    float between(uint32_t r, float frac) const {
        const float* p = samples() + r;
        return p[0] + (p[-1] - p[0]) * frac;
    }
    // delay samples before position w, linearly interpolated (0 <= delay < size()).
    float read(uint32_t w, float delay) const {
        const uint32_t i = static_cast<uint32_t>(delay);  // floor: delay is positive
        return between(wrapOnce(w + length_ - i, length_), delay - static_cast<float>(i));
    }

    bool operator==(const DelayLine& other) const { return store_ == other.store_; }

private:
    std::vector<float> store_;  // the last sample, then samples 0 .. length - 1
    uint32_t length_ = 0;
};

}  // namespace tuvo
