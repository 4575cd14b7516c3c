// The processing core is built twice on x86-64 with GCC: for the baseline
// instruction set, and once more for processors with AVX2 and FMA
// (WidePrelude.hpp), chosen when an Engine is made. Each build's types and
// functions live in their own inline namespace, so the two never share a
// symbol; code outside the core sees the baseline build. Both builds do the
// same arithmetic in the same order (no fused operations are formed), so they
// give the same bits.
#pragma once

#define TUVO_CORE_BEGIN inline namespace base {  // `wide` after WidePrelude.hpp
#define TUVO_CORE_END }

// Whether this build has the second core.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TUVO_HAS_WIDE_CORE 1
#else
#define TUVO_HAS_WIDE_CORE 0
#endif
