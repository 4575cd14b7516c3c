#include "Room.hpp"

#include <algorithm>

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

void Room::read(ChannelState (&ch)[2], float room[2], float damping) const {
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& line = ch[c].roomLine;
        const uint32_t n = static_cast<uint32_t>(line.size());
        const uint32_t* tap = ch[c].roomTaps;
        const float t1 = line[wrapOnce(write_ + n - tap[0], n)];
        const float t2 = line[wrapOnce(write_ + n - tap[1], n)];
        const float t3 = line[wrapOnce(write_ + n - tap[2], n)];
        const float t4 = line[wrapOnce(write_ + n - tap[3], n)];
        room[c] = ch[c].roomDamp.process(tapSum(t1, t2, t3, t4), damping);
    }
}

void Room::process(ChannelState (&ch)[2], const float* const y[2], const float* feedback, float* const room[2],
                   uint32_t count, float damping, uint32_t length) {
    // Frame by frame for a few frames (the runs would cost more than they save)
    // and at a very low rate.
    bool fits = count >= 8;
    if (fits)
        for (const ChannelState& c : ch)
            for (const uint32_t t : c.roomTaps) fits = fits && count <= t && count + t <= length;
    if (!fits) {
        for (uint32_t n = 0; n < count; ++n) {
            float r[2];
            read(ch, r, damping);
            const float pair[2] = {y[0][n], y[1][n]};
            write(ch, pair, r, feedback[n]);
            advance(length);
            room[0][n] = r[0];
            room[1][n] = r[1];
        }
        return;
    }
    // The weighted tap sums, over runs of frames where no tap position wraps.
    for (int c = 0; c < 2; ++c) {
        const float* line = ch[c].roomLine.data();
        const uint32_t* tap = ch[c].roomTaps;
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
            for (uint32_t i = 0; i < end - n; ++i) out[i] = tapSum(t1[i], t2[i], t3[i], t4[i]);
            n = end;
        }
    }
    // The damping, its memories in locals (the stores to room cannot then be taken to change them).
    OnePole damp[2] = {ch[0].roomDamp, ch[1].roomDamp};
    for (uint32_t n = 0; n < count; ++n)
        for (int c = 0; c < 2; ++c) room[c][n] = damp[c].processWithRareFlush(room[c][n], damping);
    ch[0].roomDamp = damp[0];
    ch[1].roomDamp = damp[1];
    // The writes, in at most two runs.
    for (uint32_t n = 0; n < count;) {
        const uint32_t pos = wrapOnce(write_ + n, length);
        const uint32_t end = std::min(count, n + (length - pos));
        for (int c = 0; c < 2; ++c) {
            float* line = ch[c].roomLine.data() + pos;
            const float* own = room[c] + n;
            const float* other = room[1 - c] + n;
            const float* in = y[c] + n;
            const float* fb = feedback + n;
            for (uint32_t i = 0; i < end - n; ++i) line[i] = fedBack(own[i], other[i], fb[i], in[i]);
        }
        n = end;
    }
    write_ = wrapOnce(write_ + count, length);
}

void Room::write(ChannelState (&ch)[2], const float y[2], const float room[2], float feedback) const {
    for (int c = 0; c < 2; ++c) ch[c].roomLine[write_] = fedBack(room[c], room[1 - c], feedback, y[c]);
}

}  // namespace tuvo
