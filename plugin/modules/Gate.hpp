// Noise gate keyed by the trimmed input level: opens at the threshold, closes
// about 3 dB below it (0.71), holds 35 ms, then falls to the floor set by Range.
#pragma once

#include "BlockConstants.hpp"

#include <cstdint>

namespace tuvo {

class Gate {
public:
    // Activation: gain 1, open, no hold; threshold, floor and release rate stay.
    void reset();

    // Control tick: levels and release rate from the smoothed controls.
    void refresh(float thresholdDb, float rangeDb, float releaseMs, float fs);

    // The running values: gain, open state (hysteresis) and remaining hold. A
    // run of frames works on a copy (memories, then keep), which the stores of
    // the frames' results cannot be taken to change.
    struct Memories {
        float gain;
        bool open;
        uint32_t hold;
    };
    Memories memories() const { return {gain_, open_, hold_}; }
    void keep(const Memories& m) {
        gain_ = m.gain;
        open_ = m.open;
        hold_ = m.hold;
    }

    // One key sample on the memories; returns the gate gain. gateOn is the smoothed switch.
    float process(Memories& m, float key, float gateOn, const BlockConstants& k) const;

private:
    float threshold_ = 0.0f;                // linear
    float floor_ = 1.0f;                    // linear gain when closed
    float release_ = 0.0f;                  // one-pole step
    CachedGain thresholdGain_, floorGain_;  // formed again only when their arguments change
    Remembered<timeCoeff> releaseStep_;
    float gain_ = 1.0f;
    bool open_ = true;
    uint32_t hold_ = 0;  // remaining hold samples
};

}  // namespace tuvo
