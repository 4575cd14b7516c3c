// The framework-free plug-in object: parameter storage, lifecycle and the
// per-sample processing frame. The DPF shell (Tuvo), the command-line tool,
// the tests and the benchmarks all drive this class.
#pragma once

#include "Parameters.hpp"

#include <atomic>
#include <cstdint>

namespace tuvo {

// The values hosts set, read by the processing core at the start of a block.
struct EngineInputs {
    std::atomic<float> raw[kParameterCount];
    std::atomic<int32_t> enhanceVoice{0};
    std::atomic<uint32_t> requestCounter{0};
    // Bumped after every stored parameter value, so run() re-reads the values
    // only when something was set since the previous block.
    std::atomic<uint32_t> editCounter{0};
};

class Chain;

class Engine {
public:
    explicit Engine(double sampleRate = 44100.0);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Host-facing accessors; callable from any thread, never block or allocate.
    void setParameterValue(uint32_t index, float value);
    float getParameterValue(uint32_t index) const;

    // Sample-rate preparation: sizes every line, then resets as activate() does.
    void prepare(double sampleRate);
    // Resets the processing state without touching raw parameters.
    void activate();
    // inputs/outputs: two channels of `frames` floats; may alias.
    void run(const float* const* inputs, float* const* outputs, uint32_t frames);

    double sampleRate() const { return sampleRate_; }
    // How long the output rings on after the input falls silent, in seconds,
    // for the current settings: an upper bound, for hosts that stop processing
    // a silent track or size an offline render's tail.
    double tailSeconds() const;
    uint32_t analysisRequestCount() const { return in_.requestCounter.load(std::memory_order_relaxed); }

private:
    EngineInputs in_;
    Chain* core_ = nullptr;
    double sampleRate_ = 44100.0;

    friend struct EngineAccess;
};

}  // namespace tuvo
