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

// re, im: the stage's twiddles, each written twice (once per float of a bin);
// half: bins in half a block, at least half a vector.
template <class F, class I>
inline void butterflyStage(float* bins, const float* re, const float* im, int32_t half) {
    constexpr int32_t kLanes = static_cast<int32_t>(sizeof(F) / sizeof(float));
    I swap, negate;
    for (int32_t i = 0; i < kLanes; ++i) {
        swap[i] = i ^ 1;                         // re <-> im within each bin
        negate[i] = i % 2 == 0 ? INT32_MIN : 0;  // the sign of the real parts' second product
    }
    for (int32_t start = 0; start < 2 * 2048; start += 4 * half) {
        float* p = bins + start;
        float* x = p + 2 * half;
        for (int32_t k = 0; k < 2 * half; k += kLanes) {
            F a, b, wr, wi;
            std::memcpy(&a, p + k, sizeof(F));
            std::memcpy(&b, x + k, sizeof(F));
            std::memcpy(&wr, re + k, sizeof(F));
            std::memcpy(&wi, im + k, sizeof(F));
            const F swapped = __builtin_shuffle(b, swap);
            const F q = b * wr + (F)((I)(swapped * wi) ^ negate);
            const F sum = a + q, difference = a - q;
            std::memcpy(p + k, &sum, sizeof(F));
            std::memcpy(x + k, &difference, sizeof(F));
        }
    }
}

}  // namespace fastmath
}  // namespace tuvo
