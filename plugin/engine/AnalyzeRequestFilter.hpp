// Turns the analyze_vocal values a host hands over into analysis requests.
//
// Hosts deliver analyze_vocal as a value, not as an event: an LV2 host keeps
// the last value in its control port and the framework passes it on only when
// it changed; a VST3 or CLAP host may merge the edits of one press within a
// block, and may send a value again on activation or state load. The editor
// therefore alternates its request value between 1 and 2, and a request is a
// change to 1 or 2. 0, the value saved states hold, asks for nothing and makes
// the next 1 or 2 a request. A value that arrives before the first block after
// activation is the one a host restored its project to, not a press: it
// becomes the current value without a request.
#pragma once

#include "Parameters.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace tuvo {

class AnalyzeRequestFilter {
public:
    // True when the value asks for a new measurement. Any thread, no locks.
    bool accept(float value) {
        if (std::isnan(value))
            return false;
        const int32_t v = analyzeRequestValue(value);
        const int32_t before = last_.exchange(v, std::memory_order_relaxed);
        return v != 0 && v != before && live_.load(std::memory_order_relaxed);
    }
    // Processing (re)starts: values until the next block are restored ones.
    void activate() { live_.store(false, std::memory_order_relaxed); }
    // After each block: later values are the host's edits.
    void blockDone() { live_.store(true, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> last_{0};
    std::atomic<bool> live_{false};
};

}  // namespace tuvo
