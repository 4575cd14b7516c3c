#include "Engine.hpp"
#include "Chain.hpp"
#include "EngineAccess.hpp"
#include "StackField.hpp"

#include <algorithm>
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

double Engine::tailSeconds() const {
    // Until the recirculating effects have fallen 90 dB (4.5 decades), plus
    // half a second for the filters, the dynamics' releases and the limiter,
    // and 0.6 s more where the Tube curve's DC blocker (2 Hz) lets go of what
    // it held. The plate feeds the delay and the room, which run side by side.
    constexpr double kFall = 4.5 * 2.302585092994046;  // ln(10^4.5)
    constexpr double kSettle = 0.5;
    auto value = [this](uint32_t index) { return static_cast<double>(in_.raw[index].load(std::memory_order_relaxed)); };
    // Seconds for a loop of `period` seconds and gain `gain` per pass to fall by kFall.
    auto ringOut = [](double period, double gain) { return gain > 0.0 ? period * kFall / -std::log(gain) : 0.0; };

    double plate = 0.0;
    if (value(kPlateOn) * value(kPlateMix) > 0.0)  // four lines of 29.7 to 53.3 ms, 40.3 ms on average
        plate = ringOut(0.0403, 0.66 + 0.00305 * value(kPlateDecay));
    double delay = 0.0;
    if (value(kDelayOn) * value(kDelayMix) > 0.0)  // the first echo, then repeats scaled by the feedback
        delay = 0.001 * value(kDelayTime) * (1.0 + ringOut(1.0, 0.01 * value(kDelayFeedback)));
    double room = 0.0;
    if (value(kSpaceOn) * value(kSpace) > 0.0)  // taps up to 83 ms summing to 0.62 where the damping passes all
        room = ringOut(0.083, 0.62 * (0.52 + 0.0047 * value(kRoomDecay)));
    bool tube = value(kSatOn) > 0.0 && value(kSatMode) < 0.5;
    for (uint32_t slot = 0; slot < kStackSlots; ++slot) {
        const double type = std::trunc(value(stackIndex(slot, kSlotType)));
        tube = tube || ((type < 0.0 || type >= 4.0) && value(stackIndex(slot, kSlotSatmode)) < 0.5);
    }
    return kSettle + (tube ? 0.6 : 0.0) + plate + std::max(delay, room);
}

void Engine::run(const float* const* inputs, float* const* outputs, uint32_t frames) {
    core_->run(inputs, outputs, frames);
}

uint32_t EngineAccess::delayLineLength(const Engine& e, int channel) { return e.core_->delayLineLength(channel); }

uint32_t EngineAccess::roomLineLength(const Engine& e, int channel) { return e.core_->roomLineLength(channel); }

void EngineAccess::roomTaps(const Engine& e, int channel, uint32_t (&taps)[4]) { e.core_->roomTaps(channel, taps); }

}  // namespace tuvo
