#include "Saturation.hpp"

namespace tuvo {

void Saturation::reset() {
    channel_[0] = SaturatorChannel{};
    channel_[1] = SaturatorChannel{};
}

void Saturation::process(float* left, float* right, const SaturationControls* c, uint32_t count,
                         float toneLowpass) {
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
    uint32_t n = 0;
    if (all) {  // every frame blends: four at a time
        for (; n + 4 <= count; n += 4)
            for (int ch = 0; ch < 2; ++ch) {
                const __m128 o = _mm_mul_ps(scratch_.finish4(mode, ch, n, count), _mm_loadu_ps(outGain_ + n));
                const __m128 x = _mm_loadu_ps(y[ch] + n);
                _mm_storeu_ps(y[ch] + n, _mm_add_ps(x, _mm_mul_ps(_mm_loadu_ps(blend_ + n), _mm_sub_ps(o, x))));
            }
    }
    for (; n < count; ++n) {
        if (blend_[n] <= 0.0f)
            continue;
        for (int ch = 0; ch < 2; ++ch) {
            const float o = scratch_.finish(mode, ch, n, count) * outGain_[n];
            y[ch][n] = y[ch][n] + blend_[n] * (o - y[ch][n]);
        }
    }
}

}  // namespace tuvo
