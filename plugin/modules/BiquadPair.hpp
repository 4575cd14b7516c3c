// One biquad run on both channels at once: left and right in the two low lanes
// of a Lanes4, with the step of BiquadState in each lane (so the same bits), the
// memories kept in registers over a run of frames.
#pragma once

#include "Biquad.hpp"
#include "DspMath.hpp"
#include "Lanes.hpp"

namespace tuvo {

// Coefficients in every lane.
struct BiquadLanes {
    Lanes4 b0, b1, b2, a1, a2;

    static BiquadLanes of(const BiquadCoeffs& c) {
        return {lanesOf(c.b0), lanesOf(c.b1), lanesOf(c.b2), lanesOf(c.a1), lanesOf(c.a2)};
    }
};

// Left, right (and two unused) values of a pair.
inline Lanes4 pairOf(float left, float right) { return Lanes4{left, right, 0.0f, 0.0f}; }

inline void splitPair(Lanes4 v, float& left, float& right) {
    left = v[0];
    right = v[1];
}

// A design that passes its input through: b0 1, b1 a1, b2 a2 (a peaking or
// shelving band at 0 dB is designed so, bit for bit).
inline bool passesThrough(const BiquadCoeffs& c) {
    return sameBits(c.b0, 1.0f) && sameBits(c.b1, c.a1) && sameBits(c.b2, c.a2);
}

// Every lane of x far enough below the float range that no product of a
// coefficient (at most 2 in magnitude here) and x can overflow (NaN is not).
inline bool withinRange(Lanes4 x) { return allLanes(magnitude(x) < Lanes4{1e38f, 1e38f, 1e38f, 1e38f}); }

struct BiquadPair {
    Lanes4 z1, z2;

    // Both memories +0 in every lane. With a design that passes its input
    // through, a step from rest then gives x + 0 (-0 becomes +0) and leaves the
    // memories at +0, as long as x is within range: b1 x - a1 y and b2 x - a2 y
    // are differences of equal products, which are +0, or of signed zeros,
    // which the flush makes +0.
    bool atRest() const { return !anyLane(((Mask4)z1 | (Mask4)z2) != 0); }

    void load(const BiquadState& left, const BiquadState& right) {
        z1 = pairOf(left.z1, right.z1);
        z2 = pairOf(left.z2, right.z2);
    }

    void store(BiquadState& left, BiquadState& right) const {
        splitPair(z1, left.z1, right.z1);
        splitPair(z2, left.z2, right.z2);
    }

    // Transposed direct form II, memories below 1e-20 set to 0.
    __attribute__((always_inline)) Lanes4 process(const BiquadLanes& c, Lanes4 x) {
        const Lanes4 y = biquadStep(c, x, z1, z2);
        flushTiny(z1);
        flushTiny(z2);
        return y;
    }

    // The same step with the flush as a predicted branch, for loops bound by the
    // chain of steps (the memories come near the floor only as the signal decays
    // into silence, and the test then stays out of the chain). The lanes above
    // the pair hold 0 and stay 0.
    __attribute__((always_inline)) Lanes4 processWithRareFlush(const BiquadLanes& c, Lanes4 x) {
        const Lanes4 y = biquadStep(c, x, z1, z2);
        flushTinyRarely<0x3>(z1);
        flushTinyRarely<0x3>(z2);
        return y;
    }
};

}  // namespace tuvo
