// tanh of arrays eight lanes at a time, for processors with AVX2. Everything in
// this file is built for AVX2 and runs only after the processor was checked.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#pragma GCC target("avx2")
#endif

#include "FastMath.hpp"

namespace tuvo {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

// Read once when the library is loaded, never on the audio thread.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

uint32_t tanhFloatArrayWide(float* v, uint32_t count) {
    if (!kHasAvx2)
        return 0;
    using namespace fastmath;
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        F8 x;
        __builtin_memcpy(&x, v + i, sizeof(x));
        x = tanhLanes<F8, I8, U8>(x);
        __builtin_memcpy(v + i, &x, sizeof(x));
    }
    return i;
}

#else

uint32_t tanhFloatArrayWide(float*, uint32_t) { return 0; }

#endif

}  // namespace tuvo
