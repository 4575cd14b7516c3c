// The processing behind an Engine: parameter smoothing, the chain, meters and
// analysis. The Engine holds one and forwards to it.
#pragma once

#include "Engine.hpp"

#include <atomic>
#include <cstdint>

namespace tuvo {

struct BlockConstants;
struct Impl;

// The Engine's inputs, read by reference, and the state.
class Chain {
public:
    explicit Chain(const EngineInputs& in);
    ~Chain();
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    void prepare(double sampleRate);
    void activate();
    void run(const float* const* inputs, float* const* outputs, uint32_t frames);
    // getParameterValue for an index below kParameterCount.
    float parameterValue(uint32_t index) const;
    // Internal sizes for EngineAccess.
    uint32_t delayLineLength(int channel) const;
    uint32_t roomLineLength(int channel) const;
    void roomTaps(int channel, uint32_t (&taps)[4]) const;

private:
    const std::atomic<float> (&raw_)[kParameterCount];
    const std::atomic<int32_t>& enhanceVoice_;
    const std::atomic<uint32_t>& requestCounter_;
    const std::atomic<uint32_t>& editCounter_;
    Impl* d_;
    double sampleRate_ = 44100.0;

    float raw(uint32_t index) const { return raw_[index].load(std::memory_order_relaxed); }
    void serveAnalysisRequest();
    const BlockConstants& blockConstants();
    void readTargets();
    void startEqualiserFade(const float* now);
};

}  // namespace tuvo
