#include "Plate.hpp"

#include "DspMath.hpp"
#include "Lanes.hpp"
#include "StereoEffects.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tuvo {

namespace {

// Line lengths in seconds; mutually prime-ish so the echoes do not line up.
constexpr float kLineSeconds[4] = {0.0297f, 0.0371f, 0.0411f, 0.0533f};

// Frames [0, count) of v in lanes, the others 0 (1 <= count <= 4).
inline Lanes4 loadFrames(const float* v, uint32_t count) {
    if (count == 4)
        return loadLanes(v);
    return Lanes4{v[0], count > 1 ? v[1] : 0.0f, count > 2 ? v[2] : 0.0f, 0.0f};
}

// The first count lanes of x into v[0 .. count) (count <= 4).
inline void storeFrames(float* v, Lanes4 x, uint32_t count) {
    if (count == 4)
        return storeLanes(v, x);
    for (uint32_t f = 0; f < count; ++f)
        v[f] = x[f];
}

// Rows to columns of four lanes by four.
inline void transpose(Lanes4 (&m)[4]) {
    const Lanes4 t0 = __builtin_shufflevector(m[0], m[1], 0, 4, 1, 5);
    const Lanes4 t1 = __builtin_shufflevector(m[0], m[1], 2, 6, 3, 7);
    const Lanes4 t2 = __builtin_shufflevector(m[2], m[3], 0, 4, 1, 5);
    const Lanes4 t3 = __builtin_shufflevector(m[2], m[3], 2, 6, 3, 7);
    m[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    m[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    m[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    m[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace

void Plate::prepare(float fs) {
    for (int k = 0; k < 4; ++k) {
        const float samples = std::floor(kLineSeconds[k] * fs);
        lines_[k].line.resize(samples < 2.0f ? 1 : static_cast<uint32_t>(samples));
    }
    reset();
}

void Plate::reset() {
    for (Line& l : lines_) {
        l.line.clear();
        l.pos = 0;
        l.damp = 0.0f;
    }
    in_[0] = in_[1] = 0.0f;
}

// Four damped lines fed back through I - J/2 (orthogonal), so the loop gain is
// the decay times the damping low-pass. The taps that leave are the undamped
// reads, left o1 - o2 - o3 + o4 and right o1 + o2 - o3 - o4: neither side's
// signs follow the feed's (+eL, -eL, +eR, -eR), so a centred source, whose
// feed is (+, -, +, -), reaches both sides equally; the sides differ in the
// signs of lines 2 and 4. Up to four frames
// at a time: their reads of each line lie side by side (and come before the
// writes to the same places); the damping runs frame by frame with the lines in
// lanes, and the feedback and the wet sums run with the frames in lanes (lanes
// past the last frame hold 0 and are not stored).
void Plate::process(float* left, float* right, const StereoEffectsParams* p, uint32_t count) {
    Lanes4 damp = {lines_[0].damp, lines_[1].damp, lines_[2].damp, lines_[3].damp};
    Lanes4 in = {in_[0], in_[1], 0.0f, 0.0f};  // left and right in lanes 0 and 1
    // The input low-pass step of the rate, formed again only when the rate changes.
    float lastFs = std::numeric_limits<float>::quiet_NaN();
    float inputLowK = 0.0f;
    // The feed of one frame after the input low-pass, (pair - 0.82 low) 0.48,
    // in lanes 0 (left) and 1 (right).
    const auto feedOf = [&](const StereoEffectsParams& q, float l, float r) {
        if (!sameBits(q.fs, lastFs)) {
            lastFs = q.fs;
            inputLowK = 1020.0f / q.fs;  // a linear coefficient, not exponential
        }
        const Lanes4 x = {l, r, 0.0f, 0.0f};
        in = in + (x - in) * inputLowK;
        flushTinyRarely<0x3>(in);
        return (x - 0.82f * in) * 0.48f;
    };
    // Runs of frames in which no line position wraps.
    for (uint32_t k = 0; k < count;) {
        uint32_t run = count - k;
        for (const Line& l : lines_)
            run = std::min(run, l.line.size() - l.pos);
        float* const line[4] = {lines_[0].line.samples() + lines_[0].pos, lines_[1].line.samples() + lines_[1].pos,
                                lines_[2].line.samples() + lines_[2].pos, lines_[3].line.samples() + lines_[3].pos};
        float* const runLeft = left + k;
        float* const runRight = right + k;
        const StereoEffectsParams* const runParams = p + k;
        const auto frames = [&](uint32_t i, uint32_t n) __attribute__((always_inline)) {
            // A field of the frames' parameters in lanes.
            const auto lanes = [&](float StereoEffectsParams::*field) {
                const StereoEffectsParams* q = runParams + i;
                return Lanes4{q[0].*field, n > 1 ? q[1].*field : 0.0f, n > 2 ? q[2].*field : 0.0f,
                              n > 3 ? q[3].*field : 0.0f};
            };
            Lanes4 e[4] = {};
            for (uint32_t f = 0; f < n; ++f)
                e[f] = feedOf(runParams[i + f], runLeft[i + f], runRight[i + f]);
            const Lanes4 o[4] = {loadFrames(line[0] + i, n), loadFrames(line[1] + i, n), loadFrames(line[2] + i, n),
                                 loadFrames(line[3] + i, n)};
            Lanes4 d[4] = {o[0], o[1], o[2], o[3]};
            transpose(d);  // frame f: its reads of lines 0 to 3
            for (uint32_t f = 0; f < n; ++f) {
                damp = damp + (d[f] - damp) * runParams[i + f].plateDamping;
                flushTinyRarely(damp);
                d[f] = damp;
            }
            transpose(d);  // line j: its damped values over the frames
            const Lanes4 sum = -0.5f * (d[0] + d[1] + d[2] + d[3]);
            const Lanes4 feedL = {e[0][0], e[1][0], e[2][0], e[3][0]}, feedR = {e[0][1], e[1][1], e[2][1], e[3][1]};
            const Lanes4 feed[4] = {feedL, -feedL, feedR, -feedR};
            const Lanes4 decay = lanes(&StereoEffectsParams::plateDecay);
            for (int j = 0; j < 4; ++j)
                storeFrames(line[j] + i, (d[j] + sum) * decay + feed[j], n);
            const Lanes4 wet = lanes(&StereoEffectsParams::plateAmount) * 0.94f;
            const Lanes4 toLeft = o[0] - o[1] - o[2] + o[3];
            const Lanes4 toRight = o[0] + o[1] - o[2] - o[3];
            storeFrames(runLeft + i, loadFrames(runLeft + i, n) + wet * toLeft, n);
            storeFrames(runRight + i, loadFrames(runRight + i, n) + wet * toRight, n);
        };
        uint32_t i = 0;
        for (; i + 4 <= run; i += 4)
            frames(i, 4);
        if (i < run)
            frames(i, run - i);
        k += run;
        for (Line& l : lines_) {
            l.line.wrote(l.pos, run);
            if ((l.pos += run) == l.line.size())
                l.pos = 0;
        }
    }
    in_[0] = in[0];
    in_[1] = in[1];
    for (int j = 0; j < 4; ++j)
        lines_[j].damp = damp[j];
}

}  // namespace tuvo
