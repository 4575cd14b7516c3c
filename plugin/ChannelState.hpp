// Per-channel filter memories and lines of the chain (index 0 left, 1 right).
#pragma once

#include "Biquad.hpp"
#include "DspMath.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tuvo {

enum EqFilter : uint32_t { kEqLowCut = 0, kEqBody, kEqLowMid, kEqPresence, kEqAir, kEqFilters };

// (The equaliser cascade and the de-ess band keep both channels' memories
// together, in the engine.)
struct ChannelState {
    OnePole roomDamp;            // room damping low-pass (2.9 kHz)
    OnePole delayLowCut;         // delay echo low cut (160 Hz)
    OnePole delayTone;           // delay echo tone low-pass; its value is the echo
    OnePole plosiveLow;          // de-plosive low band
    std::vector<float> delayLine;
    std::vector<float> roomLine;
    uint32_t roomTaps[4] = {1, 1, 1, 1};  // samples

    // Activation: memories and line contents to 0; sizes and taps stay.
    void clear() {
        roomDamp.reset();
        delayLowCut.reset();
        delayTone.reset();
        plosiveLow.reset();
        std::fill(delayLine.begin(), delayLine.end(), 0.0f);
        std::fill(roomLine.begin(), roomLine.end(), 0.0f);
    }
};

}  // namespace tuvo
