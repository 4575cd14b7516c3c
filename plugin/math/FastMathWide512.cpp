// Array kernels sixteen float or eight double lanes at a time, for processors
// with AVX-512: the lane forms of FastMathKernels.hpp and Butterflies.hpp at
// that width, so the same bits. Everything in this file is built for AVX-512
// and runs only after the processor was checked (arrayLanes() is 16).
#if defined(__x86_64__) && defined(__clang__) && !defined(TUVO_PORTABLE_MATH)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,fma"))), apply_to = function)
#define TUVO_TARGET_PUSHED 1
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(TUVO_PORTABLE_MATH)
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,fma")
#endif

#include "Butterflies.hpp"
#include "FastMath.hpp"
#include "FastMathKernels.hpp"

#include <cmath>
#include <cstring>

// Every fused multiply-add below is written out; the compiler must not form
// others (clang would by default).
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace tuvo {
namespace fastmath {

#if TUVO_X86_KERNELS

uint32_t tanhArray16(float* v, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        F16 x;
        __builtin_memcpy(&x, v + i, sizeof(x));
        x = tanhLanesChecked<F16, I16, U16>(
            x, [](I16 mask) { return _mm512_test_epi32_mask((__m512i)mask, (__m512i)mask) != 0; });
        __builtin_memcpy(v + i, &x, sizeof(x));
    }
    return i;
}

void butterflyStage16(float* bins, const float* re, const float* im, int32_t half) {
    butterflyStage<F16, I16>(bins, re, im, half);
}

uint32_t log10Array8(float* v, uint32_t count) { return overLanes<F8>(v, count, Log10Kernel<F8, I8, D8>{}); }
uint32_t expArray8(float* v, uint32_t count) { return overLanes<F8>(v, count, ExpKernel<F8, I8, D8, L8>{}); }
uint32_t pow10Array8(float* v, uint32_t count, double log2Ten) {
    return overLanes<F8>(v, count, Pow10Kernel<F8, I8, D8, L8>{log2Ten});
}
uint32_t sinCosArray8(float* v, uint32_t count, const uint8_t* cosine) {
    return sinCosArray<F8, I8, D8, L8>(v, count, cosine);
}

#else

uint32_t tanhArray16(float*, uint32_t) { return 0; }
void butterflyStage16(float*, const float*, const float*, int32_t) {}

#endif

}  // namespace fastmath
}  // namespace tuvo

#ifdef TUVO_TARGET_PUSHED
#pragma clang attribute pop
#endif
