/*
 * Moves a smoothed gain towards 1 while the key exceeds a threshold and, once a hold counted in
 * process calls runs out, towards a floor; refresh sets the threshold, floor and release rate that
 * process reads.
 */
#include "Gate.hpp"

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

float Gate::process(float key, float gateOn, const BlockConstants& k) {
    // An open gate closes about 3 dB lower: opening at 0.01, it holds down to 0.0071.
    const float effective = open_ ? threshold_ * 0.71f : threshold_ * 1.0f;  // hysteresis
    float target;
    float rate;
    if (key >= effective) {
        hold_ = k.gateHold;
        open_ = true;
        target = 1.0f;
        rate = k.gateAttack;
    } else if (hold_ == 0) {
        open_ = false;
        // gateOn = 0 makes the target 1, so a switched-off gate never attenuates.
        target = 1.0f + (floor_ - 1.0f) * gateOn;
        rate = release_;
    } else {
        hold_ = hold_ - 1;
        target = 1.0f;
        rate = k.gateAttack;
    }
    gain_ = gain_ + (target - gain_) * rate;
    return gain_;
}

}  // namespace tuvo
