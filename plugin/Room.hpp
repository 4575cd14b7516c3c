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

    // The three steps for count frames (read, write, advance for each): the
    // pairs y[c][n] in, the feedback factor of each frame, the damping memories
    // out in room[c][n]. Where no read of the frames can reach a position they
    // write (the shortest tap at least count, the longest at most the line
    // length less count), all taps are read first, then damped, then written
    // (from eight frames on).
    void process(ChannelState (&ch)[2], const float* const y[2], const float* feedback, float* const room[2],
                 uint32_t count, float damping, uint32_t length);

    uint32_t writeIndex() const { return write_; }

private:
    uint32_t write_ = 0;
};

}  // namespace tuvo
