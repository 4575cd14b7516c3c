#include "Room.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

constexpr float kLeftTaps[4] = {0.019f, 0.032f, 0.049f, 0.071f};   // s
constexpr float kRightTaps[4] = {0.024f, 0.038f, 0.056f, 0.083f};  // s

// The weighted sum of a channel's four taps, and the value written back: the
// pair plus the feedback crossed 0.42 own / 0.58 other.
inline float tapSum(float t1, float t2, float t3, float t4) {
    return 0.37f * t1 + 0.29f * t2 - 0.23f * t3 + 0.19f * t4;
}
inline float fedBack(float own, float other, float feedback, float y) {
    return (0.42f * own + 0.58f * other) * feedback + y;
}

uint32_t tapLength(double fs, float seconds) {
    const uint32_t n = static_cast<uint32_t>(fs * static_cast<double>(seconds));
    return n == 0 ? 1 : n;
}

}  // namespace

void Room::tapLengths(double fs, uint32_t (&left)[4], uint32_t (&right)[4]) {
    for (int t = 0; t < 4; ++t) {
        left[t] = tapLength(fs, kLeftTaps[t]);
        right[t] = tapLength(fs, kRightTaps[t]);
    }
}

void Room::prepare(double fs) {
    for (DelayLine& line : line_)
        line.resize(static_cast<uint32_t>(std::floor(0.12 * fs)) + 2);
    tapLengths(fs, taps_[0], taps_[1]);
    reset();
}

void Room::reset() {
    for (DelayLine& line : line_)
        line.clear();
    for (OnePole& d : damp_)
        d.reset();
    write_ = 0;
}

void Room::read(float room[2], float damping) {
    for (int c = 0; c < 2; ++c) {
        const DelayLine& line = line_[c];
        const uint32_t* tap = taps_[c];
        const float sum = tapSum(line.tap(write_, tap[0]), line.tap(write_, tap[1]), line.tap(write_, tap[2]),
                                 line.tap(write_, tap[3]));
        room[c] = damp_[c].process(sum, damping);
    }
}

void Room::process(const float* const y[2], const float* feedback, float* const room[2], uint32_t count,
                   float damping) {
    const uint32_t length = this->length();
    // Frame by frame for a few frames (the runs would cost more than they save)
    // and at a very low rate.
    bool fits = count >= 8;
    if (fits)
        for (const auto& channelTaps : taps_)
            for (const uint32_t t : channelTaps)
                fits = fits && count <= t && count + t <= length;
    if (!fits) {
        for (uint32_t n = 0; n < count; ++n) {
            float r[2];
            read(r, damping);
            const float pair[2] = {y[0][n], y[1][n]};
            write(pair, r, feedback[n]);
            advance();
            room[0][n] = r[0];
            room[1][n] = r[1];
        }
        return;
    }
    // The weighted tap sums, over runs of frames where no tap position wraps.
    for (int c = 0; c < 2; ++c) {
        const float* line = line_[c].samples();
        const uint32_t* tap = taps_[c];
        float* sum = room[c];
        for (uint32_t n = 0; n < count;) {
            uint32_t pos[4], end = count;
            for (int t = 0; t < 4; ++t) {
                pos[t] = wrapOnce(write_ + n + length - tap[t], length);  // write_ + n < length + count
                end = std::min(end, n + (length - pos[t]));
            }
            const float* t1 = line + pos[0];
            const float* t2 = line + pos[1];
            const float* t3 = line + pos[2];
            const float* t4 = line + pos[3];
            float* out = sum + n;
            for (uint32_t i = 0; i < end - n; ++i)
                out[i] = tapSum(t1[i], t2[i], t3[i], t4[i]);
            n = end;
        }
    }
    // The damping, its memories in locals (the stores to room cannot then be taken to change them).
    OnePole damp[2] = {damp_[0], damp_[1]};
    for (uint32_t n = 0; n < count; ++n)
        for (int c = 0; c < 2; ++c)
            room[c][n] = damp[c].processWithRareFlush(room[c][n], damping);
    damp_[0] = damp[0];
    damp_[1] = damp[1];
    // The writes, in at most two runs.
    for (uint32_t n = 0; n < count;) {
        const uint32_t pos = wrapOnce(write_ + n, length);
        const uint32_t end = std::min(count, n + (length - pos));
        for (int c = 0; c < 2; ++c) {
            float* line = line_[c].samples() + pos;
            const float* own = room[c] + n;
            const float* other = room[1 - c] + n;
            const float* in = y[c] + n;
            const float* fb = feedback + n;
            for (uint32_t i = 0; i < end - n; ++i)
                line[i] = fedBack(own[i], other[i], fb[i], in[i]);
            line_[c].wrote(pos, end - n);
        }
        n = end;
    }
    write_ = wrapOnce(write_ + count, length);
}

void Room::write(const float y[2], const float room[2], float feedback) {
    for (int c = 0; c < 2; ++c)
        line_[c].write(write_, fedBack(room[c], room[1 - c], feedback, y[c]));
}

}  // namespace tuvo
