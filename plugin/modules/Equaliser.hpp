// Five-filter equaliser: low cut, then Body, Low Mid, Presence (peaking) and
// Air (high shelf). Each band can move its gain with the level of that band
// (range 0 dB is off; negative cuts, positive boosts).
#pragma once

#include "BiquadPair.hpp"
#include "BlockConstants.hpp"
#include "EqBands.hpp"

namespace tuvo {

constexpr uint32_t kEqBands = 4;  // body, low mid, presence, air

// Smoothed static settings of the cascade.
struct EqControls {
    float cleanup = 75.0f;      // low-cut corner, Hz
    float freq[kEqBands] = {};  // Hz
    float q[kEqBands] = {};     // body 0.82 fixed; air detector 0.7071 (the shelf has slope 1)
    float gain[kEqBands] = {};  // static gain, dB
};

// Raw dynamic thresholds and ranges, dB.
struct EqDynamics {
    float threshold[kEqBands] = {};
    float range[kEqBands] = {};
};

class Equaliser {
public:
    static constexpr float kBodyQ = kEqBandTable[kEqBody].fixedQ;
    static constexpr float kAirDetectorQ = kEqBandTable[kEqAir].fixedQ;

    // Activation: detector memories, envelopes and offsets to 0; coefficients stay.
    void reset();

    // Control tick: low cut, dynamic offsets (glide 0.08 per tick) and band designs.
    void refresh(const EqControls& c, const EqDynamics& dyn, float fs);

    // Band detectors on the stereo input (8 ms attack, 95 ms release); a band
    // with range 0 clears its detector.
    void detect(const float x[2], const EqDynamics& dyn, const BlockConstants& k);

    // One channel through the cascade.
    float process(BiquadState (&mem)[kEqFilters], float x) const;

    const BiquadCoeffs& lowCut() const { return lowCut_; }
    const BiquadCoeffs& band(uint32_t b) const { return band_[b]; }
    float offset(uint32_t b) const { return offset_[b]; }
    float envelope(uint32_t b) const { return envelope_[b]; }

private:
    BiquadCoeffs lowCut_;
    BiquadCoeffs band_[kEqBands];
    BiquadCoeffs detector_[kEqBands];
    // The designs, formed again only when their arguments change.
    Remembered<designHighPass> lowCutDesign_, airDetectorDesign_;
    Remembered<designBandPass> detectorDesign_[kEqBands - 1];
    Remembered<designPeaking> peakDesign_[kEqBands - 1];
    Remembered<designHighShelf> shelfDesign_;
    // Band detectors of both channels four lanes at a time: bands 0 and 1, then
    // 2 and 3, each as left, right; the same operations as BiquadState per lane.
    BiquadLanes detectorLanes_[2];
    BiquadPair detectorMem_[2];
    alignas(16) float envelope_[kEqBands] = {};
    float offset_[kEqBands] = {};  // dB
};

}  // namespace tuvo
