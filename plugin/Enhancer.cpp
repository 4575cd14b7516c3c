#include "Enhancer.hpp"

#include "DspMath.hpp"
#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// Per voice, per band (low, mid, high): linear threshold, ratio, make-up gain
// and saturation amount.
struct Voice {
    float threshold[3];
    float ratio[3];
    float gain[3];
    float drive[3];
    float lift;  // low-level lift, fraction of the band's gain added below the threshold
};

constexpr Voice kVoices[4] = {
    // Focus: forward mids, lean lows, controlled air.
    {{0.14f, 0.12f, 0.055f}, {2.3f, 2.8f, 3.2f}, {0.8f, 2.28f, 1.04f}, {0.08f, 0.23f, 0.08f}, 0.2f},
    // Warm: full lows, rounded mids, softer highs.
    {{0.19f, 0.11f, 0.047f}, {2.1f, 2.6f, 3.6f}, {2.32f, 1.48f, 0.82f}, {0.24f, 0.2f, 0.07f}, 0.2f},
    // Lift: brighter consonants and open top end.
    {{0.13f, 0.12f, 0.091f}, {2.6f, 2.2f, 2.0f}, {0.77f, 1.34f, 2.85f}, {0.06f, 0.12f, 0.22f}, 0.2f},
    // Dense: tight peaks with strong low-level lift.
    {{0.07f, 0.058f, 0.038f}, {5.8f, 6.2f, 4.4f}, {2.42f, 2.65f, 2.22f}, {0.34f, 0.42f, 0.29f}, 0.5f},
};

}  // namespace

void BandSplit::process(float x, float c1, float c2, float bands[3]) {
    low += (x - low) * c1;
    flushTiny(low);
    const float rest = x - low;
    mid += (rest - mid) * c2;
    flushTiny(mid);
    bands[0] = low;
    bands[1] = mid;
    bands[2] = rest - mid;
}

// The exponent -over^2/(over + 0.28) grows quadratically near the knee and
// tends to a slope of 1 - 1/R per doubling further up; the lift fades out
// toward silence so that noise is not raised.
float enhancerBandTarget(float envelope, float threshold, float ratio, float gain, float lift) {
    const float over = std::max(std::log2(std::max(envelope, 0.0001f) / threshold), 0.0f);
    const float up = 1.0f + lift * std::clamp(1.0f - envelope / threshold, 0.0f, 1.0f) *
                                std::min(1.0f, envelope / 0.003f);
    return std::pow(2.0f, -(over * over) / (over + 0.28f) * (1.0f - 1.0f / ratio)) * up * gain;
}

void Enhancer::reset(float fs) {
    split_[0] = split_[1] = BandSplit{};
    for (int i = 0; i < 3; ++i) {
        envelope_[i] = 0.0f;
        gain_[i] = 1.0f;
        drive_[i] = 0.0f;
        target_[i] = 1.0f;
    }
    c1_ = poleCoeff(190.0f, fs);   // low / mid crossover
    c2_ = poleCoeff(4400.0f, fs);  // mid / high crossover
    attack_ = timeCoeff(0.0045f, fs);
    release_ = timeCoeff(0.095f, fs);
    glide_ = timeCoeff(0.013f, fs);
    counter_ = 0;
}

void Enhancer::process(float* left, float* right, const float* amount, uint32_t count, int32_t voice) {
    const Voice& v = kVoices[std::clamp(voice, 0, 3)];

    uint32_t active = 0;
    for (uint32_t n = 0; n < count; ++n) {
        float band[2][3];
        split_[0].process(left[n], c1_, c2_, band[0]);
        split_[1].process(right[n], c1_, c2_, band[1]);

        const bool refresh = (counter_ & 15u) == 0;
        for (int i = 0; i < 3; ++i) {
            const float det = std::max(std::fabs(band[0][i]), std::fabs(band[1][i]));
            envelope_[i] += (det - envelope_[i]) * (det > envelope_[i] ? attack_ : release_);
            flushTiny(envelope_[i], kEnvelopeFloor);
            if (refresh)
                target_[i] = enhancerBandTarget(envelope_[i], v.threshold[i], v.ratio[i], v.gain[i], v.lift);
            gain_[i] += (target_[i] - gain_[i]) * glide_;
            drive_[i] += (v.drive[i] - drive_[i]) * glide_;
        }
        ++counter_;

        if (amount[n] <= 0.0f)
            continue;
        // Soft saturation with unit small-signal gain, v + (tanh(v k) / k - v) d with
        // k = 7 d + 1: the arguments now, the rest once every tanh is known.
        frame_[active] = n;
        for (int i = 0; i < 3; ++i) {
            const float d = drive_[i];
            const float k = 7.0f * d + 1.0f;
            drive3_[i][active] = d;
            for (int ch = 0; ch < 2; ++ch) {
                const float value = band[ch][i] * gain_[i];
                value_[3 * ch + i][active] = value;
                shaped_[3 * ch + i][active] = value * k;
            }
        }
        ++active;
    }
    if (active == 0)
        return;

    if (active >= 8) {
        for (int j = 0; j < 6; ++j) tanhFloatArray(shaped_[j], active);
    } else {  // few frames: the six rows packed into one array
        float packed[6 * 8];
        for (int j = 0; j < 6; ++j)
            for (uint32_t a = 0; a < active; ++a) packed[j * active + a] = shaped_[j][a];
        tanhFloatArray(packed, 6 * active);
        for (int j = 0; j < 6; ++j)
            for (uint32_t a = 0; a < active; ++a) shaped_[j][a] = packed[j * active + a];
    }
    uint32_t a = 0;
    if (active == count) {  // every frame: four frames at a time
        for (; a + 4 <= active; a += 4) {
            float* const x[2] = {left + a, right + a};
            for (int ch = 0; ch < 2; ++ch) {
                __m128 sum = _mm_setzero_ps();
                for (int i = 0; i < 3; ++i) {
                    const __m128 d = _mm_loadu_ps(drive3_[i] + a);
                    const __m128 k = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(7.0f), d), _mm_set1_ps(1.0f));
                    const __m128 value = _mm_loadu_ps(value_[3 * ch + i] + a);
                    const __m128 shaped = _mm_loadu_ps(shaped_[3 * ch + i] + a);
                    sum = _mm_add_ps(sum, _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(_mm_div_ps(shaped, k), value), d)));
                }
                const __m128 y = _mm_loadu_ps(x[ch]);
                _mm_storeu_ps(x[ch], _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(sum, y), _mm_loadu_ps(amount + a))));
            }
        }
    }
    for (; a < active; ++a) {
        const uint32_t n = frame_[a];
        float* const x[2] = {&left[n], &right[n]};
        for (int ch = 0; ch < 2; ++ch) {
            float sum = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float d = drive3_[i][a];
                const float k = 7.0f * d + 1.0f;
                const float value = value_[3 * ch + i][a];
                sum += value + (shaped_[3 * ch + i][a] / k - value) * d;
            }
            *x[ch] = *x[ch] + (sum - *x[ch]) * amount[n];
        }
    }
}

}  // namespace tuvo
