#include "Enhancer.hpp"

namespace tuvo {

void Enhancer::reset(float) {}
void Enhancer::process(float&, float&, float, int32_t) {}

}  // namespace tuvo
