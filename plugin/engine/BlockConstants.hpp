// Constants of the chain derived from the sample rate, computed in single
// precision at the start of every block.
#pragma once

#include "DspMath.hpp"

#include <cstdint>

namespace tuvo {

// Largest number of frames a stage processes at a time (the engine's chunk).
// Any size gives the same output; 256 spreads each stage's fixed work (control
// fills, kernel calls and their tails) over more frames than 64 did (about 6 %
// of the chain with 512-frame blocks) while the chunk's buffers stay in the
// second-level cache.
constexpr uint32_t kChunkFrames = 256;

// Corner of the DC blocker after the saturators' "Tube" curve (20 Hz loses 0.04 dB).
constexpr float kSatDcCornerHz = 2.0f;

struct BlockConstants {
    float fs = 44100.0f;
    float dynamicAttack = 0.0f, dynamicRelease = 0.0f;  // e(8 ms), e(95 ms): dynamic-band detectors
    float plosiveAttack = 0.0f, plosiveRelease = 0.0f;  // e(0.75 ms), e(55 ms)
    float riderAverage = 0.0f;                          // 1 - e(47 ms): rider power
    float optoAttack = 0.0f, optoRelease = 0.0f;        // 1 - e(10 ms), 1 - e(72 ms)
    float optoSlowRelease = 0.0f;                       // 1 - e(600 ms)
    float satToneLowpass = 0.0f;                        // 1 - p(2.1 kHz)
    float satDcPole = 0.0f;                             // p(2 Hz), the saturation's DC blocker
    float limiterRelease = 0.0f;                        // 1 - e(75 ms)
    float gateAttack = 0.0f;                            // 1 - e(2.5 ms)
    float delayLowCut = 0.0f;                           // 1 - p(160 Hz)
    float sibAttack = 0.0f, sibRelease = 0.0f;          // 1 - e(0.65 ms), 1 - e(43 ms)
    float smoothing = 0.0f;                             // c16 = 1 - e(16 ms)
    float roomDamping = 0.0f;                           // 1 - p(2.9 kHz)
    float splitLow = 0.0f, splitHigh = 0.0f;            // 1 - p(165 Hz), 1 - p(5.2 kHz): analysis bands
    float peakDecay = 0.0f;                             // e(230 ms)
    uint32_t gateHold = 0;                              // floor(0.035 fs) samples
    float fmax = 0.0f;                                  // 0.44 fs
    float samplesPerMs = 0.0f;                          // 0.001 fs
    uint32_t delayLength = 0, roomLength = 0;           // current line lengths

    static BlockConstants make(float fs, uint32_t delayLength, uint32_t roomLength) {
        BlockConstants k;
        k.fs = fs;
        k.dynamicAttack = timeDecay(0.008f, fs);
        k.dynamicRelease = timeDecay(0.095f, fs);
        k.plosiveAttack = timeDecay(0.00075f, fs);
        k.plosiveRelease = timeDecay(0.055f, fs);
        k.riderAverage = timeCoeff(0.047f, fs);
        k.optoAttack = timeCoeff(0.01f, fs);
        k.optoRelease = timeCoeff(0.072f, fs);
        k.optoSlowRelease = timeCoeff(0.6f, fs);
        k.satToneLowpass = poleCoeff(2100.0f, fs);
        k.satDcPole = poleDecay(kSatDcCornerHz, fs);
        k.limiterRelease = timeCoeff(0.075f, fs);
        k.gateAttack = timeCoeff(0.0025f, fs);
        k.delayLowCut = poleCoeff(160.0f, fs);
        k.sibAttack = timeCoeff(0.00065f, fs);
        k.sibRelease = timeCoeff(0.043f, fs);
        k.smoothing = timeCoeff(0.016f, fs);
        k.roomDamping = poleCoeff(2900.0f, fs);
        k.splitLow = poleCoeff(165.0f, fs);
        k.splitHigh = poleCoeff(5200.0f, fs);
        k.peakDecay = timeDecay(0.23f, fs);
        k.gateHold = static_cast<uint32_t>(0.035f * fs);
        k.fmax = 0.44f * fs;
        k.samplesPerMs = 0.001f * fs;
        k.delayLength = delayLength;
        k.roomLength = roomLength;
        return k;
    }
};

}  // namespace tuvo
