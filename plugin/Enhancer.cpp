#include "Enhancer.hpp"

#include "DspMath.hpp"
#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

constexpr EnhancerVoice kVoices[4] = {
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

const EnhancerVoice& enhancerVoice(int32_t voice) { return kVoices[std::clamp(voice, 0, 3)]; }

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
// At or below the threshold the logarithm is not above 0, so over is 0 and the
// reduction 2^-0 = 1 exactly: neither is formed there.
float enhancerBandTarget(float envelope, float threshold, float ratio, float gain, float lift) {
    const float level = std::max(envelope, 0.0001f) / threshold;
    const float over = level <= 1.0f ? 0.0f : std::max(log2Float(level), 0.0f);
    const float up = 1.0f + lift * std::clamp(1.0f - envelope / threshold, 0.0f, 1.0f) *
                                std::min(1.0f, envelope / 0.003f);
    const float reduction = over == 0.0f ? 1.0f : pow2Float(-(over * over) / (over + 0.28f) * (1.0f - 1.0f / ratio));
    return reduction * up * gain;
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
    const EnhancerVoice& v = enhancerVoice(voice);

    // The band states in lanes: the split of left and right in lanes 0 and 1;
    // the three bands' envelopes, gains, drives and targets in lanes 0 to 2.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 low = _mm_setr_ps(split_[0].low, split_[1].low, 0.0f, 0.0f);
    __m128 mid = _mm_setr_ps(split_[0].mid, split_[1].mid, 0.0f, 0.0f);
    __m128 envelope = _mm_setr_ps(envelope_[0], envelope_[1], envelope_[2], 0.0f);
    __m128 gain = _mm_setr_ps(gain_[0], gain_[1], gain_[2], 0.0f);
    __m128 drive = _mm_setr_ps(drive_[0], drive_[1], drive_[2], 0.0f);
    __m128 target = _mm_setr_ps(target_[0], target_[1], target_[2], 0.0f);
    const __m128 voiceDrive = _mm_setr_ps(v.drive[0], v.drive[1], v.drive[2], 0.0f);
    const __m128 c1 = _mm_set1_ps(c1_), c2 = _mm_set1_ps(c2_), glide = _mm_set1_ps(glide_);
    const __m128 attack = _mm_set1_ps(attack_), release = _mm_set1_ps(release_);

    uint32_t active = 0;
    for (uint32_t n = 0; n < count; ++n) {
        // BandSplit on both channels
        const __m128 x = _mm_setr_ps(left[n], right[n], 0.0f, 0.0f);
        low = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(x, low), c1));
        flushTinyRarely<0x3>(low);
        const __m128 rest = _mm_sub_ps(x, low);
        mid = _mm_add_ps(mid, _mm_mul_ps(_mm_sub_ps(rest, mid), c2));
        flushTinyRarely<0x3>(mid);
        const __m128 high = _mm_sub_ps(rest, mid);
        // [low, mid, high] of the left and of the right channel
        const __m128 lowMid = _mm_unpacklo_ps(low, mid);
        const __m128 bandL = _mm_shuffle_ps(lowMid, high, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 bandR = _mm_shuffle_ps(lowMid, high, _MM_SHUFFLE(0, 1, 3, 2));

        // det = max(|left|, |right|) as std::max gives it; envelope, flush
        const __m128 magL = _mm_and_ps(bandL, absMask), magR = _mm_and_ps(bandR, absMask);
        const __m128 lessL = _mm_cmplt_ps(magL, magR);
        const __m128 det = _mm_or_ps(_mm_and_ps(lessL, magR), _mm_andnot_ps(lessL, magL));
        const __m128 rising = _mm_cmpgt_ps(det, envelope);
        const __m128 rate = _mm_or_ps(_mm_and_ps(rising, attack), _mm_andnot_ps(rising, release));
        envelope = _mm_add_ps(envelope, _mm_mul_ps(_mm_sub_ps(det, envelope), rate));
        flushTinyRarely(envelope, kEnvelopeFloor);  // lane 3 (the high band again) is not used
        if ((counter_ & 15u) == 0) {
            alignas(16) float e[4], t[4];
            _mm_store_ps(e, envelope);
            for (int i = 0; i < 3; ++i)
                t[i] = enhancerBandTarget(e[i], v.threshold[i], v.ratio[i], v.gain[i], v.lift);
            t[3] = 0.0f;
            target = _mm_load_ps(t);
        }
        gain = _mm_add_ps(gain, _mm_mul_ps(_mm_sub_ps(target, gain), glide));
        drive = _mm_add_ps(drive, _mm_mul_ps(_mm_sub_ps(voiceDrive, drive), glide));
        ++counter_;

        if (amount[n] <= 0.0f)
            continue;
        // Soft saturation with unit small-signal gain, v + (tanh(v k) / k - v) d with
        // k = 7 d + 1: the arguments now, the rest once every tanh is known.
        frame_[active] = n;
        const __m128 k = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(7.0f), drive), _mm_set1_ps(1.0f));
        const __m128 valueL = _mm_mul_ps(bandL, gain), valueR = _mm_mul_ps(bandR, gain);
        alignas(16) float d[4], vl[4], vr[4], sl[4], sr[4];
        _mm_store_ps(d, drive);
        _mm_store_ps(vl, valueL);
        _mm_store_ps(vr, valueR);
        _mm_store_ps(sl, _mm_mul_ps(valueL, k));
        _mm_store_ps(sr, _mm_mul_ps(valueR, k));
        for (int i = 0; i < 3; ++i) {
            drive3_[i][active] = d[i];
            value_[i][active] = vl[i];
            value_[3 + i][active] = vr[i];
            shaped_[i][active] = sl[i];
            shaped_[3 + i][active] = sr[i];
        }
        ++active;
    }
    alignas(16) float lows[4], mids[4], state[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(mids, mid);
    for (int ch = 0; ch < 2; ++ch) {
        split_[ch].low = lows[ch];
        split_[ch].mid = mids[ch];
    }
    _mm_store_ps(state, envelope);
    std::copy(state, state + 3, envelope_);
    _mm_store_ps(state, gain);
    std::copy(state, state + 3, gain_);
    _mm_store_ps(state, drive);
    std::copy(state, state + 3, drive_);
    _mm_store_ps(state, target);
    std::copy(state, state + 3, target_);
    if (active == 0)
        return;

    if (active >= 8) {
        for (int j = 0; j < 6; ++j) tanhFloatArray(shaped_[j], active);
    } else if (active == 1) {  // one frame: its six values one by one
        for (int j = 0; j < 6; ++j) shaped_[j][0] = tanhFloat(shaped_[j][0]);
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
