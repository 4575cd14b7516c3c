// Four floats processed together: left and right of a pair, four bands, or four
// frames. The type is the compiler's vector extension, as in the math kernels
// (FastMath.hpp, Butterflies.hpp), rather than a wrapper class or the
// processor's intrinsics: its +, -, *, / and comparisons are the scalar
// operations lane by lane (so a lane gives the scalar form's bits, and no
// multiply-add is fused under -ffp-contract=off), a float operand is taken in
// every lane, the same template serves float and Lanes4, and GCC and Clang
// map it to SSE on x86-64, NEON on ARM, scalar code elsewhere. A comparison
// gives a Mask4 lane of all ones where it holds, which `?:` selects with.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tuvo {
typedef float Lanes4 __attribute__((vector_size(16)));
typedef int32_t Mask4 __attribute__((vector_size(16)));

inline Lanes4 lanesOf(float v) { return Lanes4{v, v, v, v}; }

// A float or Lanes4 from p[0 ..], and back.
template <class T = Lanes4>
inline T loadLanes(const float* p) {
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
template <class T>
inline void storeLanes(float* p, T v) {
    std::memcpy(p, &v, sizeof(v));
}

// f(T{}, n) for the frames [0, count): four frames at a time as Lanes4 (T is
// the lane type of the call), the rest one by one as float.
template <class F>
inline void forFrames(uint32_t count, F f) {
    uint32_t n = 0;
    for (; n + 4 <= count; n += 4)
        f(Lanes4{}, n);
    for (; n < count; ++n)
        f(0.0f, n);
}

// Two floats from p and two from q: {p[0], p[1], q[0], q[1]}, a 64-bit load each.
inline Lanes4 pairsAt(const float* p, const float* q) {
    typedef double Pairs __attribute__((vector_size(16)));
    double a, b;
    std::memcpy(&a, p, sizeof(a));
    std::memcpy(&b, q, sizeof(b));
    return (Lanes4)Pairs{a, b};
}

// Whether v is finite: a bool, or a mask of the lanes that are.
inline bool finite(float v) { return std::isfinite(v); }
inline Mask4 finite(Lanes4 v) { return ((Mask4)v & 0x7fffffff) < 0x7f800000; }

// Lanes truncated toward zero to integers (values far inside the int32 range), and back.
inline Mask4 truncateLanes(Lanes4 v) { return __builtin_convertvector(v, Mask4); }
inline Lanes4 floatLanes(Mask4 i) { return __builtin_convertvector(i, Lanes4); }

// |v|: the sign bit cleared, as std::fabs does.
inline float magnitude(float v) { return std::fabs(v); }
inline Lanes4 magnitude(Lanes4 v) { return (Lanes4)((Mask4)v & 0x7fffffff); }

// Whether a comparison held in any lane of kUsed (bit i for lane i), or a
// scalar comparison. On x86-64 this is the one place the processor's own
// operation is named: the sign bits of the lanes gathered into an integer
// (one instruction) are what a rarely taken branch tests; the portable form
// gathers them lane by lane.
template <int kUsed = 0xf>
inline bool anyLane(Mask4 m) {
#if defined(__SSE__)
    return (_mm_movemask_ps((__m128)m) & kUsed) != 0;
#else
    return (((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8)) & kUsed) != 0;
#endif
}
template <int kUsed = 0xf>
inline bool anyLane(bool m) {
    return m;
}
// Whether a comparison held in every lane of kUsed.
template <int kUsed = 0xf>
inline bool allLanes(Mask4 m) {
#if defined(__SSE__)
    return (_mm_movemask_ps((__m128)m) & kUsed) == kUsed;
#else
    return !anyLane<kUsed>(~m);
#endif
}

// v with +0 where m holds (a lane of the mask, or the scalar comparison).
inline float clearWhere(bool m, float v) { return m ? 0.0f : v; }
inline Lanes4 clearWhere(Mask4 m, Lanes4 v) { return (Lanes4)((Mask4)v & ~m); }

}  // namespace tuvo
