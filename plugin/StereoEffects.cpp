#include "StereoEffects.hpp"

#include "DspMath.hpp"
#include "FastMath.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tuvo {

namespace {

constexpr float kDoublerStep = 2.7017698f;  // 2 pi * 0.43 Hz: the doubler's fixed wobble

// Plate line lengths in seconds; mutually prime-ish so the echoes do not line up.
constexpr float kPlateSeconds[4] = {0.0297f, 0.0371f, 0.0411f, 0.0533f};

// Linear-interpolated read `delay` samples behind write index w (delay < line
// length n) of a modulation line as stored (sample i at i + 1, sample n - 1
// also at 0): samples r0 and r0 - 1 (n - 1 for r0 = 0) at stored r0 + 1 and r0.
inline float readDelay(const std::vector<float>& line, uint32_t n, uint32_t w, float delay) {
    const uint32_t i = static_cast<uint32_t>(delay);  // floor: delay is positive
    const float frac = delay - static_cast<float>(i);
    const uint32_t r0 = wrapOnce(w + n - i, n);  // w < n, 0 <= i < n
    return line[r0 + 1] + (line[r0] - line[r0 + 1]) * frac;
}

}  // namespace

void StereoEffects::prepare(float fs) {
    // Modulation lines hold 90 ms: the longest read is the doubler's cross copy
    // at 13 + 42 + 3 + 1.6 ms.
    const size_t modLength = static_cast<size_t>(std::floor(0.09f * fs)) + 4;
    for (auto& line : modLine_) line.assign(modLength + 1, 0.0f);
    modLength_ = static_cast<uint32_t>(modLength);
    for (int k = 0; k < 4; ++k) {
        const float samples = std::floor(kPlateSeconds[k] * fs);
        const size_t length = samples < 2.0f ? 1 : static_cast<size_t>(samples);
        plate_[k].line.assign(length, 0.0f);
    }
    reset();
}

void StereoEffects::reset() {
    for (auto& p : plate_) {
        std::fill(p.line.begin(), p.line.end(), 0.0f);
        p.pos = 0;
        p.damp = 0.0f;
    }
    for (auto& line : modLine_) std::fill(line.begin(), line.end(), 0.0f);
    write_ = 0;
    chorusPhase_ = doublerPhase_ = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
        doublerLow_[ch] = chorusLow_[ch] = plateIn_[ch] = 0.0f;
    }
}

// Which of a frame's eight modulation values are cosines, for a whole chunk.
constexpr std::array<uint8_t, 8 * kChunkFrames> kLfoCosine = [] {
    std::array<uint8_t, 8 * kChunkFrames> c{};
    for (uint32_t i = 0; i < c.size(); ++i) c[i] = i % 8 == 1 || i % 8 == 3 ? 1 : 0;
    return c;
}();

void StereoEffects::modulate(const StereoEffectsParams* p, ModulatedTaps* taps, uint32_t count) {
    // Per frame, in the order of ModulatedTaps: the doubler's main sine and cross
    // cosine for the left, the same for the right, then the chorus's two sines
    // for the left and for the right.
    // Arguments: doubler phase + (0, 0, 2.1, 2.5), chorus phase + (0, 2.8, 0, 2.8)
    // + (0, 0, 2.2, 2.2); the phases (doubler, chorus in lanes 0, 1) advance by
    // (step, 2 pi rate) / fs and wrap once.
    float* a = lfo_;
    __m128 phase = _mm_setr_ps(doublerPhase_, chorusPhase_, 0.0f, 0.0f);
    const __m128 turn = _mm_set1_ps(kTwoPi);
    for (uint32_t n = 0; n < count; ++n, a += 8) {
        const __m128 doubler = _mm_shuffle_ps(phase, phase, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 chorus = _mm_shuffle_ps(phase, phase, _MM_SHUFFLE(1, 1, 1, 1));
        _mm_storeu_ps(a, _mm_add_ps(doubler, _mm_setr_ps(0.0f, 0.0f, 2.1f, 2.5f)));
        const __m128 chorusBase = _mm_add_ps(chorus, _mm_setr_ps(0.0f, 2.8f, 0.0f, 2.8f));
        _mm_storeu_ps(a + 4, _mm_add_ps(chorusBase, _mm_setr_ps(0.0f, 0.0f, 2.2f, 2.2f)));
        const __m128 step =
            _mm_div_ps(_mm_setr_ps(kDoublerStep, kTwoPi * p[n].chorusRate, 0.0f, 0.0f), _mm_set1_ps(p[n].fs));
        phase = _mm_add_ps(phase, step);
        // A phase wraps once in tens of thousands of frames: a predicted branch
        // keeps the wrap out of the frame-to-frame chain.
        const __m128 wraps = _mm_cmpge_ps(phase, turn);
        if (__builtin_expect(_mm_movemask_ps(wraps) != 0, 0)) {
            asm volatile("");  // keeps the branch a branch
            phase = _mm_sub_ps(phase, _mm_and_ps(wraps, turn));
        }
    }
    alignas(16) float phases[4];
    _mm_store_ps(phases, phase);
    doublerPhase_ = phases[0];
    chorusPhase_ = phases[1];
    sinCosFloatArray(lfo_, 8 * count, kLfoCosine.data());
    a = lfo_;
    for (uint32_t n = 0; n < count; ++n, a += 8) {
        const StereoEffectsParams& q = p[n];
        const __m128 ms = _mm_set1_ps(0.001f * q.fs);
        // Doubler: a main copy offset +-6 ms per side and a quieter cross copy,
        // both wobbling slowly so the double never locks to the voice:
        // (offset + 6 s + 2.6 sine) ms and (13 + offset - 3 s + 1.6 cosine) ms, s = +-1.
        const float offset = q.doublerOffset;
        const float crossOffset = 13.0f + offset;
        const __m128 doubler = _mm_add_ps(
            _mm_add_ps(_mm_setr_ps(offset, crossOffset, offset, crossOffset), _mm_setr_ps(6.0f, -3.0f, -6.0f, 3.0f)),
            _mm_mul_ps(_mm_setr_ps(2.6f, 1.6f, 2.6f, 1.6f), _mm_loadu_ps(a)));
        _mm_storeu_ps(&taps[n].doubler[0][0], _mm_mul_ps(doubler, ms));
        // Chorus: two modulated taps around 18 ms and 24 ms.
        const float depth = q.chorusDepth;
        const float depth2 = 0.65f * depth;
        const __m128 chorus = _mm_add_ps(_mm_setr_ps(18.0f, 24.0f, 18.0f, 24.0f),
                                         _mm_mul_ps(_mm_setr_ps(depth, depth2, depth, depth2), _mm_loadu_ps(a + 4)));
        _mm_storeu_ps(&taps[n].chorus[0][0], _mm_mul_ps(chorus, ms));
    }
}

// Width: scale the side; above 100 % add a decorrelated side from two short
// taps of the input history (w: the frame's write index, its pair not yet
// stored). The mono sum is untouched at every width.
inline void StereoEffects::widen(float* pair, uint32_t w, const StereoEffectsParams& p) const {
    if (p.width == 1.0f)
        return;
    const float mid = (pair[0] + pair[1]) / 2.0f;
    const float side = (pair[0] - pair[1]) / 2.0f * p.width;
    const float a = readDelay(modLine_[0], modLength_, w, 0.0073f * p.fs);
    const float b = readDelay(modLine_[1], modLength_, w, 0.0131f * p.fs);
    const float extra = std::max(p.width - 1.0f, 0.0f) * (a - b) * 0.42f;
    pair[0] = mid + side + extra;
    pair[1] = mid - side - extra;
}

namespace {

// Four linear-interpolated reads (as readDelay) at the positions in `delay`
// behind write index w: lanes 0 and 3 from line a, lanes 1 and 2 from line b
// (both as stored); each lane's two samples in one 64-bit load.
inline __m128 readFour(const float* a, const float* b, uint32_t w, __m128 delay, __m128i size) {
    const __m128i i = _mm_cvttps_epi32(delay);  // floor: positive and far below 2^31
    const __m128 frac = _mm_sub_ps(delay, _mm_cvtepi32_ps(i));
    __m128i r0 = _mm_sub_epi32(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(w)), size), i);
    r0 = _mm_sub_epi32(r0, _mm_and_si128(_mm_cmpgt_epi32(r0, _mm_sub_epi32(size, _mm_set1_epi32(1))), size));
    alignas(16) int32_t i0[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i0), r0);
    const auto pair = [](const float* p) { return reinterpret_cast<const __m64*>(p); };
    // [sample r0 - 1, sample r0] of lanes 0 and 1, then of lanes 2 and 3
    const __m128 low = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(a + i0[0])), pair(b + i0[1]));
    const __m128 high = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(b + i0[2])), pair(a + i0[3]));
    const __m128 v0 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 v1 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_add_ps(v0, _mm_mul_ps(_mm_sub_ps(v1, v0), frac));
}

// Frames [0, count) of v in lanes, the others 0 (1 <= count <= 4).
inline __m128 loadFrames(const float* v, uint32_t count) {
    if (count == 4)
        return _mm_loadu_ps(v);
    return _mm_setr_ps(v[0], count > 1 ? v[1] : 0.0f, count > 2 ? v[2] : 0.0f, 0.0f);
}

// The first count lanes of x into v[0 .. count) (count <= 4).
inline void storeFrames(float* v, __m128 x, uint32_t count) {
    if (count == 4) {
        _mm_storeu_ps(v, x);
        return;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, x);
    for (uint32_t f = 0; f < count; ++f) v[f] = lanes[f];
}

}  // namespace

void StereoEffects::process(float* left, float* right, const StereoEffectsParams* p, const ModulatedTaps* taps,
                            uint32_t count) {
    const uint32_t size = modLength_;
    const float* const line0 = modLine_[0].data();
    const float* const line1 = modLine_[1].data();
    uint32_t w = write_;

    const __m128i vsize = _mm_set1_epi32(static_cast<int32_t>(size));
    // Lanes: doubler left, doubler right, chorus left, chorus right.
    __m128 low = _mm_setr_ps(doublerLow_[0], doublerLow_[1], chorusLow_[0], chorusLow_[1]);
    float* plateLine[4];
    uint32_t plateSize[4], platePos[4];
    for (int j = 0; j < 4; ++j) {
        plateLine[j] = plate_[j].line.data();
        plateSize[j] = static_cast<uint32_t>(plate_[j].line.size());
        platePos[j] = plate_[j].pos;
    }
    __m128 damp = _mm_setr_ps(plate_[0].damp, plate_[1].damp, plate_[2].damp, plate_[3].damp);
    // The plate's input low-pass (left and right in lanes 0 and 1) in a local:
    // the stores through the line and output pointers cannot then be taken to
    // change it.
    __m128 plateIn = _mm_setr_ps(plateIn_[0], plateIn_[1], 0.0f, 0.0f);
    // The filter steps of the rate, formed again only when the rate changes.
    float lastFs = std::numeric_limits<float>::quiet_NaN();
    __m128 lowK = _mm_setzero_ps(), inputLowK = _mm_setzero_ps();
    const auto steps = [&](float fs) {
        if (!sameBits(fs, lastFs)) {
            lastFs = fs;
            const float doublerLowK = 1100.0f / fs;  // linear coefficients, not exponential
            const float chorusLowK = 1380.0f / fs;
            lowK = _mm_setr_ps(doublerLowK, doublerLowK, chorusLowK, chorusLowK);
            inputLowK = _mm_set1_ps(1020.0f / fs);
        }
    };
    // The plate's feed of one frame after its input low-pass, (pair - 0.82 low)
    // 0.48, in lanes 0 (left) and 1 (right).
    const auto plateFeed = [&](const StereoEffectsParams& q, float left, float right) {
        steps(q.fs);
        const __m128 x = _mm_setr_ps(left, right, 0.0f, 0.0f);
        plateIn = _mm_add_ps(plateIn, _mm_mul_ps(_mm_sub_ps(x, plateIn), inputLowK));
        flushTinyRarely<0x3>(plateIn);
        return _mm_mul_ps(_mm_sub_ps(x, _mm_mul_ps(_mm_set1_ps(0.82f), plateIn)), _mm_set1_ps(0.48f));
    };
    // Runs of frames in which neither the modulation index nor a plate position wraps.
    for (uint32_t k = 0; k < count;) {
        uint32_t run = std::min(count - k, size - w);
        for (int j = 0; j < 4; ++j) run = std::min(run, plateSize[j] - platePos[j]);
        float* const plate[4] = {plateLine[0] + platePos[0], plateLine[1] + platePos[1], plateLine[2] + platePos[2],
                                 plateLine[3] + platePos[3]};
        float* const runLeft = left + k;
        float* const runRight = right + k;
        const StereoEffectsParams* const runParams = p + k;

        // Width, doubler and chorus of the run's frames, left in the pair for the plate.
        for (uint32_t i = 0; i < run; ++i, ++w) {
            const StereoEffectsParams& q = runParams[i];
            steps(q.fs);
            float out[2] = {runLeft[i], runRight[i]};
            widen(out, w, q);
            // The lines store the pair before width, whether or not any effect is
            // on: after the width's reads, before the doubler's and the chorus's.
            storeModulation(0, w, runLeft[i]);
            storeModulation(1, w, runRight[i]);

            // [left own, left other, right own, right other] for each effect
            const __m128 dbl = readFour(line0, line1, w, _mm_loadu_ps(&taps[k + i].doubler[0][0]), vsize);
            const __m128 cho = readFour(line0, line1, w, _mm_loadu_ps(&taps[k + i].chorus[0][0]), vsize);
            const __m128 own = _mm_shuffle_ps(dbl, cho, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 other = _mm_shuffle_ps(dbl, cho, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 mix = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(0.8f, 0.8f, 0.74f, 0.74f), own),
                                          _mm_mul_ps(_mm_setr_ps(0.2f, 0.2f, 0.26f, 0.26f), other));
            low = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(mix, low), lowK));
            flushTinyRarely(low);
            const __m128 thin = _mm_sub_ps(mix, _mm_mul_ps(_mm_setr_ps(0.76f, 0.76f, 0.85f, 0.85f), low));
            const __m128 t = _mm_mul_ps(
                _mm_mul_ps(thin, _mm_setr_ps(q.doublerAmount, q.doublerAmount, q.chorusAmount, q.chorusAmount)),
                _mm_setr_ps(1.1f, 1.1f, 0.99f, 0.99f));
            alignas(16) float part[4];
            _mm_store_ps(part, t);
            runLeft[i] = out[0] + part[0] + part[2];
            runRight[i] = out[1] + part[1] + part[3];
        }

        // Plate: four damped lines fed back through I - J/2 (orthogonal), so the
        // loop gain is the decay times the damping low-pass. The taps that leave
        // are the undamped reads, with lines 2 and 3 changing sign between the
        // sides. Up to four frames at a time: their reads of each line lie side
        // by side (and come before the writes to the same places); the damping
        // runs frame by frame with the lines in lanes, and the feedback and the
        // wet sums run with the frames in lanes (lanes past the last frame hold
        // 0 and are not stored).
        const auto plateFrames = [&](uint32_t i, uint32_t frames) __attribute__((always_inline)) {
            // A field of the frames' parameters in lanes.
            const auto lanes = [&](float StereoEffectsParams::*field) {
                const StereoEffectsParams* q = runParams + i;
                return _mm_setr_ps(q[0].*field, frames > 1 ? q[1].*field : 0.0f, frames > 2 ? q[2].*field : 0.0f,
                                   frames > 3 ? q[3].*field : 0.0f);
            };
            __m128 e[4] = {};
            for (uint32_t f = 0; f < frames; ++f) e[f] = plateFeed(runParams[i + f], runLeft[i + f], runRight[i + f]);
            const __m128 e01 = _mm_unpacklo_ps(e[0], e[1]), e23 = _mm_unpacklo_ps(e[2], e[3]);
            const __m128 o[4] = {loadFrames(plate[0] + i, frames), loadFrames(plate[1] + i, frames),
                                 loadFrames(plate[2] + i, frames), loadFrames(plate[3] + i, frames)};
            __m128 d[4] = {o[0], o[1], o[2], o[3]};
            _MM_TRANSPOSE4_PS(d[0], d[1], d[2], d[3]);  // frame f: its reads of lines 0 to 3
            for (uint32_t f = 0; f < frames; ++f) {
                damp = _mm_add_ps(damp, _mm_mul_ps(_mm_sub_ps(d[f], damp), _mm_set1_ps(runParams[i + f].plateDamping)));
                flushTinyRarely(damp);
                d[f] = damp;
            }
            _MM_TRANSPOSE4_PS(d[0], d[1], d[2], d[3]);  // line j: its damped values over the frames
            const __m128 sum = _mm_mul_ps(_mm_set1_ps(-0.5f), _mm_add_ps(_mm_add_ps(_mm_add_ps(d[0], d[1]), d[2]), d[3]));
            const __m128 feedL = _mm_movelh_ps(e01, e23), feedR = _mm_movehl_ps(e23, e01);  // the frames
            const __m128 negative = _mm_set1_ps(-0.0f);
            const __m128 feed[4] = {feedL, _mm_xor_ps(feedL, negative), feedR, _mm_xor_ps(feedR, negative)};
            const __m128 decay = lanes(&StereoEffectsParams::plateDecay);
            for (int j = 0; j < 4; ++j)
                storeFrames(plate[j] + i, _mm_add_ps(_mm_mul_ps(_mm_add_ps(d[j], sum), decay), feed[j]), frames);
            const __m128 wet = _mm_mul_ps(lanes(&StereoEffectsParams::plateAmount), _mm_set1_ps(0.94f));
            const __m128 toLeft = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(o[0], o[1]), o[2]), o[3]);
            const __m128 toRight = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(o[0], o[1]), o[2]), o[3]);
            storeFrames(runLeft + i, _mm_add_ps(loadFrames(runLeft + i, frames), _mm_mul_ps(wet, toLeft)), frames);
            storeFrames(runRight + i, _mm_add_ps(loadFrames(runRight + i, frames), _mm_mul_ps(wet, toRight)), frames);
        };
        uint32_t i = 0;
        for (; i + 4 <= run; i += 4) plateFrames(i, 4);
        if (i < run)
            plateFrames(i, run - i);
        k += run;
        if (w == size) w = 0;
        for (int j = 0; j < 4; ++j)
            if ((platePos[j] += run) == plateSize[j]) platePos[j] = 0;
    }
    write_ = w;
    alignas(16) float inputLows[4];
    _mm_store_ps(inputLows, plateIn);
    plateIn_[0] = inputLows[0];
    plateIn_[1] = inputLows[1];
    alignas(16) float damps[4];
    _mm_store_ps(damps, damp);
    for (int j = 0; j < 4; ++j) {
        plate_[j].pos = platePos[j];
        plate_[j].damp = damps[j];
    }
    alignas(16) float lows[4];
    _mm_store_ps(lows, low);
    doublerLow_[0] = lows[0];
    doublerLow_[1] = lows[1];
    chorusLow_[0] = lows[2];
    chorusLow_[1] = lows[3];
}

}  // namespace tuvo
