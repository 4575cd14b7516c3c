#include "StereoEffects.hpp"

namespace tuvo {

void StereoEffects::prepare(float) {}
void StereoEffects::reset() {}
void StereoEffects::process(float&, float&, const StereoEffectsParams&) {}

}  // namespace tuvo
