// Two channels from one sample rate to another (libsoxr at its high quality:
// a linear-phase filter, the output aligned with the input), fed a block at a
// time; memory stays constant however long the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct soxr;

namespace tuvo {
namespace cli {

class Resampler {
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False with `error` set when libsoxr cannot (no memory).
    bool open(double fromRate, double toRate, std::string& error);

    // Push: `frames` in, what comes out handed to `out`; flush() after the
    // last, for what the filter still holds. `out` returns false to stop.
    using Out = std::function<bool(const float* left, const float* right, uint32_t frames)>;
    bool push(const float* left, const float* right, uint32_t frames, const Out& out);
    bool flush(const Out& out);

    // Pull: up to `frames` frames, fewer only at the end, reading the input
    // through `in` (which returns fewer than asked only at its end).
    using In = std::function<uint32_t(float* left, float* right, uint32_t frames)>;
    uint32_t pull(float* left, float* right, uint32_t frames, const In& in);

private:
    // One call into libsoxr: `frames` in (none: flush), the output into out_.
    size_t process(const float* left, const float* right, size_t frames, size_t& used);

    soxr* soxr_ = nullptr;
    double ratio_ = 1.0;
    std::vector<float> outLeft_, outRight_;
    // Pull's input, and its output not yet taken.
    std::vector<float> inLeft_, inRight_;
    size_t inHave_ = 0, inUsed_ = 0;
    bool inEnded_ = false, drained_ = false;
    size_t outHave_ = 0, outTaken_ = 0;
};

}  // namespace cli
}  // namespace tuvo
