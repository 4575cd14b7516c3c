#include "StackSlot.hpp"

#include "Biquad.hpp"
#include "DspMath.hpp"
#include "DynamicsLaws.hpp"
#include "StereoBiquad.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tuvo {
TUVO_CORE_BEGIN

namespace {

// Field indices of a slot's 20 values.
enum Field : int {
    kType = 0,
    kEnabled,
    kFreq,
    kBell,
    kQ,
    kLowCut,
    kInput,
    kOutput,
    kAttack,
    kRelease,
    kRatio,
    kMix,
    kPeak,
    kGain,
    kOptoMix,
    kDrive,
    kTone,
    kSatOut,
    kSatMix,
    kSatMode,
    kFieldCount
};

enum SlotType : int32_t { kEmpty = 0, kEq = 1, kFet = 2, kOptical = 3 };  // 4 and above: saturation

constexpr float kSnap = 0.001f;           // smoothed fields jump to the target within this
constexpr float kSaturationTone = 13194;  // exponent constant of the 2.1 kHz tone one-pole

// The slot keeps its coefficient sets as plain arrays b0 b1 b2 a1 a2.
inline BiquadCoeffs loadCoeffs(const float c[5]) { return {c[0], c[1], c[2], c[3], c[4]}; }
inline void storeCoeffs(float c[5], const BiquadCoeffs& b) {
    c[0] = b.b0;
    c[1] = b.b1;
    c[2] = b.b2;
    c[3] = b.a1;
    c[4] = b.a2;
}

// One TDF-II step on a memory pair z1, z2 (flushed below 1e-20).
inline float runBiquad(float z[2], const BiquadCoeffs& c, float x) {
    BiquadState s{z[0], z[1]};
    const float y = s.process(c, x);
    z[0] = s.z1;
    z[1] = s.z2;
    return y;
}

// Per-channel view of the slot's memories.
struct ChannelMemories {
    float* hpf;
    float* bell;
    float* satLow;
    float* satPrev;
};

inline ChannelMemories channel(StackSlotState& s, int ch) {
    return ch == 0 ? ChannelMemories{s.leftHpf, s.leftBell, &s.leftSatLow, &s.leftSatPrev}
                   : ChannelMemories{s.rightHpf, s.rightBell, &s.rightSatLow, &s.rightSatPrev};
}

// Everything from the left low-cut memories through the coefficient counter;
// the coefficient sets and the smoothed values are not memories.
void clearMemories(StackSlotState& s) {
    for (int ch = 0; ch < 2; ++ch) {
        ChannelMemories m = channel(s, ch);
        m.hpf[0] = m.hpf[1] = m.bell[0] = m.bell[1] = 0.0f;
        *m.satLow = *m.satPrev = 0.0f;
    }
    s.fetReduction = s.fetProgram = 0.0f;
    s.optoEnvelope = s.optoFast = s.optoSlow = 0.0f;
    s.counter = 0;
}

// Low cut then bell; the designs are refreshed every 16th EQ call, the first
// call after a reset included.
void processEq(StackSlotState& s, float* x, float fs, float e) {
    const int32_t old = s.counter;
    s.counter = static_cast<int32_t>(static_cast<uint32_t>(old) + 1u);  // wraps, never overflows
    if ((old & 15) == 0) {
        storeCoeffs(s.hpf, s.hpfDesign(s.smoothed[kLowCut], fs));
        storeCoeffs(s.bell, s.bellDesign(s.smoothed[kFreq], s.smoothed[kQ], s.smoothed[kBell], fs));
    }
    const BiquadCoeffs hpf = loadCoeffs(s.hpf), bell = loadCoeffs(s.bell);
    for (int ch = 0; ch < 2; ++ch) {
        ChannelMemories m = channel(s, ch);
        const float y = runBiquad(m.bell, bell, runBiquad(m.hpf, hpf, x[ch]));
        x[ch] = x[ch] + (y - x[ch]) * e;
    }
}

// FET compressor detecting on the slot's own input pair, up to the colour: the
// gained pair u, the output trim and the mix of one frame.
struct FetFrame {
    float u[2];
    float outGain, amount;
};

// The detector step for log10 of the frame's gained peak (floored at 1e-8);
// returns the exponent of 10 of the gain.
float fetExponent(StackSlotState& s, float levelLog10, float attackUs, float releaseMs, float fs,
                  const FetMode& mode) {
    const float target = fetTarget(20.0f * levelLog10, mode);
    FetState st{s.fetReduction, s.fetProgram};
    const float reduction = fetStep(st, target, attackUs, releaseMs, fs, mode, s.fetAttack);
    s.fetReduction = st.reduction;
    s.fetProgram = st.program;
    return -reduction / 20.0f;
}

// The frame's gained peak, floored for the logarithm.
inline float fetLevel(const float* x, float gin) {
    return std::max(std::max(std::fabs(x[0]), std::fabs(x[1])) * gin, 1e-8f);
}

FetFrame fetFrame(StackSlotState& s, const float* x, float fs, const FetMode& mode) {
    const float* p = s.smoothed;
    const float gin = s.inputGain(p[kInput]);
    FetFrame f;
    f.outGain = s.outputGain(p[kOutput]);

    const float g =
        s.reductionPow(fetExponent(s, log10Float(fetLevel(x, gin)), p[kAttack], p[kRelease], fs, mode));
    f.amount = p[kMix] / 100.0f;
    for (int ch = 0; ch < 2; ++ch) f.u[ch] = x[ch] * gin * g;
    return f;
}

// The FET frame's colour (from the tanh of its argument) blended into x.
inline float fetBlend(float x, float u, float colourTanh, const FetFrame& f, const FetMode& mode, float e) {
    const float y = fetColourFinish(u, colourTanh, mode) * f.outGain;
    return x + (y - x) * f.amount * e;
}

void processFet(StackSlotState& s, float* x, float fs, float e, const float* raw) {
    const FetMode& mode = fetMode(static_cast<int32_t>(raw[kRatio]));
    const FetFrame f = fetFrame(s, x, fs, mode);
    for (int ch = 0; ch < 2; ++ch)
        x[ch] = fetBlend(x[ch], f.u[ch], tanhFloat(fetColourArgument(f.u[ch], mode)), f, mode, e);
}

// Optical leveller, always in the 0.68 "compress" law.
void processOptical(StackSlotState& s, float* x, float fs, float e) {
    const float* p = s.smoothed;
    if (!sameBits(fs, s.opticalRatesFs)) {  // three exps that depend on the rate alone
        const OpticalRates r = opticalRates(fs);
        s.opticalRates[0] = r.attack;
        s.opticalRates[1] = r.release;
        s.opticalRates[2] = r.slowRelease;
        s.opticalRatesFs = fs;
    }
    OpticalState st{s.optoEnvelope, s.optoFast, s.optoSlow};
    const float reduction = opticalStep(st, std::max(std::fabs(x[0]), std::fabs(x[1])), p[kPeak],
                                        kOpticalCompress,
                                        OpticalRates{s.opticalRates[0], s.opticalRates[1], s.opticalRates[2]});
    s.optoEnvelope = st.envelope;
    s.optoFast = st.fast;
    s.optoSlow = st.slow;

    const float g = s.reductionPow(-reduction / 20.0f);
    const float gain = s.opticalGain(p[kGain]);
    const float amount = p[kOptoMix] / 100.0f;
    for (int ch = 0; ch < 2; ++ch) x[ch] = x[ch] + (x[ch] * gain * g - x[ch]) * amount * e;
}

// Saturator: tilt around 2.1 kHz, shaper at the sample and the half-sample before.
void processSaturation(StackSlotState& s, float* x, float fs, float e, const float* raw) {
    const float* p = s.smoothed;
    const float drive = s.driveGain(p[kDrive]);
    const float gout = s.saturationOutGain(p[kSatOut]);
    const float tone = p[kTone] * 0.006f;
    const float toneLowpass = 1.0f - s.toneDecay(-kSaturationTone / fs);
    const int32_t mode = saturationMode(raw[kSatMode]);
    const float amount = p[kSatMix] / 100.0f;
    for (int ch = 0; ch < 2; ++ch) {
        ChannelMemories m = channel(s, ch);
        SaturatorChannel c{*m.satLow, *m.satPrev};
        const float y = saturatorSample(c, x[ch], toneLowpass, tone, drive, mode) * gout;
        *m.satLow = c.low;
        *m.satPrev = c.previous;
        x[ch] = x[ch] + (y - x[ch]) * amount * e;
    }
}

}  // namespace

void resetSlot(StackSlotState& state, const float* raw) {
    std::memcpy(state.smoothed, raw, sizeof(state.smoothed));
    clearMemories(state);
    state.currentType = kEmpty;
    state.smoothing = true;
}

namespace {

// One smoothing step of every field; smoothing stays on while any field moved.
__attribute__((noinline)) void smoothFields(StackSlotState& state, const float* raw, float lambda) {
    bool changed = false;
    for (int f = kEnabled; f < kFieldCount; ++f) {
        const float before = state.smoothed[f];
        const float d = raw[f] - before;
        if (std::fabs(d) < kSnap)
            state.smoothed[f] = raw[f];
        else
            state.smoothed[f] += lambda * d;
        changed |= !sameBits(before, state.smoothed[f]);
    }
    state.smoothing = changed;
}

__attribute__((noinline)) void changeType(StackSlotState& state, const float* raw, int32_t type) {
    std::memcpy(state.smoothed, raw, sizeof(state.smoothed));
    clearMemories(state);
    state.currentType = type;
    state.smoothing = true;
}

// Type change and 16 ms smoothing of every field but the type, for one frame.
// A new type starts from cold memories and jumps its smoothed fields. Within a
// block the raw fields do not change, so only its first frame compares them;
// the smoothing step runs only while some field moves or the raw fields changed.
__attribute__((always_inline)) inline int32_t beginFrame(StackSlotState& state, const float* raw, float lambda,
                                                         bool firstOfBlock = true) {
    const int32_t type = static_cast<int32_t>(raw[kType]);
    if (type != state.currentType)
        changeType(state, raw, type);
    if (type == kEmpty) return type;

    if (firstOfBlock && std::memcmp(raw, state.lastRaw, sizeof(state.lastRaw)) != 0) {
        std::memcpy(state.lastRaw, raw, sizeof(state.lastRaw));
        state.smoothing = true;
    }
    if (state.smoothing)
        smoothFields(state, raw, lambda);
    return type;
}

}  // namespace

namespace {

// One frame of any type; firstOfBlock as for beginFrame.
void processFrame(StackSlotState& state, float& left, float& right, const float* raw, float fs, float lambda,
                  bool firstOfBlock) {
    const int32_t type = beginFrame(state, raw, lambda, firstOfBlock);
    if (type == kEmpty) return;
    const float e = state.smoothed[kEnabled];  // every effect fades with the slot's switch

    float x[2] = {left, right};
    switch (type) {
    case kEq: processEq(state, x, fs, e); break;
    case kFet: processFet(state, x, fs, e, raw); break;
    case kOptical: processOptical(state, x, fs, e); break;
    default: processSaturation(state, x, fs, e, raw); break;
    }
    left = x[0];
    right = x[1];
}

// EQ frames of a block with both channels in SSE lanes (the operations of
// processEq in each lane); the first frame's beginFrame may clear the memories,
// so they are loaded after it.
void processEqBlock(StackSlotState& s, float* left, float* right, uint32_t count, const float* raw, float fs,
                    float lambda) {
    BiquadPair hpf{}, bell{};
    BiquadLanes hpfLanes{}, bellLanes{};
    for (uint32_t n = 0; n < count; ++n) {
        beginFrame(s, raw, lambda, n == 0);
        if (n == 0) {
            hpf.z1 = pairOf(s.leftHpf[0], s.rightHpf[0]);
            hpf.z2 = pairOf(s.leftHpf[1], s.rightHpf[1]);
            bell.z1 = pairOf(s.leftBell[0], s.rightBell[0]);
            bell.z2 = pairOf(s.leftBell[1], s.rightBell[1]);
            hpfLanes = BiquadLanes::of(loadCoeffs(s.hpf));
            bellLanes = BiquadLanes::of(loadCoeffs(s.bell));
        }
        const int32_t old = s.counter;
        s.counter = static_cast<int32_t>(static_cast<uint32_t>(old) + 1u);
        if ((old & 15) == 0) {
            storeCoeffs(s.hpf, s.hpfDesign(s.smoothed[kLowCut], fs));
            storeCoeffs(s.bell, s.bellDesign(s.smoothed[kFreq], s.smoothed[kQ], s.smoothed[kBell], fs));
            hpfLanes = BiquadLanes::of(loadCoeffs(s.hpf));
            bellLanes = BiquadLanes::of(loadCoeffs(s.bell));
        }
        const __m128 x = pairOf(left[n], right[n]);
        const __m128 y = bell.processWithRareFlush(bellLanes, hpf.processWithRareFlush(hpfLanes, x));
        const __m128 e = _mm_set1_ps(s.smoothed[kEnabled]);
        splitPair(_mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(y, x), e)), left[n], right[n]);
    }
    splitPair(hpf.z1, s.leftHpf[0], s.rightHpf[0]);
    splitPair(hpf.z2, s.leftHpf[1], s.rightHpf[1]);
    splitPair(bell.z1, s.leftBell[0], s.rightBell[0]);
    splitPair(bell.z2, s.leftBell[1], s.rightBell[1]);
}

}  // namespace

void processSlot(StackSlotState& state, float& left, float& right, const float* raw, float fs, float lambda) {
    processFrame(state, left, right, raw, fs, lambda, true);
}

void processSlot(StackSlotState& state, float* left, float* right, uint32_t count, const float* raw, float fs,
                 float lambda, SlotScratch& scratch) {
    const int32_t type = static_cast<int32_t>(raw[kType]);
    if (type == kEmpty && state.currentType == kEmpty)
        return;  // nothing to clear, nothing to run
    if (type == kEq && count > 1) {
        processEqBlock(state, left, right, count, raw, fs, lambda);
        return;
    }
    if (count == 1 || type == kEq || type == kOptical || type == kEmpty) {  // frame by frame
        for (uint32_t n = 0; n < count; ++n) processFrame(state, left[n], right[n], raw, fs, lambda, n == 0);
        return;
    }
    float* const x[2] = {left, right};
    if (type != kFet) {  // saturation
        SaturatorScratch& sat = scratch.saturator;
        const int32_t mode = saturationMode(raw[kSatMode]);
        const float toneLowpass = 1.0f - state.toneDecay(-kSaturationTone / fs);  // the rate's alone
        // The memories in locals over the block (the first frame's beginFrame may
        // clear them, so they are loaded after it), which the stores to the
        // scratch arrays cannot be taken to change.
        SaturatorChannel c[2];
        for (uint32_t n = 0; n < count; ++n) {
            beginFrame(state, raw, lambda, n == 0);
            if (n == 0)
                for (int ch = 0; ch < 2; ++ch) c[ch] = {*channel(state, ch).satLow, *channel(state, ch).satPrev};
            scratch.enabled[n] = state.smoothed[kEnabled];
            const float* p = state.smoothed;
            sat.drive[n] = state.driveGain(p[kDrive]);
            scratch.outGain[n] = state.saturationOutGain(p[kSatOut]);
            const float tone = p[kTone] * 0.006f;
            scratch.amount[n] = p[kSatMix] / 100.0f;
            for (int ch = 0; ch < 2; ++ch)
                saturatorPoints(c[ch], x[ch][n], toneLowpass, tone, sat.u[ch][n], sat.h[ch][n]);
        }
        for (int ch = 0; ch < 2; ++ch) {
            *channel(state, ch).satLow = c[ch].low;
            *channel(state, ch).satPrev = c[ch].previous;
        }
        sat.shape(mode, count);
        uint32_t n = 0;
        for (; n + 4 <= count; n += 4)  // four frames at a time, then the rest one by one
            for (int ch = 0; ch < 2; ++ch) {
                const __m128 y = _mm_mul_ps(sat.finish4(mode, ch, n, count), _mm_loadu_ps(scratch.outGain + n));
                const __m128 v = _mm_loadu_ps(x[ch] + n);
                const __m128 blend = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(y, v), _mm_loadu_ps(scratch.amount + n)),
                                                _mm_loadu_ps(scratch.enabled + n));
                _mm_storeu_ps(x[ch] + n, _mm_add_ps(v, blend));
            }
        for (; n < count; ++n)
            for (int ch = 0; ch < 2; ++ch) {
                const float y = sat.finish(mode, ch, n, count) * scratch.outGain[n];
                x[ch][n] = x[ch][n] + (y - x[ch][n]) * scratch.amount[n] * scratch.enabled[n];
            }
        return;
    }
    // FET: detector and gains frame by frame, the colour's tanh for the whole
    // block, then the blends.
    const FetMode& mode = fetMode(static_cast<int32_t>(raw[kRatio]));
    for (uint32_t n = 0; n < count; ++n) {
        beginFrame(state, raw, lambda, n == 0);
        const float* p = state.smoothed;
        scratch.enabled[n] = p[kEnabled];
        scratch.gin[n] = state.inputGain(p[kInput]);
        scratch.outGain[n] = state.outputGain(p[kOutput]);
        scratch.amount[n] = p[kMix] / 100.0f;
        scratch.attack[n] = p[kAttack];
        scratch.release[n] = p[kRelease];
        const float x[2] = {left[n], right[n]};
        scratch.level[n] = fetLevel(x, scratch.gin[n]);
    }
    log10FloatArray(scratch.level, count);
    // Targets and program levels, every release coefficient at once, then the
    // reductions (as fetExponent).
    // The detector states in a local, which the stores to the scratch arrays cannot be taken to change.
    FetState st{state.fetReduction, state.fetProgram};
    for (uint32_t n = 0; n < count; ++n) {
        scratch.level[n] = fetTarget(20.0f * scratch.level[n], mode);
        scratch.release[n] = fetProgramStep(st, scratch.level[n], scratch.release[n], fs, mode);
    }
    expFloatArray(scratch.release, count);
    for (uint32_t n = 0; n < count; ++n) {
        const float reduction =
            fetReductionStep(st, scratch.level[n], scratch.attack[n], fs, mode, state.fetAttack, scratch.release[n]);
        scratch.level[n] = -reduction / 20.0f;
    }
    state.fetReduction = st.reduction;
    state.fetProgram = st.program;
    pow10FloatArray(scratch.level, count);
    for (uint32_t n = 0; n < count; ++n) {
        const float x[2] = {left[n], right[n]};
        for (int ch = 0; ch < 2; ++ch) {
            scratch.u[ch][n] = x[ch] * scratch.gin[n] * scratch.level[n];
            scratch.shaped[ch * count + n] = fetColourArgument(scratch.u[ch][n], mode);
        }
    }
    tanhFloatArray(scratch.shaped, 2 * count);
    for (uint32_t n = 0; n < count; ++n) {
        FetFrame f;
        f.outGain = scratch.outGain[n];
        f.amount = scratch.amount[n];
        for (int ch = 0; ch < 2; ++ch)
            x[ch][n] = fetBlend(x[ch][n], scratch.u[ch][n], scratch.shaped[ch * count + n], f, mode, scratch.enabled[n]);
    }
}

TUVO_CORE_END
}  // namespace tuvo
