// Gain laws shared by the main chain and the effect-stack slots: the FET-style
// compressor, the optical leveller and the three saturation shapers. Each
// function is one step of a law; the callers own the state records, choose
// their detector input, their coefficients and how the result is blended.
#pragma once

#include "BlockConstants.hpp"
#include "DspMath.hpp"
#include "FastMath.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tuvo {

// ---------------------------------------------------------------------------
// FET-style compressor ("4:1", "8:1", "12:1", "20:1", "All Buttons")

struct FetMode {
    float threshold;  // dBFS
    float ratio;
    float knee;          // knee width K, dB
    float attackScale;   // attack time multiplier
    float releaseScale;  // release time multiplier
    float curve;         // colour tanh curve k
    float colour;        // colour amount s
};

// Ratio index 0..3 (4:1 .. 20:1) or 4 ("All Buttons"); other indices clamp into range.
inline const FetMode& fetMode(int32_t index) {
    static constexpr FetMode kModes[5] = {
        {-19.0f, 4.0f, 4.0f, 1.0f, 1.0f, 0.72f, 0.18f},  {-17.0f, 8.0f, 4.0f, 1.0f, 1.0f, 0.72f, 0.18f},
        {-15.0f, 12.0f, 4.0f, 1.0f, 1.0f, 0.72f, 0.18f}, {-13.0f, 20.0f, 4.0f, 1.0f, 1.0f, 0.72f, 0.18f},
        {-22.0f, 15.0f, 8.0f, 2.2f, 0.72f, 2.1f, 0.55f},  // all buttons: slower attack, faster release
    };
    return kModes[std::clamp<int32_t>(index, 0, 4)];
}

// Smoothed FET reduction gr and program level P, both in dB.
struct FetState {
    float reduction = 0.0f;
    float program = 0.0f;
};

// Target reduction (dB, at most 36) for a detector level in dBFS: quadratic knee
// of width K centred on the threshold, then the ratio's slope.
inline float fetTarget(float levelDb, const FetMode& m) {
    float over = levelDb - m.threshold;
    if (over <= m.knee * 0.5f) {
        const float u = std::clamp(over + m.knee * 0.5f, 0.0f, m.knee);
        over = u * u / (2.0f * m.knee);
    }
    return std::min((1.0f - 1.0f / m.ratio) * over, 36.0f);
}

// One detector step toward target: the program level P tracks the target slowly
// (0.0012 up, 0.00025 down per sample at 48 kHz) and lengthens the release by
// 2.8 % per dB; attack in microseconds, release in milliseconds. In two parts, so
// that the release coefficients of many samples can be taken together: the
// program level's step, which gives the exponent of the release coefficient
// b = e^(...); then the reduction's step given b, which returns gr (attackDecay
// memoises the attack coefficient, which moves only with the controls).
inline float fetProgramStep(FetState& s, float target, float releaseMs, float fs, const FetMode& m) {
    // (target - P) (target > P ? 0.0012 : 0.00025) is the larger of the two
    // products: with d = target - P > 0 exactly when target > P, d 0.0012 is the
    // larger one then and d 0.00025 otherwise (rounding keeps the order). Both
    // products and a maximum make a shorter chain than a selection and a product.
    const float d = target - s.program;
    s.program = s.program + std::max(d * 0.0012f, d * 0.00025f) * 48000.0f / fs;
    const float exponent = -1.0f / (releaseMs * 0.001f * fs * (1.0f + 0.028f * s.program) * m.releaseScale);
    // Long silence lets the dB states creep toward denormals; below 1e-20 dB the gain is 1 either way.
    flushTinyRarely(s.program);
    return exponent;
}
inline float fetReductionStep(FetState& s, float target, float attackUs, float fs, const FetMode& m,
                              CachedExp& attackDecay, float b) {
    const float a = attackDecay(-1.0f / (attackUs * fs * 1e-6f * m.attackScale));
    // 1 - a and 1 - b before the comparison, which leaves one operation fewer in the chain.
    const float rising = 1.0f - a, falling = 1.0f - b;
    const float reduction = followStep(s.reduction, target, rising, falling);
    flushTinyRarely(s.reduction);
    return reduction;
}
// Output colour of the FET stage for the gained sample v (before the output trim):
// a tanh blend whose small-signal gain is 1, in two halves around the tanh: its
// argument, then the colour from the tanh of that argument (a float, or frames in lanes).
template <class T>
inline T fetColourArgument(T v, const FetMode& m) {
    return m.curve * v;
}
template <class T>
inline T fetColourFinish(T v, T tanhOfArgument, const FetMode& m) {
    return (tanhOfArgument / m.curve - v) * m.colour + v;
}

// ---------------------------------------------------------------------------
// Optical leveller

// Mode factor M: "Compress" and the stack's optical effect use 0.68, "Limit" 0.93.
constexpr float kOpticalCompress = 0.68f;
constexpr float kOpticalLimit = 0.93f;

// Detector and two-stage release states: linear envelope, fast and slow reduction in dB.
struct OpticalState {
    float envelope = 0.0f;
    float fast = 0.0f;
    float slow = 0.0f;
};

// One-pole steps of the leveller for a sample rate.
struct OpticalRates {
    float attack;       // 1 - e^(-1/(0.01 fs)), 10 ms
    float release;      // 1 - e^(-1/(0.072 fs)), 72 ms
    float slowRelease;  // 1 - e^(-1/(0.6 fs)), 600 ms base of the slow stage
};

inline OpticalRates opticalRates(float fs) {
    return {timeCoeff(0.01f, fs), timeCoeff(0.072f, fs), timeCoeff(0.6f, fs)};
}

// In two halves, so that the logarithms of many envelopes can be taken
// together: the envelope, then the reduction from log10 of max(envelope, 1e-8).
inline void opticalFollow(OpticalState& s, float det, const OpticalRates& r) {
    followStep(s.envelope, det, r.attack, r.release);
    flushTinyRarely(s.envelope, kEnvelopeFloor);  // the level is floored at 1e-8 anyway
}
inline float opticalReduction(OpticalState& s, float levelLog10, float peak, float modeFactor, const OpticalRates& r) {
    const float level = 20.0f * levelLog10 + 10.0f + 0.24f * peak;
    float over = level;
    if (!(level > 4.0f)) {  // 8 dB quadratic knee
        const float u = std::clamp(level + 4.0f, 0.0f, 8.0f);
        over = u * u * 0.0625f;
    }
    const float target = std::min(peak * 0.01f * modeFactor * over, 32.0f);
    followStep(s.fast, target, r.attack, r.release);
    // The slow stage releases more slowly the more reduction it holds (value before the update).
    followStep(s.slow, target, 0.38f * r.attack, r.slowRelease / (1.0f + 0.08f * s.slow));
    const float reduction = 0.68f * s.fast + 0.32f * s.slow;
    // Tiny dB values give gain 1 either way.
    flushTinyRarely(s.fast);
    flushTinyRarely(s.slow);
    return reduction;
}
// One step on the stereo detector value det (linear peak); peak is Peak Reduction
// in percent (threshold falls 0.24 dB per percent from -10 dBFS). Returns the
// combined reduction G = 0.68 fast + 0.32 slow in dB.
inline float opticalStep(OpticalState& s, float det, float peak, float modeFactor, const OpticalRates& r) {
    opticalFollow(s, det, r);
    return opticalReduction(s, log10Float(std::max(s.envelope, 1e-8f)), peak, modeFactor, r);
}

// ---------------------------------------------------------------------------
// Saturation: three shapers, each with unit small-signal gain

enum SaturationMode : int32_t { kSatTube = 0, kSatTape = 1, kSatSoftClip = 2 };

// Mode from a stored integer value; anything but 1 and 2 is "Tube".
inline int32_t saturationMode(float stored) {
    const int32_t m = static_cast<int32_t>(stored);
    return (m == kSatTape || m == kSatSoftClip) ? m : kSatTube;
}

// Shaper S at drive gd (linear): Tube is tanh around a 0.19 bias with the offset
// tanh(0.19) removed and the slope 1 - tanh^2(0.19) divided out (asymmetric,
// even harmonics); Tape is tanh; Soft Clip is x/(1 + 0.6|x|).
// It is split around its tanh (Soft Clip has none) so that the tanh of many
// values can be taken together: shaperArgument, then shaperFinish with the tanh
// of that argument.
inline float shaperArgument(int32_t mode, float v, float gd) { return mode == kSatTape ? gd * v : gd * v + 0.19f; }

// Of one value (float) or of lanes.
template <class T>
inline T shaperFinish(int32_t mode, T v, T gd, T tanhOfArgument) {
    switch (mode) {
    case kSatTape: return tanhOfArgument / gd;
    case kSatSoftClip: {
        const T u = gd * v;
        return u / (1.0f + 0.6f * magnitude(u)) / gd;
    }
    default: return (tanhOfArgument - 0.1877462f) / (gd * 0.96475136f);
    }
}

// Per-channel memories of a saturator: tone low-pass and previous shaped input.
struct SaturatorChannel {
    float low = 0.0f;
    float previous = 0.0f;
};

// One channel sample: a tilt around the low-pass corner (toneLowpass is the
// one-pole step; tone = 0.006 x Tone %), the shaper at the sample and at the
// half-sample point before it, mixed 0.55 / 0.45, before the output trim. In
// two parts, so that the tanh of many samples can be taken together:
// saturatorPoints advances the memories and gives the two points u and h;
// saturatorFinish mixes their shaped values, given the tanh of their shaper
// arguments (any value for Soft Clip).
inline void saturatorPoints(SaturatorChannel& c, float y, float toneLowpass, float tone, float& u, float& h) {
    onePoleStep(c.low, y, toneLowpass);
    flushTinyRarely(c.low);
    u = y + (y - 2.0f * c.low) * tone;
    h = (c.previous + u) * 0.5f;
    c.previous = u;
}

template <class T>
inline T saturatorFinish(int32_t mode, T u, T h, T gd, T tanhU, T tanhH) {
    return u + 0.55f * (shaperFinish(mode, u, gd, tanhU) - u) + 0.45f * (shaperFinish(mode, h, gd, tanhH) - h);
}

// The asymmetric "Tube" curve leaves DC behind in what it adds to the signal
// (its static offset is removed, the rectified part of a signal is not): that
// part, 0.55 (S(u) - u) + 0.45 (S(h) - h), passes a first-order DC blocker
// y = x - x1 + R y1 with its corner at kSatDcCornerHz before it is added to u.
// The output memory is flushed, so silence gives exact zeros.
struct DcBlocker {
    float x1 = 0.0f, y1 = 0.0f;

    float step(float x, float pole) {
        y1 = x - x1 + pole * y1;
        x1 = x;
        flushTinyRarely(y1);
        return y1;
    }
};

// Work space for saturating a block of frames: the two points of each channel,
// then their shaper arguments and tanh (u left, h left, u right, h right, each
// `count` long), and the drive of each frame.
struct SaturatorScratch {
    float u[2][kChunkFrames], h[2][kChunkFrames];
    float shaped[4 * kChunkFrames];
    float drive[kChunkFrames];
    float blocked[2][kChunkFrames];  // "Tube": the shaped values after the DC blocker

    float* tanhOf(int ch, int point, uint32_t count) { return shaped + (2 * ch + point) * count; }

    // After the points and drives of frames [0, count) are in: arguments and tanh.
    void shape(int32_t mode, uint32_t count) {
        if (mode == kSatSoftClip)
            return;
        for (int ch = 0; ch < 2; ++ch) {
            float* tu = tanhOf(ch, 0, count);
            float* th = tanhOf(ch, 1, count);
            for (uint32_t n = 0; n < count; ++n) {
                tu[n] = shaperArgument(mode, u[ch][n], drive[n]);
                th[n] = shaperArgument(mode, h[ch][n], drive[n]);
            }
        }
        tanhFloatArray(shaped, 4 * count);
    }

    // "Tube" only, after shape: the shaped values of frames [0, count), the
    // curve's addition to the signal through each channel's DC blocker; frames
    // whose blend is not above 0 are left out (blend null: none is). The
    // additions four frames at a time, then the two blockers side by side.
    void blockDc(DcBlocker (&dc)[2], float pole, uint32_t count, const float* blend = nullptr) {
        for (int ch = 0; ch < 2; ++ch) {
            const float* tu = tanhOf(ch, 0, count);
            const float* th = tanhOf(ch, 1, count);
            forFrames(count, [&](auto lanes, uint32_t n) {
                using T = decltype(lanes);
                const T pu = loadLanes<T>(u[ch] + n), ph = loadLanes<T>(h[ch] + n), gd = loadLanes<T>(drive + n);
                storeLanes(blocked[ch] + n, 0.55f * (shaperFinish(kSatTube, pu, gd, loadLanes<T>(tu + n)) - pu) +
                                                0.45f * (shaperFinish(kSatTube, ph, gd, loadLanes<T>(th + n)) - ph));
            });
        }
        DcBlocker left = dc[0], right = dc[1];  // in locals, which the stores cannot be taken to change
        for (uint32_t n = 0; n < count; ++n) {
            if (blend && !(blend[n] > 0.0f))
                continue;
            blocked[0][n] = u[0][n] + left.step(blocked[0][n], pole);
            blocked[1][n] = u[1][n] + right.step(blocked[1][n], pole);
        }
        dc[0] = left;
        dc[1] = right;
    }

    // The shaped value of channel ch at frame n (float) or frames n .. n + 3
    // (Lanes4), before the output trim ("Tube": as blockDc left it).
    template <class T>
    T finish(int32_t mode, int ch, uint32_t n, uint32_t count) {
        if (mode == kSatTube)
            return loadLanes<T>(blocked[ch] + n);
        return saturatorFinish(mode, loadLanes<T>(u[ch] + n), loadLanes<T>(h[ch] + n), loadLanes<T>(drive + n),
                               loadLanes<T>(tanhOf(ch, 0, count) + n), loadLanes<T>(tanhOf(ch, 1, count) + n));
    }
};

}  // namespace tuvo
