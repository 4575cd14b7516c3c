// tanh of arrays eight lanes at a time, the logarithms, powers and sines four
// double lanes at a time and one value at a time, for processors with AVX2 and
// FMA, and the choice of the widest lanes the array kernels use. Everything in
// this file is built for AVX2 and FMA and runs only after the processor was
// checked.
#if defined(__x86_64__) && defined(__clang__) && !defined(TUVO_PORTABLE_MATH)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#define TUVO_TARGET_PUSHED 1
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(TUVO_PORTABLE_MATH)
#pragma GCC target("avx2,fma")
#endif

#include "Butterflies.hpp"
#include "FastMath.hpp"
#include "FastMathKernels.hpp"

#include <algorithm>

// Every fused multiply-add is written out; the compiler must not form others
// (clang would by default).
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace tuvo {

#if TUVO_X86_KERNELS

namespace {

// Read once when the library is loaded, never on the audio thread.
const uint32_t kBestLanes = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma"))
        return 16u;
    return __builtin_cpu_supports("avx2") ? 8u : 4u;
}();
uint32_t gLanes = kBestLanes;

}  // namespace

uint32_t arrayLanes() { return gLanes; }
void limitArrayLanes(uint32_t lanes) { gLanes = std::min(lanes, kBestLanes); }

uint32_t tanhFloatArrayWide(float* v, uint32_t count) {
    if (gLanes < 8)
        return 0;
    using namespace fastmath;
    uint32_t i = gLanes >= 16 ? tanhArray16(v, count) : 0;
    for (; i + 8 <= count; i += 8) {
        F8 x;
        __builtin_memcpy(&x, v + i, sizeof(x));
        x = tanhLanesChecked<F8, I8, U8>(x, [](I8 mask) { return _mm256_movemask_ps((__m256)mask) != 0; });
        __builtin_memcpy(v + i, &x, sizeof(x));
    }
    return i;
}

void fastmath::butterflyStage8(float* bins, const float* re, const float* im, int32_t half) {
    butterflyStage<F8, I8>(bins, re, im, half);
}

namespace fastmath {

uint32_t log10Array4(float* v, uint32_t count) { return overLanes<F4>(v, count, Log10Kernel<F4, I4, D4>{}); }
uint32_t expArray4(float* v, uint32_t count) { return overLanes<F4>(v, count, ExpKernel<F4, I4, D4, L4>{}); }
uint32_t pow10Array4(float* v, uint32_t count, double log2Ten) {
    return overLanes<F4>(v, count, Pow10Kernel<F4, I4, D4, L4>{log2Ten});
}
uint32_t sinCosArray4(float* v, uint32_t count, const uint8_t* cosine) {
    return sinCosArray<F4, I4, D4, L4>(v, count, cosine);
}

float log10One(float x) { return log10Lanes<F1, I1, D1>(F1{x})[0]; }
float log2One(float x) { return log2Lanes<F1, I1, D1>(F1{x})[0]; }
float expOne(float x) { return expLanes<F1, D1, L1>(F1{x})[0]; }
float exp2One(double x) { return exp2Lanes<F1, D1, L1>(D1{x})[0]; }
float sinCosOne(float x, int32_t cosine) { return sinCosLanes<F1, I1, D1, L1>(F1{x}, I1{cosine})[0]; }

}  // namespace fastmath

#else

uint32_t arrayLanes() { return 4; }
void limitArrayLanes(uint32_t) {}
uint32_t tanhFloatArrayWide(float*, uint32_t) { return 0; }
void fastmath::butterflyStage8(float*, const float*, const float*, int32_t) {}

#endif

}  // namespace tuvo

#ifdef TUVO_TARGET_PUSHED
#pragma clang attribute pop
#endif
