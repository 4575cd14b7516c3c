#include "Delay.hpp"

#include <algorithm>

namespace tuvo {

void Delay::refresh(float toneHz, float fs) { tone_ = tonePole_(toneHz, fs); }

void Delay::process(ChannelState (&ch)[2], const float y[2], float echo[2], float timeMs, float feedback,
                    const BlockConstants& k) {
    const uint32_t n = k.delayLength;
    const float d = timeMs * k.samplesPerMs;
    const uint32_t i = std::min(static_cast<uint32_t>(d), n - 1);  // 900 ms always fits the 0.95 s line
    const float f = d - static_cast<float>(i);
    const uint32_t r0 = wrapOnce(write_ + n - i, n);
    const uint32_t r1 = r0 == 0 ? n - 1 : r0 - 1;
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& line = ch[c].delayLine;
        const float tap = line[r0] + (line[r1] - line[r0]) * f;
        const float low = ch[c].delayLowCut.process(tap, k.delayLowCut);
        echo[c] = ch[c].delayTone.process(tap - low, tone_);
    }
    const uint32_t old = write_;
    write_ = write_ + 1 == n ? 0 : write_ + 1;
    const float fb = feedback * 0.01f;
    for (int c = 0; c < 2; ++c)  // feedback crossed 0.68 own / 0.32 other
        ch[c].delayLine[old] = (0.68f * echo[c] + 0.32f * echo[1 - c]) * fb + y[c];
}

}  // namespace tuvo
