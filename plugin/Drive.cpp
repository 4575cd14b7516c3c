#include "Drive.hpp"

#include <cmath>

namespace tuvo {

Drive Drive::fromControls(float drivePercent, float on) {
    Drive d;
    d.amount = drivePercent * 0.01f * on;
    d.curve = 2.1f * d.amount + 1.1f;
    return d;
}

float Drive::process(float y) const { return y + (std::tanh(curve * y) / curve - y) * amount; }

}  // namespace tuvo
