#include "Saturation.hpp"

namespace tuvo {

void Saturation::reset() {
    channel_[0] = SaturatorChannel{};
    channel_[1] = SaturatorChannel{};
    dc_[0] = dc_[1] = DcBlocker{};
}

void Saturation::process(float* left, float* right, const SaturationControls* c, uint32_t count, float toneLowpass,
                         float dcPole) {
    float* const y[2] = {left, right};
    bool any = false, all = true;
    // The memories in locals, which the stores to the work arrays cannot be taken to change.
    SaturatorChannel channel[2] = {channel_[0], channel_[1]};
    for (uint32_t n = 0; n < count; ++n) {
        blend_[n] = c[n].on * 0.01f * c[n].mix;
        if (blend_[n] <= 0.0f) {  // memories left alone; the frame's points stay finite and unused
            scratch_.u[0][n] = scratch_.u[1][n] = scratch_.h[0][n] = scratch_.h[1][n] = scratch_.drive[n] = 0.0f;
            all = false;
            continue;
        }
        any = true;
        scratch_.drive[n] = driveGain_(c[n].drive);
        outGain_[n] = outputGain_(c[n].output);
        const float tone = 0.006f * c[n].tone;
        for (int ch = 0; ch < 2; ++ch)
            saturatorPoints(channel[ch], y[ch][n], toneLowpass, tone, scratch_.u[ch][n], scratch_.h[ch][n]);
    }
    channel_[0] = channel[0];
    channel_[1] = channel[1];
    if (!any)
        return;
    const int32_t mode = c[0].mode;  // the raw mode holds for the block
    scratch_.shape(mode, count);
    if (mode == kSatTube)
        scratch_.blockDc(dc_, dcPole, count, blend_);
    // o the shaped frames after the output trim, blended into the input.
    const auto blend = [&](auto lanes, uint32_t n) {
        using T = decltype(lanes);
        for (int ch = 0; ch < 2; ++ch) {
            const T o = scratch_.finish<T>(mode, ch, n, count) * loadLanes<T>(outGain_ + n);
            const T x = loadLanes<T>(y[ch] + n);
            storeLanes(y[ch] + n, x + loadLanes<T>(blend_ + n) * (o - x));
        }
    };
    if (all) {  // every frame blends: four at a time
        forFrames(count, blend);
        return;
    }
    for (uint32_t n = 0; n < count; ++n)
        if (blend_[n] > 0.0f)
            blend(0.0f, n);
}

}  // namespace tuvo
