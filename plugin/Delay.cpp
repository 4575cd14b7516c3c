#include "Delay.hpp"

#include <algorithm>
#include <emmintrin.h>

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

void Delay::process(ChannelState (&ch)[2], const float* const y[2], float* const echo[2], const float* timeMs,
                    const float* feedback, const bool* tick, const float* toneHz, uint32_t count, float fs,
                    const BlockConstants& k) {
    if (count == 1) {  // the per-frame form, without the lanes' set-up
        if (tick[0])
            refresh(toneHz[0], fs);
        const float pair[2] = {y[0][0], y[1][0]};
        float e[2];
        process(ch, pair, e, timeMs[0], feedback[0], k);
        echo[0][0] = e[0];
        echo[1][0] = e[1];
        return;
    }
    const uint32_t n = k.delayLength;
    float* const left = ch[0].delayLine.data();
    float* const right = ch[1].delayLine.data();
    // Lanes 0 and 1: left and right; 2 and 3 stay 0.
    __m128 low = _mm_setr_ps(ch[0].delayLowCut.y, ch[1].delayLowCut.y, 0.0f, 0.0f);
    __m128 tone = _mm_setr_ps(ch[0].delayTone.y, ch[1].delayTone.y, 0.0f, 0.0f);
    const __m128 lowCut = _mm_set1_ps(k.delayLowCut);
    for (uint32_t f = 0; f < count; ++f) {
        if (tick[f])
            refresh(toneHz[f], fs);
        const float d = timeMs[f] * k.samplesPerMs;
        const uint32_t i = std::min(static_cast<uint32_t>(d), n - 1);
        const float frac = d - static_cast<float>(i);
        const uint32_t r0 = wrapOnce(write_ + n - i, n);
        const uint32_t r1 = r0 == 0 ? n - 1 : r0 - 1;
        const __m128 v0 = _mm_setr_ps(left[r0], right[r0], 0.0f, 0.0f);
        const __m128 v1 = _mm_setr_ps(left[r1], right[r1], 0.0f, 0.0f);
        const __m128 tap = _mm_add_ps(v0, _mm_mul_ps(_mm_sub_ps(v1, v0), _mm_set1_ps(frac)));
        low = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(tap, low), lowCut));
        flushTinyRarely<0x3>(low);
        tone = _mm_add_ps(tone, _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(tap, low), tone), _mm_set1_ps(tone_)));
        flushTinyRarely<0x3>(tone);
        alignas(16) float e[4];
        _mm_store_ps(e, tone);
        echo[0][f] = e[0];
        echo[1][f] = e[1];
        const uint32_t old = write_;
        write_ = write_ + 1 == n ? 0 : write_ + 1;
        // feedback crossed 0.68 own / 0.32 other
        const __m128 other = _mm_shuffle_ps(tone, tone, _MM_SHUFFLE(3, 2, 0, 1));
        const __m128 fed = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.68f), tone), _mm_mul_ps(_mm_set1_ps(0.32f), other)),
                       _mm_set1_ps(feedback[f] * 0.01f)),
            _mm_setr_ps(y[0][f], y[1][f], 0.0f, 0.0f));
        alignas(16) float w[4];
        _mm_store_ps(w, fed);
        left[old] = w[0];
        right[old] = w[1];
    }
    alignas(16) float state[4];
    _mm_store_ps(state, low);
    ch[0].delayLowCut.y = state[0];
    ch[1].delayLowCut.y = state[1];
    _mm_store_ps(state, tone);
    ch[0].delayTone.y = state[0];
    ch[1].delayTone.y = state[1];
}

}  // namespace tuvo
