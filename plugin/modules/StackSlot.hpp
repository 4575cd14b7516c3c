// One effect-stack slot: nothing, EQ, FET, Optical or Saturation, run in place
// on the chain's pair between the main saturation and the enhancer.
#pragma once

#include "Biquad.hpp"
#include "BlockConstants.hpp"
#include "DynamicsLaws.hpp"
#include "Memo.hpp"
#include "StackField.hpp"

#include <cstdint>

namespace tuvo {

struct StackSlotState {
    float smoothed[kStackFields] = {};
    float hpf[5] = {1, 0, 0, 0, 0};  // b0 b1 b2 a1 a2
    float bell[5] = {1, 0, 0, 0, 0};
    // Memories, cleared on a type change: from here through `counter`.
    float leftHpf[2] = {}, leftBell[2] = {}, leftSatLow = 0, leftSatPrev = 0;
    float rightHpf[2] = {}, rightBell[2] = {}, rightSatLow = 0, rightSatPrev = 0;
    float fetReduction = 0, fetProgram = 0;
    float optoEnvelope = 0, optoFast = 0, optoSlow = 0;
    DcBlocker satDc[2];  // the saturator's "Tube" DC blockers, left and right
    int32_t counter = 0;
    int32_t currentType = 0;
    // Smoothing is skipped once a pass left every field bit-identical: later passes
    // would too, until a raw field differs from the one seen last.
    float lastRaw[kStackFields] = {};
    bool smoothing = true;
    // Conversions of smoothed fields and of the rate, memoised (not memories).
    CachedGain inputGain, outputGain, opticalGain, driveGain, saturationOutGain;
    CachedExp fetAttack, toneDecay, dcDecay;
    CachedPow10 reductionPow;  // of the optical effect
    Remembered<designHighPass> hpfDesign;
    Remembered<designPeaking> bellDesign;
    float opticalRatesFs = 0.0f;
    float opticalRates[3] = {};  // attack, release, slow release of the optical effect
};

// Activation: smoothed copies take the raw values; memories, counter and type are cleared.
void resetSlot(StackSlotState& state, const float* raw);

// Work space of a block call; holds nothing between calls.
struct SlotScratch {
    float u[2][kChunkFrames];
    float shaped[2 * kChunkFrames];
    float outGain[kChunkFrames], amount[kChunkFrames], enabled[kChunkFrames];
    // FET: input gain, attack and release of each frame; its level, then the
    // level's log10, then its gain's exponent, then the gain.
    float gin[kChunkFrames], attack[kChunkFrames], release[kChunkFrames], level[kChunkFrames];
    SaturatorScratch saturator;
};

// Runs the slot in place on frames [0, count) of the pair, count <= kChunkFrames.
// raw: the slot's 20 raw (clamped, rounded) fields, the same over the block;
// lambda: the 16 ms smoothing coefficient. FET and saturation slots take the
// tanh of their shapers for the whole block at once.
void processSlot(StackSlotState& state, float* left, float* right, uint32_t count, const float* raw, float fs,
                 float lambda, SlotScratch& scratch);

}  // namespace tuvo
