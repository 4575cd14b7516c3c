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

// The exponent -over^2/(over + 0.28) grows quadratically near the knee and
// tends to a slope of 1 - 1/R per doubling further up; the lift fades out
// toward silence so that noise is not raised.
// At or below the threshold the logarithm is not above 0, so over is 0 and the
// reduction 2^-0 = 1 exactly: neither is formed there.
float enhancerBandTarget(float envelope, float threshold, float ratio, float gain, float lift) {
    const float level = std::max(envelope, 0.0001f) / threshold;
    const float over = level <= 1.0f ? 0.0f : std::max(log2Float(level), 0.0f);
    const float up =
        1.0f + lift * std::clamp(1.0f - envelope / threshold, 0.0f, 1.0f) * std::min(1.0f, envelope / 0.003f);
    const float reduction = over == 0.0f ? 1.0f : pow2Float(-(over * over) / (over + 0.28f) * (1.0f - 1.0f / ratio));
    return reduction * up * gain;
}

namespace {

// Soft saturation with unit small-signal gain, v + (tanh(v k) / k - v) d with
// k = 7 d + 1, of the three bands' values v given tanh(v k), summed and blended
// into x by the amount: one frame (float) or four (Lanes4).
template <class T>
T enhancerMix(T x, T amount, const T value[3], const T tanhOf[3], const T drive[3]) {
    T sum{};
    for (int i = 0; i < 3; ++i) {
        const T k = 7.0f * drive[i] + 1.0f;
        sum = sum + (value[i] + (tanhOf[i] / k - value[i]) * drive[i]);
    }
    return x + (sum - x) * amount;
}

}  // namespace

void Enhancer::reset(float fs) {
    state_ = State();
    state_.gain = state_.target = Lanes4{1.0f, 1.0f, 1.0f, 0.0f};
    rates_.c1 = poleCoeff(190.0f, fs);   // low / mid crossover
    rates_.c2 = poleCoeff(4400.0f, fs);  // mid / high crossover
    rates_.attack = timeCoeff(0.0045f, fs);
    rates_.release = timeCoeff(0.095f, fs);
    rates_.glide = timeCoeff(0.013f, fs);
}

// The bands of the left and of the right channel come out as [low, mid, high,
// and the other channel's high] (the envelope of lane 3 is not used).
__attribute__((always_inline)) inline void Enhancer::step(State& s, const Rates& r, float left, float right,
                                                          const EnhancerVoice& v, Lanes4 bands[2]) {
    Lanes4 band[3];  // low, mid, high with left and right in lanes 0 and 1
    s.split.process(Lanes4{left, right, 0.0f, 0.0f}, r.c1, r.c2, band);
    bands[0] = Lanes4{band[0][0], band[1][0], band[2][0], band[2][1]};
    bands[1] = Lanes4{band[0][1], band[1][1], band[2][1], band[2][0]};

    // det = max(|left|, |right|) as std::max gives it
    const Lanes4 l = magnitude(bands[0]), rt = magnitude(bands[1]);
    const Lanes4 det = l < rt ? rt : l;
    followStep(s.envelope, det, lanesOf(r.attack), lanesOf(r.release));
    flushTinyRarely(s.envelope, kEnvelopeFloor);
    if ((s.counter++ & 15u) == 0)
        for (int i = 0; i < 3; ++i)
            s.target[i] = enhancerBandTarget(s.envelope[i], v.threshold[i], v.ratio[i], v.gain[i], v.lift);
    onePoleStep(s.gain, s.target, r.glide);
    onePoleStep(s.drive, Lanes4{v.drive[0], v.drive[1], v.drive[2], 0.0f}, r.glide);
}

void Enhancer::process(float* left, float* right, const float* amount, uint32_t count, int32_t voice) {
    const EnhancerVoice& v = enhancerVoice(voice);
    // The state and rates in registers over the block: the stores to the work
    // arrays below could otherwise be taken to change them.
    State s = state_;
    const Rates r = rates_;
    uint32_t active = 0;
    for (uint32_t n = 0; n < count; ++n) {
        Lanes4 bands[2];
        step(s, r, left[n], right[n], v, bands);
        if (amount[n] <= 0.0f)
            continue;
        // The values and saturation arguments now, the mix once every tanh is known.
        frame_[active] = n;
        const Lanes4 k = 7.0f * s.drive + 1.0f;
        for (int ch = 0; ch < 2; ++ch) {
            const Lanes4 value = bands[ch] * s.gain, argument = value * k;
            for (int i = 0; i < 3; ++i) {
                value_[3 * ch + i][active] = value[i];
                shaped_[3 * ch + i][active] = argument[i];
            }
        }
        for (int i = 0; i < 3; ++i)
            drive3_[i][active] = s.drive[i];
        ++active;
    }
    state_ = s;
    if (active == 0)
        return;

    if (active >= 8) {
        for (int j = 0; j < 6; ++j)
            tanhFloatArray(shaped_[j], active);
    } else if (active == 1) {  // one frame: its six values one by one
        for (int j = 0; j < 6; ++j)
            shaped_[j][0] = tanhFloat(shaped_[j][0]);
    } else {  // few frames: the six rows packed into one array
        float packed[6 * 8];
        for (int j = 0; j < 6; ++j)
            for (uint32_t a = 0; a < active; ++a)
                packed[j * active + a] = shaped_[j][a];
        tanhFloatArray(packed, 6 * active);
        for (int j = 0; j < 6; ++j)
            for (uint32_t a = 0; a < active; ++a)
                shaped_[j][a] = packed[j * active + a];
    }

    float* const x[2] = {left, right};
    uint32_t a = 0;
    if (active == count) {  // every frame: four frames at a time
        for (; a + 4 <= active; a += 4) {
            Lanes4 drive[3];
            for (int i = 0; i < 3; ++i)
                drive[i] = loadLanes(drive3_[i] + a);
            for (int ch = 0; ch < 2; ++ch) {
                Lanes4 value[3], shaped[3];
                for (int i = 0; i < 3; ++i) {
                    value[i] = loadLanes(value_[3 * ch + i] + a);
                    shaped[i] = loadLanes(shaped_[3 * ch + i] + a);
                }
                storeLanes(x[ch] + a, enhancerMix(loadLanes(x[ch] + a), loadLanes(amount + a), value, shaped, drive));
            }
        }
    }
    for (; a < active; ++a) {
        const uint32_t n = frame_[a];
        const float drive[3] = {drive3_[0][a], drive3_[1][a], drive3_[2][a]};
        for (int ch = 0; ch < 2; ++ch) {
            const float value[3] = {value_[3 * ch][a], value_[3 * ch + 1][a], value_[3 * ch + 2][a]};
            const float shaped[3] = {shaped_[3 * ch][a], shaped_[3 * ch + 1][a], shaped_[3 * ch + 2][a]};
            x[ch][n] = enhancerMix(x[ch][n], amount[n], value, shaped, drive);
        }
    }
}

}  // namespace tuvo
