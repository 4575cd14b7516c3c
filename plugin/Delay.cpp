#include "Delay.hpp"

#include <algorithm>
#include <emmintrin.h>

namespace tuvo {

void Delay::refresh(float toneHz, float fs) { tone_ = tonePole_(toneHz, fs); }

void Delay::process(ChannelState (&ch)[2], const float* const y[2], float* const echo[2], const float* timeMs,
                    const float* feedback, const bool* tick, const float* toneHz, uint32_t count, float fs,
                    const BlockConstants& k) {
    const uint32_t n = k.delayLength;
    float* const line[2] = {ch[0].delayLine.data(), ch[1].delayLine.data()};
    // 1. The taps, into echo[]. Every read lies at least count frames back, so
    //    it finds no sample that this block writes before it in frame order (a
    //    single frame reads before it writes, wherever it reads).
    bool fits = true;
    if (allSame(timeMs, count)) {
        const float d = timeMs[0] * k.samplesPerMs;
        const uint32_t i = std::min(static_cast<uint32_t>(d), n - 1);
        const float frac = d - static_cast<float>(i);
        fits = i >= count || count == 1;
        // runs in which r0 = r1 + 1 rises without a wrap
        for (uint32_t f = 0; fits && f < count;) {
            const uint32_t r0 = wrapOnce(wrapOnce(write_ + f, n) + n - i, n);
            if (r0 == 0) {
                for (int c = 0; c < 2; ++c) echo[c][f] = line[c][0] + (line[c][n - 1] - line[c][0]) * frac;
                ++f;
                continue;
            }
            const uint32_t run = std::min(count - f, n - r0);
            for (int c = 0; c < 2; ++c) {
                const float* v0 = line[c] + r0;
                const float* v1 = v0 - 1;
                float* out = echo[c] + f;
                for (uint32_t j = 0; j < run; ++j) out[j] = v0[j] + (v1[j] - v0[j]) * frac;
            }
            f += run;
        }
    } else {
        for (uint32_t f = 0; f < count; ++f) {
            const float d = timeMs[f] * k.samplesPerMs;
            const uint32_t i = std::min(static_cast<uint32_t>(d), n - 1);
            const float frac = d - static_cast<float>(i);
            fits = fits && i >= count;
            const uint32_t r0 = wrapOnce(wrapOnce(write_ + f, n) + n - i, n);
            const uint32_t r1 = r0 == 0 ? n - 1 : r0 - 1;
            for (int c = 0; c < 2; ++c) echo[c][f] = line[c][r0] + (line[c][r1] - line[c][r0]) * frac;
        }
    }
    if (!fits) {  // a read could meet this block's writes (a very low rate): one frame at a time
        for (uint32_t f = 0; f < count; ++f) {
            const float* const frameIn[2] = {y[0] + f, y[1] + f};
            float* const frameEcho[2] = {echo[0] + f, echo[1] + f};
            process(ch, frameIn, frameEcho, timeMs + f, feedback + f, tick + f, toneHz + f, 1, fs, k);
        }
        return;
    }
    // 2. The low cut and the tone low-pass, left and right in lanes 0 and 1 (2
    //    and 3 stay 0).
    __m128 low = _mm_setr_ps(ch[0].delayLowCut.y, ch[1].delayLowCut.y, 0.0f, 0.0f);
    __m128 tone = _mm_setr_ps(ch[0].delayTone.y, ch[1].delayTone.y, 0.0f, 0.0f);
    const __m128 lowCut = _mm_set1_ps(k.delayLowCut);
    __m128 toneStep = _mm_set1_ps(tone_);
    for (uint32_t f = 0; f < count; ++f) {
        if (tick[f]) {
            refresh(toneHz[f], fs);
            toneStep = _mm_set1_ps(tone_);
        }
        const __m128 tap = _mm_unpacklo_ps(_mm_load_ss(echo[0] + f), _mm_load_ss(echo[1] + f));
        low = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(tap, low), lowCut));
        flushTinyRarely<0x3>(low);
        tone = _mm_add_ps(tone, _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(tap, low), tone), toneStep));
        flushTinyRarely<0x3>(tone);
        _mm_store_ss(echo[0] + f, tone);
        _mm_store_ss(echo[1] + f, _mm_shuffle_ps(tone, tone, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    // 3. The writes, the feedback crossed 0.68 own / 0.32 other, in at most two runs.
    for (uint32_t f = 0; f < count;) {
        const uint32_t pos = wrapOnce(write_ + f, n);
        const uint32_t run = std::min(count - f, n - pos);
        for (int c = 0; c < 2; ++c) {
            float* out = line[c] + pos;
            const float* own = echo[c] + f;
            const float* other = echo[1 - c] + f;
            const float* in = y[c] + f;
            const float* fb = feedback + f;
            for (uint32_t j = 0; j < run; ++j) out[j] = (0.68f * own[j] + 0.32f * other[j]) * (fb[j] * 0.01f) + in[j];
        }
        f += run;
    }
    write_ = wrapOnce(write_ + count, n);
    alignas(16) float state[4];
    _mm_store_ps(state, low);
    ch[0].delayLowCut.y = state[0];
    ch[1].delayLowCut.y = state[1];
    _mm_store_ps(state, tone);
    ch[0].delayTone.y = state[0];
    ch[1].delayTone.y = state[1];
}

}  // namespace tuvo
