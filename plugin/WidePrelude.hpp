// Prelude of the core's second build, for processors with AVX2 and FMA: each
// source of the core is compiled once more after this header (the build makes
// one small unit per source), each of its definitions in the inline namespace
// `wide` (InstructionSet.hpp). The Engine makes this core when the processor
// has both; it gives the same bits as the baseline build.
//
// Everything that both builds share is included before the instruction set is
// switched: the standard library (its templates then stay baseline code wherever
// they are instantiated, so no baseline caller can be handed a wide copy), the
// parameter table, the Engine and the math kernels, which choose their own forms
// at run time. Only the core's own code comes after the switch. A standard
// header that a source of the core starts to use belongs in the list below (the
// baseline_code test finds wide code that a missing one lets out).
#pragma once

#include "InstructionSet.hpp"

#if TUVO_HAS_WIDE_CORE

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "Butterflies.hpp"
#include "Engine.hpp"
#include "EngineCore.hpp"
#include "FastMath.hpp"
#include "FastMathKernels.hpp"
#include "Parameters.hpp"

#pragma GCC target("avx2,fma")
#undef TUVO_CORE_BEGIN
#define TUVO_CORE_BEGIN inline namespace wide {

#endif
