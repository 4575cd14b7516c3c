#include "StackSlot.hpp"

#include "Biquad.hpp"
#include "BiquadPair.hpp"
#include "DspMath.hpp"
#include "DynamicsLaws.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tuvo {

namespace {

// Short names of the slot's fields (StackField).
// clang-format off
enum Field : int {
    kType = kSlotType, kEnabled = kSlotEnabled, kFreq = kSlotFreq, kBell = kSlotBell, kQ = kSlotQ,
    kLowCut = kSlotLowcut, kInput = kSlotInput, kOutput = kSlotOutput, kAttack = kSlotAttack,
    kRelease = kSlotRelease, kRatio = kSlotRatio, kMix = kSlotMix, kPeak = kSlotPeak, kGain = kSlotGain,
    kOptoMix = kSlotOptomix, kDrive = kSlotDrive, kTone = kSlotTone, kSatOut = kSlotSatout,
    kSatMix = kSlotSatmix, kSatMode = kSlotSatmode, kFieldCount = kStackFields
};
// clang-format on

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
    s.satDc[0] = s.satDc[1] = DcBlocker{};
    s.counter = 0;
}

// The frame's gained peak, floored for the logarithm.
inline float fetLevel(const float* x, float gin) {
    return std::max(std::max(std::fabs(x[0]), std::fabs(x[1])) * gin, 1e-8f);
}

// One frame of the optical leveller, always in the 0.68 "compress" law.
void opticalFrame(StackSlotState& s, float* x, float fs, float e) {
    const float* p = s.smoothed;
    if (!sameBits(fs, s.opticalRatesFs)) {  // three exps that depend on the rate alone
        const OpticalRates r = opticalRates(fs);
        s.opticalRates[0] = r.attack;
        s.opticalRates[1] = r.release;
        s.opticalRates[2] = r.slowRelease;
        s.opticalRatesFs = fs;
    }
    OpticalState st{s.optoEnvelope, s.optoFast, s.optoSlow};
    const float reduction = opticalStep(st, std::max(std::fabs(x[0]), std::fabs(x[1])), p[kPeak], kOpticalCompress,
                                        OpticalRates{s.opticalRates[0], s.opticalRates[1], s.opticalRates[2]});
    s.optoEnvelope = st.envelope;
    s.optoFast = st.fast;
    s.optoSlow = st.slow;

    const float g = s.reductionPow(-reduction / 20.0f);
    const float gain = s.opticalGain(p[kGain]);
    const float amount = p[kOptoMix] / 100.0f;
    for (int ch = 0; ch < 2; ++ch)
        x[ch] = x[ch] + (x[ch] * gain * g - x[ch]) * amount * e;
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
    if (type == kEmpty)
        return type;

    if (firstOfBlock && std::memcmp(raw, state.lastRaw, sizeof(state.lastRaw)) != 0) {
        std::memcpy(state.lastRaw, raw, sizeof(state.lastRaw));
        state.smoothing = true;
    }
    if (state.smoothing)
        smoothFields(state, raw, lambda);
    return type;
}

// Low cut then bell, both channels in lanes; the designs are refreshed
// every 16th EQ frame, the first after a reset included. The first frame's
// beginFrame may clear the memories, so they are loaded after it.
void processEq(StackSlotState& s, float* left, float* right, uint32_t count, const float* raw, float fs, float lambda) {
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
        const Lanes4 x = pairOf(left[n], right[n]);
        const Lanes4 y = bell.processWithRareFlush(bellLanes, hpf.processWithRareFlush(hpfLanes, x));
        splitPair(x + (y - x) * s.smoothed[kEnabled], left[n], right[n]);
    }
    splitPair(hpf.z1, s.leftHpf[0], s.rightHpf[0]);
    splitPair(hpf.z2, s.leftHpf[1], s.rightHpf[1]);
    splitPair(bell.z1, s.leftBell[0], s.rightBell[0]);
    splitPair(bell.z2, s.leftBell[1], s.rightBell[1]);
}

// FET compressor detecting on the slot's own input pair: detector and gains
// frame by frame, the level's logarithms, the release coefficients, the gains'
// powers and the colour's tanh each for the whole block, then the blends.
void processFet(StackSlotState& state, float* left, float* right, uint32_t count, const float* raw, float fs,
                float lambda, SlotScratch& scratch) {
    float* const x[2] = {left, right};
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
        const float pair[2] = {left[n], right[n]};
        scratch.level[n] = fetLevel(pair, scratch.gin[n]);
    }
    log10FloatArray(scratch.level, count);
    // Targets and program levels, every release coefficient at once, then the
    // reductions and their gains' exponents.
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
        for (int ch = 0; ch < 2; ++ch) {
            scratch.u[ch][n] = x[ch][n] * scratch.gin[n] * scratch.level[n];
            scratch.shaped[ch * count + n] = fetColourArgument(scratch.u[ch][n], mode);
        }
    }
    tanhFloatArray(scratch.shaped, 2 * count);
    for (uint32_t n = 0; n < count; ++n)  // the colour blended into the pair
        for (int ch = 0; ch < 2; ++ch) {
            const float y =
                fetColourFinish(scratch.u[ch][n], scratch.shaped[ch * count + n], mode) * scratch.outGain[n];
            x[ch][n] = x[ch][n] + (y - x[ch][n]) * scratch.amount[n] * scratch.enabled[n];
        }
}

// Saturator: tilt around 2.1 kHz, shaper at the sample and the half-sample
// before it, the shapers' tanh for the whole block.
void processSaturation(StackSlotState& state, float* left, float* right, uint32_t count, const float* raw, float fs,
                       float lambda, SlotScratch& scratch) {
    float* const x[2] = {left, right};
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
            for (int ch = 0; ch < 2; ++ch)
                c[ch] = {*channel(state, ch).satLow, *channel(state, ch).satPrev};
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
    if (mode == kSatTube)
        sat.blockDc(state.satDc, state.dcDecay(-kTwoPi * kSatDcCornerHz / fs), count);
    forFrames(count, [&](auto lanes, uint32_t n) {
        using T = decltype(lanes);
        for (int ch = 0; ch < 2; ++ch) {
            const T y = sat.finish<T>(mode, ch, n, count) * loadLanes<T>(scratch.outGain + n);
            const T v = loadLanes<T>(x[ch] + n);
            storeLanes(x[ch] + n, v + (y - v) * loadLanes<T>(scratch.amount + n) * loadLanes<T>(scratch.enabled + n));
        }
    });
}

// Optical leveller, frame by frame.
void processOptical(StackSlotState& state, float* left, float* right, uint32_t count, const float* raw, float fs,
                    float lambda) {
    for (uint32_t n = 0; n < count; ++n) {
        beginFrame(state, raw, lambda, n == 0);
        float x[2] = {left[n], right[n]};
        opticalFrame(state, x, fs, state.smoothed[kEnabled]);  // every effect fades with the slot's switch
        left[n] = x[0];
        right[n] = x[1];
    }
}

}  // namespace

void processSlot(StackSlotState& state, float* left, float* right, uint32_t count, const float* raw, float fs,
                 float lambda, SlotScratch& scratch) {
    switch (static_cast<int32_t>(raw[kType])) {
    case kEmpty:
        if (state.currentType != kEmpty)
            beginFrame(state, raw, lambda);  // clears the memories; nothing runs
        break;
    case kEq: processEq(state, left, right, count, raw, fs, lambda); break;
    case kFet: processFet(state, left, right, count, raw, fs, lambda, scratch); break;
    case kOptical: processOptical(state, left, right, count, raw, fs, lambda); break;
    default: processSaturation(state, left, right, count, raw, fs, lambda, scratch); break;
    }
}

}  // namespace tuvo
