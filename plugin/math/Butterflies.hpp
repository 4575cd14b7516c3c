// One radix-2 stage of the spectrum's 2048-point FFT over interleaved complex
// bins, written once for any lane width (the compiler's vector types): the
// blocks of 2 half bins, each butterfly x w as (xr wr, xi wr) plus
// (-xi wi, xr wi), then p + q and p - q. Each lane does exactly the
// operations of one butterfly done alone.
#pragma once

#include <cstdint>
#include <cstring>

namespace tuvo {
namespace fastmath {

// Each bin's real and imaginary parts swapped, at any lane width.
template <class F>
inline F swapPairs(F v) {
    constexpr int32_t kLanes = static_cast<int32_t>(sizeof(F) / sizeof(float));
    static_assert(kLanes == 4 || kLanes == 8 || kLanes == 16, "4, 8 or 16 lanes");
    if constexpr (kLanes == 4)
        return __builtin_shufflevector(v, v, 1, 0, 3, 2);
    else if constexpr (kLanes == 8)
        return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    else
        return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
}

// re, im: the stage's twiddles, each written twice (once per float of a bin);
// half: bins in half a block, at least half a vector.
template <class F, class I>
inline void butterflyStage(float* bins, const float* re, const float* im, int32_t half) {
    constexpr int32_t kLanes = static_cast<int32_t>(sizeof(F) / sizeof(float));
    I negate;
    for (int32_t i = 0; i < kLanes; ++i)
        negate[i] = i % 2 == 0 ? INT32_MIN : 0;  // the sign of the real parts' second product
    for (int32_t start = 0; start < 2 * 2048; start += 4 * half) {
        float* p = bins + start;
        float* x = p + 2 * half;
        for (int32_t k = 0; k < 2 * half; k += kLanes) {
            F a, b, wr, wi;
            std::memcpy(&a, p + k, sizeof(F));
            std::memcpy(&b, x + k, sizeof(F));
            std::memcpy(&wr, re + k, sizeof(F));
            std::memcpy(&wi, im + k, sizeof(F));
            const F swapped = swapPairs(b);  // re <-> im within each bin
            const F q = b * wr + (F)((I)(swapped * wi) ^ negate);
            const F sum = a + q, difference = a - q;
            std::memcpy(p + k, &sum, sizeof(F));
            std::memcpy(x + k, &difference, sizeof(F));
        }
    }
}

}  // namespace fastmath
}  // namespace tuvo
