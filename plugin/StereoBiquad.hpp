// One biquad run on both channels at once: left and right in the two low lanes
// of an SSE register, with exactly the operations of BiquadState::process in
// each lane (so the same bits), the memories kept in registers over a run of
// frames.
#pragma once

#include "Biquad.hpp"
#include "DspMath.hpp"

#include <emmintrin.h>

namespace tuvo {

// Coefficients in every lane.
struct BiquadLanes {
    __m128 b0, b1, b2, a1, a2;

    static BiquadLanes of(const BiquadCoeffs& c) {
        return {_mm_set1_ps(c.b0), _mm_set1_ps(c.b1), _mm_set1_ps(c.b2), _mm_set1_ps(c.a1), _mm_set1_ps(c.a2)};
    }
};

// Left, right (and two unused) values of a pair.
inline __m128 pairOf(float left, float right) { return _mm_setr_ps(left, right, 0.0f, 0.0f); }

inline void splitPair(__m128 v, float& left, float& right) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    left = lanes[0];
    right = lanes[1];
}

// A design that passes its input through: b0 1, b1 a1, b2 a2 (a peaking or
// shelving band at 0 dB is designed so, bit for bit).
inline bool passesThrough(const BiquadCoeffs& c) {
    return sameBits(c.b0, 1.0f) && sameBits(c.b1, c.a1) && sameBits(c.b2, c.a2);
}

// Every lane of x far enough below the float range that no product of a
// coefficient (at most 2 in magnitude here) and x can overflow.
inline bool withinRange(__m128 x) {
    return _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(1e38f))) == 0xf;
}

struct BiquadPair {
    __m128 z1, z2;

    // Both memories +0 in every lane. With a design that passes its input
    // through, a step from rest then gives x + 0 (-0 becomes +0) and leaves the
    // memories at +0, as long as x is within range: b1 x - a1 y and b2 x - a2 y
    // are differences of equal products, which are +0, or of signed zeros,
    // which the flush makes +0.
    bool atRest() const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(z1), zero),
                                           _mm_cmpeq_epi32(_mm_castps_si128(z2), zero));
        return _mm_movemask_epi8(both) == 0xffff;
    }

    void load(const BiquadState& left, const BiquadState& right) {
        z1 = pairOf(left.z1, right.z1);
        z2 = pairOf(left.z2, right.z2);
    }

    void store(BiquadState& left, BiquadState& right) const {
        splitPair(z1, left.z1, right.z1);
        splitPair(z2, left.z2, right.z2);
    }

    // Transposed direct form II, memories below 1e-20 set to 0.
    __attribute__((always_inline)) __m128 process(const BiquadLanes& c, __m128 x) {
        const __m128 y = step(c, x);
        z1 = flush(z1);
        z2 = flush(z2);
        return y;
    }

    // The same step with the flush as a predicted branch, for loops bound by the
    // chain of steps (the memories come near the floor only as the signal decays
    // into silence, and the test then stays out of the chain). The lanes above
    // the pair hold 0 and stay 0.
    __attribute__((always_inline)) __m128 processWithRareFlush(const BiquadLanes& c, __m128 x) {
        const __m128 y = step(c, x);
        flushTinyRarely<0x3>(z1);
        flushTinyRarely<0x3>(z2);
        return y;
    }

    static __m128 flush(__m128 v) {
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
        return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kMemoryFloor)), v);
    }

private:
    // The step before the flush: the output, the new memories.
    __attribute__((always_inline)) __m128 step(const BiquadLanes& c, __m128 x) {
        const __m128 y = _mm_add_ps(_mm_mul_ps(c.b0, x), z1);
        z1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(c.b1, x), _mm_mul_ps(c.a1, y)), z2);
        z2 = _mm_sub_ps(_mm_mul_ps(c.b2, x), _mm_mul_ps(c.a2, y));
        return y;
    }
};

}  // namespace tuvo
