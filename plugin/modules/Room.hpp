// Room: a short line per channel read at four fixed taps, the weighted sum
// damped by a 2.9 kHz low-pass, fed back with a 0.42 / 0.58 cross mix. The
// reads, writes and index advance happen at separate points of the sample.
#pragma once

#include "DelayLine.hpp"

#include <cstdint>

namespace tuvo {

class Room {
public:
    // Tap lengths floor(fs T) for a sample rate, formed in double precision from the
    // single-precision tap times; a length of 0 becomes 1.
    static void tapLengths(double fs, uint32_t (&left)[4], uint32_t (&right)[4]);

    // Feedback factor 0.52 .. 0.99 for room_decay 0 .. 100 %.
    static float feedback(float decayPercent) { return 0.52f + 0.0047f * decayPercent; }

    // Preparation: lines of floor(0.12 fs) + 2 samples, in double precision, and
    // the taps of the rate (allocates).
    void prepare(double fs);
    // Activation: lines, damping memories and write index to 0; lengths and taps stay.
    void reset();

    // Reads the taps and damps their weighted sum into room[].
    void read(float room[2], float damping);

    // Writes the pair plus the crossed feedback at the write index.
    void write(const float y[2], const float room[2], float feedback);

    // Advances the write index, wrapping at the line length.
    void advance() { write_ = write_ + 1 == length() ? 0 : write_ + 1; }

    // The three steps for count frames (read, write, advance for each): the
    // pairs y[c][n] in, the feedback factor of each frame, the damped tap sums
    // out in room[c][n]. Where no read of the frames can reach a position they
    // write (the shortest tap at least count, the longest at most the line
    // length less count), all taps are read first, then damped, then written
    // (from eight frames on).
    void process(const float* const y[2], const float* feedback, float* const room[2], uint32_t count, float damping);

    uint32_t length() const { return line_[0].size(); }
    uint32_t writeIndex() const { return write_; }
    const DelayLine& line(int channel) const { return line_[channel]; }
    // The four tap lengths of a channel, in samples.
    const uint32_t (&taps(int channel) const)[4] { return taps_[channel]; }

private:
    DelayLine line_[2];
    uint32_t taps_[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    OnePole damp_[2];  // damping low-pass (2.9 kHz)
    uint32_t write_ = 0;
};

}  // namespace tuvo
