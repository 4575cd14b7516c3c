#include "StackSlot.hpp"

namespace tuvo {

void resetSlot(StackSlotState&, const float*) {}
void processSlot(StackSlotState&, float&, float&, const float*, float, float) {}

}  // namespace tuvo
