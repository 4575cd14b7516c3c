#include "Engine.hpp"
#include "Chain.hpp"
#include "EngineAccess.hpp"

#include <cmath>

namespace tuvo {

Engine::Engine(double sampleRate) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        in_.raw[i].store(isOutputParameter(i) || i == kAnalyzeVocal ? 0.0f : parameterInfo(i).def,
                         std::memory_order_relaxed);
    in_.raw[kEnhanceAmount].store(0.0f, std::memory_order_relaxed);
    core_ = new Chain(in_);
    prepare(sampleRate);
}

Engine::~Engine() { delete core_; }

void Engine::setParameterValue(uint32_t index, float value) {
    if (index >= kParameterCount || std::isnan(value))
        return;  // NaN has no place in a range and keeps the stored value; infinities clamp
    if (index == kAnalyzeVocal) {
        if (value > 0.5f)
            in_.requestCounter.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (isOutputParameter(index))
        return;
    const float v = conformValue(index, value);
    if (index == kEnhanceVoice)
        in_.enhanceVoice.store(static_cast<int32_t>(v), std::memory_order_relaxed);
    in_.raw[index].store(v, std::memory_order_relaxed);
    in_.editCounter.fetch_add(1, std::memory_order_release);  // publishes the value to the next block
}

float Engine::getParameterValue(uint32_t index) const {
    return index < kParameterCount ? core_->parameterValue(index) : 0.0f;
}

void Engine::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    core_->prepare(sampleRate);
}

void Engine::activate() { core_->activate(); }

void Engine::run(const float* const* inputs, float* const* outputs, uint32_t frames) {
    core_->run(inputs, outputs, frames);
}

uint32_t EngineAccess::delayLineLength(const Engine& e, int channel) { return e.core_->delayLineLength(channel); }

uint32_t EngineAccess::roomLineLength(const Engine& e, int channel) { return e.core_->roomLineLength(channel); }

void EngineAccess::roomTaps(const Engine& e, int channel, uint32_t (&taps)[4]) { e.core_->roomTaps(channel, taps); }

}  // namespace tuvo
