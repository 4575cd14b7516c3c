// Drive: blends each channel with a tanh-shaped copy of itself whose
// small-signal gain is 1 (at 100 % a full-scale sample leaves at about 0.312).
#pragma once

#include "FastMath.hpp"
#include "Memo.hpp"

#include <cmath>

namespace tuvo {

struct Drive {
    float amount = 0.0f;  // d = drive % x 0.01 x switch
    float curve = 1.1f;   // kd = 2.1 d + 1.1

    // Per-sample setting from the smoothed Drive (%) and switch.
    static Drive fromControls(float drivePercent, float on);

    float process(float y) const { return active() ? finish(y, tanhFloat(argument(y))) : finish(y, 0.0f); }

    // process in two halves around the tanh, for taking the tanh of many samples
    // together (a float, or frames in lanes); the tanh is needed only while active().
    bool active() const { return !sameBits(amount, 0.0f); }
    template <class T>
    T argument(T y) const {
        return curve * y;
    }
    template <class T>
    T finish(T y, T tanhOfArgument) const;
};

inline Drive Drive::fromControls(float drivePercent, float on) {
    Drive d;
    d.amount = drivePercent * 0.01f * on;
    d.curve = 2.1f * d.amount + 1.1f;
    return d;
}

template <class T>
inline T Drive::finish(T y, T tanhOfArgument) const {
    const T driven = y + (tanhOfArgument / curve - y) * amount;
    if (active())
        return driven;
    // At drive +0 a finite y gets (finite) x +0 added, a zero whose sign follows
    // the difference, which is +0 when y is a zero: y + 0 gives the same bits
    // without the tanh.
    return finite(y) ? y + 0.0f : driven;
}

}  // namespace tuvo
