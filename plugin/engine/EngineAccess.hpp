// Read-only view of an Engine's internal sizes for tests and diagnostic tools.
#pragma once

#include "Engine.hpp"

#include <cstdint>

namespace tuvo {

struct EngineAccess {
    static uint32_t delayLineLength(const Engine& e, int channel);
    static uint32_t roomLineLength(const Engine& e, int channel);
    // The four room tap lengths of a channel, in samples.
    static void roomTaps(const Engine& e, int channel, uint32_t (&taps)[4]);
};

}  // namespace tuvo
