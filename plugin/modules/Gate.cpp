/*
 * Moves a one-pole gain toward 1 or the floor as the key crosses a hysteresis threshold; process
 * writes only to the caller's memories, using levels that refresh has set.
 */
#include "Gate.hpp"

#include "DspMath.hpp"

namespace tuvo {

void Gate::reset() {
    gain_ = 1.0f;
    open_ = true;
    hold_ = 0;
}

void Gate::refresh(float thresholdDb, float rangeDb, float releaseMs, float fs) {
    threshold_ = thresholdGain_(thresholdDb);
    floor_ = floorGain_(-rangeDb);
    release_ = releaseStep_(0.001f * releaseMs, fs);
}

float Gate::process(Memories& m, float key, float gateOn, const BlockConstants& k) const {
    const float effective = m.open ? threshold_ * 0.71f : threshold_ * 1.0f;  // hysteresis
    float target;
    float rate;
    if (key >= effective) {
        m.hold = k.gateHold;
        m.open = true;
        target = 1.0f;
        rate = k.gateAttack;
    } else if (m.hold == 0) {
        m.open = false;
        // The switch scales the depth, not the state: floor 0.1 with gateOn 0.5 gives target 0.55,
        // and gateOn 0 gives 1.
        target = 1.0f + (floor_ - 1.0f) * gateOn;
        rate = release_;
    } else {
        m.hold = m.hold - 1;
        target = 1.0f;
        rate = k.gateAttack;
    }
    return onePoleStep(m.gain, target, rate);
}

}  // namespace tuvo
