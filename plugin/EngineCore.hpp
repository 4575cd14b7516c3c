// The processing behind an Engine: parameter smoothing, the chain, meters and
// analysis. Built once per instruction set (see InstructionSet.hpp); the Engine
// holds one and forwards to it.
#pragma once

#include "Engine.hpp"

#include <cstdint>

namespace tuvo {

class EngineCore {
public:
    virtual ~EngineCore() = default;
    virtual void prepare(double sampleRate) = 0;
    virtual void activate() = 0;
    virtual void run(const float* const* inputs, float* const* outputs, uint32_t frames) = 0;
    // getParameterValue for an index below kParameterCount.
    virtual float parameterValue(uint32_t index) const = 0;
    // Internal sizes for EngineAccess.
    virtual uint32_t delayLineLength(int channel) const = 0;
    virtual uint32_t roomLineLength(int channel) const = 0;
    virtual void roomTaps(int channel, uint32_t (&taps)[4]) const = 0;
};

}  // namespace tuvo
