// Fields of one effect stack slot, in storage order: the parameter table's
// stack rows, the slot's processing and the editor index a slot's values by
// these.
#pragma once

#include <cstdint>

namespace tuvo {

enum StackField : uint32_t {
    kSlotType = 0,
    kSlotEnabled,
    kSlotFreq,
    kSlotBell,
    kSlotQ,
    kSlotLowcut,
    kSlotInput,
    kSlotOutput,
    kSlotAttack,
    kSlotRelease,
    kSlotRatio,
    kSlotMix,
    kSlotPeak,
    kSlotGain,
    kSlotOptomix,
    kSlotDrive,
    kSlotTone,
    kSlotSatout,
    kSlotSatmix,
    kSlotSatmode,
};
constexpr uint32_t kStackFields = kSlotSatmode + 1;

}  // namespace tuvo
