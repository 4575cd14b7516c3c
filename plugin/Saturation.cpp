#include "Saturation.hpp"

namespace tuvo {

void Saturation::reset() {
    channel_[0] = SaturatorChannel{};
    channel_[1] = SaturatorChannel{};
}

void Saturation::process(float y[2], const SaturationControls& c, float toneLowpass) {
    const float a = c.on * 0.01f * c.mix;
    if (a <= 0.0f)
        return;
    const float gd = driveGain_(c.drive);
    const float go = outputGain_(c.output);
    const float tone = 0.006f * c.tone;  // +-0.6 tilt at +-100 %
    for (int i = 0; i < 2; ++i) {
        const float o = saturatorSample(channel_[i], y[i], toneLowpass, tone, gd, c.mode) * go;
        y[i] = y[i] + a * (o - y[i]);
    }
}

}  // namespace tuvo
