#include "Room.hpp"

namespace tuvo {

namespace {

constexpr float kLeftTaps[4] = {0.019f, 0.032f, 0.049f, 0.071f};   // s
constexpr float kRightTaps[4] = {0.024f, 0.038f, 0.056f, 0.083f};  // s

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
        const float sum = 0.37f * t1 + 0.29f * t2 - 0.23f * t3 + 0.19f * t4;
        room[c] = ch[c].roomDamp.process(sum, damping);
    }
}

void Room::write(ChannelState (&ch)[2], const float y[2], const float room[2], float feedback) const {
    for (int c = 0; c < 2; ++c)  // feedback crossed 0.42 own / 0.58 other
        ch[c].roomLine[write_] = (0.42f * room[c] + 0.58f * room[1 - c]) * feedback + y[c];
}

}  // namespace tuvo
