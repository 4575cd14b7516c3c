// The equaliser's filters in cascade order (the engine keeps both channels'
// memories of each together).
#pragma once

#include "InstructionSet.hpp"

#include <cstdint>

namespace tuvo {
TUVO_CORE_BEGIN

enum EqFilter : uint32_t { kEqLowCut = 0, kEqBody, kEqLowMid, kEqPresence, kEqAir, kEqFilters };

TUVO_CORE_END
}  // namespace tuvo
