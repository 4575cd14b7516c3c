// Stereo echo: one line per channel with a fractional read, a 160 Hz low cut
// and a tone low-pass in the echo path, and feedback crossed 0.68 / 0.32
// between the channels. The lines are written whether or not the echo is heard.
#pragma once

#include "BlockConstants.hpp"
#include "DelayLine.hpp"

#include <cstdint>

namespace tuvo {

class Delay {
public:
    // Preparation: lines of floor(0.95 fs) + 4 samples, in double precision (allocates).
    void prepare(double fs);
    // Activation: lines, filter memories and write index to 0; the lengths stay.
    void reset();

    // For each of count frames: reads both taps D = timeMs ms back, filters them
    // into echo[], advances the write index and writes the pair plus feedback
    // (%) at the old index. The pairs y[c][n] in, echo[c][n] out (apart from y);
    // on frames with tick[n] set the tone low-pass is refreshed from toneHz[n]
    // first. The reads of the block come first, then the filters with the
    // channels side by side in vector lanes, then the writes.
    void process(const float* const y[2], float* const echo[2], const float* timeMs, const float* feedback,
                 const bool* tick, const float* toneHz, uint32_t count, float fs, const BlockConstants& k);

    uint32_t length() const { return line_[0].size(); }
    uint32_t writeIndex() const { return write_; }
    const DelayLine& line(int channel) const { return line_[channel]; }

private:
    // Control tick: tone low-pass step for delay_tone (Hz).
    void refresh(float toneHz, float fs);

    DelayLine line_[2];
    uint32_t write_ = 0;
    // Left and right memories of the low cut (160 Hz) and of the tone low-pass,
    // whose value is the echo.
    float lowCut_[2] = {}, tone_[2] = {};
    float toneStep_ = 0.0f;           // 1 - e^(-2 pi f / fs)
    Remembered<poleCoeff> tonePole_;  // formed again only when its arguments change
};

}  // namespace tuvo
