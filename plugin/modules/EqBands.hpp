// The equaliser's five filters and the parameters that set them, in cascade
// order: the chain designs its filters from this table and the editor's graph
// draws and edits the same bands.
#pragma once

#include "Parameters.hpp"

#include <cstdint>

namespace tuvo {

// The filters in cascade order (the engine keeps both channels' memories of each together).
enum EqFilter : uint32_t { kEqLowCut = 0, kEqBody, kEqLowMid, kEqPresence, kEqAir, kEqFilters };

enum class EqShape { HighPass, Peaking, HighShelf };
constexpr int32_t kNoParameter = -1;

struct EqBand {
    const char* name;
    int32_t frequency;  // parameter indices, kNoParameter where the band has none
    int32_t gain;
    int32_t q;
    int32_t dynThreshold;
    int32_t dynRange;
    EqShape shape;
    float fixedQ;  // without a Q parameter: the bell's Q (Body), the level detector's (Air)
};

constexpr uint32_t kEqBandCount = 5;  // low cut, then the four bands that can act dynamically
constexpr EqBand kEqBandTable[kEqBandCount] = {
    {"Low Cut", kCleanup, kNoParameter, kNoParameter, kNoParameter, kNoParameter, EqShape::HighPass, 0.7071f},
    {"Body", kBodyFrequency, kBody, kNoParameter, kBodyDynThreshold, kBodyDynRange, EqShape::Peaking, 0.82f},
    {"Low Mid", kLowMidFreq, kLowMidGain, kLowMidQ, kLowMidDynThreshold, kLowMidDynRange, EqShape::Peaking, 0.0f},
    {"Presence", kPresenceFreq, kPresenceGain, kPresenceQ, kPresenceDynThreshold, kPresenceDynRange, EqShape::Peaking,
     0.0f},
    {"Air", kAirFrequency, kAir, kNoParameter, kAirDynThreshold, kAirDynRange, EqShape::HighShelf, 0.7071f},
};

// Q of a band from a parameter array in index order.
inline float eqBandQ(const EqBand& band, const float* values) {
    return band.q != kNoParameter ? values[band.q] : band.fixedQ;
}

}  // namespace tuvo
