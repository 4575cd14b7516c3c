// Input stage: input trim, de-plosive (a cut of the low band driven by its own
// peak follower) and the vocal rider (a slow gain toward a target level,
// recomputed on control ticks).
#pragma once

#include "BlockConstants.hpp"

namespace tuvo {

// Smoothed controls of the stage.
struct InputStageControls {
    float plosiveAmount = 0.0f;  // %
    float plosiveOn = 0.0f;      // switch weight
    float riderAmount = 0.0f;    // %
    float riderTarget = 0.0f;    // dB
    float riderOn = 0.0f;        // switch weight
};

class InputStage {
public:
    // Activation: low bands, follower, power and rider gain back to rest; coefficients stay.
    void reset();

    // Control-tick refreshes.
    void refreshLowBand(float plosiveHz, float fs);
    void refreshRider(float speedMs, float fs);

    // The stage's running values: the low bands of the de-plosive, its
    // follower, the rider's mean square and gain. A run of frames works on a
    // copy (taken with memories, put back with keep), which the stores of the
    // frames' results cannot be taken to change.
    struct Memories {
        float low[2];
        float envelope, power, riderGainDb, riderGain;
    };
    Memories memories() const { return {{low_[0], low_[1]}, envelope_, power_, riderGainDb_, riderGain_}; }
    void keep(const Memories& m) {
        low_[0] = m.low[0];
        low_[1] = m.low[1];
        envelope_ = m.envelope;
        power_ = m.power;
        riderGainDb_ = m.riderGainDb;
        riderGain_ = m.riderGain;
    }

    // Processes the dry pair d into x with the input gain gin; on a tick the rider
    // gain is recomputed. Returns the key level max(|dL|, |dR|) gin.
    float process(Memories& m, const float d[2], float x[2], float gin, bool tick, const InputStageControls& c,
                  const BlockConstants& k) const;

private:
    float low_[2] = {};      // de-plosive low band of each channel
    float envelope_ = 0.0f;  // de-plosive peak follower of the low band
    float power_ = 0.0f;     // rider mean square
    float riderGainDb_ = 0.0f;
    float riderGain_ = 1.0f;         // held between ticks
    float lowCoeff_ = 0.0f;          // 1 - e^(-2 pi f / fs), f = plosive_frequency
    float riderRate_ = 0.0f;         // 1 - e^(-1/(speed fs))
    Remembered<poleCoeff> lowPole_;  // formed again only when their arguments change
    Remembered<timeCoeff> riderStep_;
};

}  // namespace tuvo
