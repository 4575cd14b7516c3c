// Room: a short line per channel read at four fixed taps, the weighted sum
// damped by a 2.9 kHz low-pass, fed back with a 0.42 / 0.58 cross mix. The
// reads, writes and index advance happen at separate points of the sample.
#pragma once

#include "ChannelState.hpp"

#include <cstdint>

namespace tuvo {

class Room {
public:
    // Tap lengths floor(fs T) for a sample rate, formed in double precision from the
    // single-precision tap times; a length of 0 becomes 1.
    static void tapLengths(double fs, uint32_t (&left)[4], uint32_t (&right)[4]);

    // Feedback factor 0.52 .. 0.99 for room_decay 0 .. 100 %.
    static float feedback(float decayPercent) { return 0.52f + 0.0047f * decayPercent; }

    // Activation: write index 0.
    void reset() { write_ = 0; }

    // Reads the taps and damps their weighted sum; the results are the channels'
    // damping memories, returned in room[].
    void read(ChannelState (&ch)[2], float room[2], float damping) const;

    // Writes the pair plus the crossed feedback at the write index.
    void write(ChannelState (&ch)[2], const float y[2], const float room[2], float feedback) const;

    // Advances the write index, wrapping at the line length.
    void advance(uint32_t length) { write_ = write_ + 1 == length ? 0 : write_ + 1; }

    uint32_t writeIndex() const { return write_; }

private:
    uint32_t write_ = 0;
};

}  // namespace tuvo
