#include "Drive.hpp"

#include <cmath>

namespace tuvo {

Drive Drive::fromControls(float drivePercent, float on) {
    Drive d;
    d.amount = drivePercent * 0.01f * on;
    d.curve = 2.1f * d.amount + 1.1f;
    return d;
}

float Drive::finish(float y, float tanhOfArgument) const {
    // At drive +0 a finite y gets (finite) x +0 added, a zero whose sign follows
    // the difference, which is +0 when y is a zero: y + 0 gives the same bits
    // without the tanh.
    if (!active() && std::isfinite(y))
        return y + 0.0f;
    return y + (tanhOfArgument / curve - y) * amount;
}

}  // namespace tuvo
