// The equaliser's filters in cascade order (the engine keeps both channels'
// memories of each together).
#pragma once

#include <cstdint>

namespace tuvo {

enum EqFilter : uint32_t { kEqLowCut = 0, kEqBody, kEqLowMid, kEqPresence, kEqAir, kEqFilters };

}  // namespace tuvo
