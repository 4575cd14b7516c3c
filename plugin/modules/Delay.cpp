#include "Delay.hpp"

#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void Delay::prepare(double fs) {
    for (DelayLine& line : line_)
        line.resize(static_cast<uint32_t>(std::floor(0.95 * fs)) + 4);
    reset();
}

void Delay::reset() {
    for (DelayLine& line : line_)
        line.clear();
    write_ = 0;
    for (int c = 0; c < 2; ++c)
        lowCut_[c] = tone_[c] = 0.0f;
}

void Delay::refresh(float toneHz, float fs) { toneStep_ = tonePole_(toneHz, fs); }

void Delay::process(const float* const y[2], float* const echo[2], const float* timeMs, const float* feedback,
                    const bool* tick, const float* toneHz, uint32_t count, float fs, const BlockConstants& k) {
    const uint32_t n = k.delayLength;
    // 1. The taps, into echo[]. Every read lies at least count frames back, so
    //    it finds no sample that this block writes before it in frame order (a
    //    single frame reads before it writes, wherever it reads).
    bool fits = true;
    if (allSame(timeMs, count)) {
        const float d = timeMs[0] * k.samplesPerMs;
        const uint32_t i = std::min(static_cast<uint32_t>(d), n - 1);
        const float frac = d - static_cast<float>(i);
        fits = i >= count || count == 1;
        // runs of reads that do not wrap
        for (uint32_t f = 0; fits && f < count;) {
            const uint32_t r0 = wrapOnce(wrapOnce(write_ + f, n) + n - i, n);
            const uint32_t run = std::min(count - f, n - r0);
            for (int c = 0; c < 2; ++c) {
                const float* v0 = line_[c].samples() + r0;
                const float* v1 = v0 - 1;
                float* out = echo[c] + f;
                for (uint32_t j = 0; j < run; ++j)
                    out[j] = v0[j] + (v1[j] - v0[j]) * frac;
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
            for (int c = 0; c < 2; ++c)
                echo[c][f] = line_[c].between(r0, frac);
        }
    }
    if (!fits) {  // a read could meet this block's writes (a very low rate): one frame at a time
        for (uint32_t f = 0; f < count; ++f) {
            const float* const frameIn[2] = {y[0] + f, y[1] + f};
            float* const frameEcho[2] = {echo[0] + f, echo[1] + f};
            process(frameIn, frameEcho, timeMs + f, feedback + f, tick + f, toneHz + f, 1, fs, k);
        }
        return;
    }
    // 2. The low cut and the tone low-pass, left and right in lanes 0 and 1 (2
    //    and 3 stay 0), their steps in every lane (the tone's refreshed on ticks).
    Lanes4 low = {lowCut_[0], lowCut_[1], 0.0f, 0.0f};
    Lanes4 tone = {tone_[0], tone_[1], 0.0f, 0.0f};
    const Lanes4 lowStep = lanesOf(k.delayLowCut);
    Lanes4 toneStep = lanesOf(toneStep_);
    for (uint32_t f = 0; f < count; ++f) {
        if (tick[f]) {
            refresh(toneHz[f], fs);
            toneStep = lanesOf(toneStep_);
        }
        const Lanes4 tap = {echo[0][f], echo[1][f], 0.0f, 0.0f};
        low = low + (tap - low) * lowStep;
        flushTinyRarely<0x3>(low);
        tone = tone + (tap - low - tone) * toneStep;
        flushTinyRarely<0x3>(tone);
        echo[0][f] = tone[0];
        echo[1][f] = tone[1];
    }
    // 3. The writes, the feedback crossed 0.68 own / 0.32 other, in at most two runs.
    for (uint32_t f = 0; f < count;) {
        const uint32_t pos = wrapOnce(write_ + f, n);
        const uint32_t run = std::min(count - f, n - pos);
        for (int c = 0; c < 2; ++c) {
            float* out = line_[c].samples() + pos;
            const float* own = echo[c] + f;
            const float* other = echo[1 - c] + f;
            const float* in = y[c] + f;
            const float* fb = feedback + f;
            for (uint32_t j = 0; j < run; ++j)
                out[j] = (0.68f * own[j] + 0.32f * other[j]) * (fb[j] * 0.01f) + in[j];
            line_[c].wrote(pos, run);
        }
        f += run;
    }
    write_ = wrapOnce(write_ + count, n);
    for (int c = 0; c < 2; ++c) {
        lowCut_[c] = low[c];
        tone_[c] = tone[c];
    }
}

}  // namespace tuvo
