/*
 * Converts stereo audio through one libsoxr stream, either pushed in by the caller or pulled out
 * on demand. Both ways go through process(), which overwrites the same output buffers on each
 * call, so an object serves one of them for its lifetime, and samples handed to a callback must be
 * used before it returns. open() has to succeed first, since it creates the stream and sizes the
 * buffers.
 */
#include "Resampler.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace tuvo {
namespace cli {
namespace {

constexpr size_t kBlock = 4096;  // input frames a call

}  // namespace

Resampler::~Resampler() {
    if (soxr_ != nullptr)
        soxr_delete(soxr_);
}

bool Resampler::open(double fromRate, double toRate, std::string& error) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t failed = nullptr;
    soxr_ = soxr_create(fromRate, toRate, 2, &failed, &io, &quality, nullptr);
    if (soxr_ == nullptr || failed != nullptr) {
        error = "cannot resample " + std::to_string(static_cast<long>(fromRate)) + " Hz to " +
                std::to_string(static_cast<long>(toRate)) + " Hz (" + (failed != nullptr ? failed : "libsoxr") + ")";
        return false;
    }
    ratio_ = toRate / fromRate;
    // Room for one block's output and some slack: 44100 to 48000 Hz gives 4459 + 64 = 4523 frames.
    const size_t room = static_cast<size_t>(std::ceil(kBlock * ratio_)) + 64;
    outLeft_.resize(room);
    outRight_.resize(room);
    inLeft_.resize(kBlock);
    inRight_.resize(kBlock);
    return true;
}

size_t Resampler::process(const float* left, const float* right, size_t frames, size_t& used) {
    const float* const in[2] = {left, right};
    float* out[2] = {outLeft_.data(), outRight_.data()};
    size_t made = 0;
    used = 0;
    // A null input tells libsoxr that the stream has ended, and it then hands out what its filter
    // still holds.
    soxr_process(soxr_, left != nullptr ? in : nullptr, frames, &used, out, outLeft_.size(), &made);
    return made;
}

bool Resampler::push(const float* left, const float* right, uint32_t frames, const Out& out) {
    for (size_t start = 0; start < frames;) {
        size_t used = 0;
        const size_t n = std::min<size_t>(frames - start, kBlock);
        const size_t made = process(left + start, right + start, n, used);
        if (made > 0 && !out(outLeft_.data(), outRight_.data(), static_cast<uint32_t>(made)))
            return false;
        // Advances by what libsoxr took, which can be less than was offered; the rest is offered
        // again next time round.
        start += used;
    }
    return true;
}

bool Resampler::flush(const Out& out) {
    for (;;) {
        size_t used = 0;
        // The remainder may exceed the output buffer, so it is fetched until a call yields
        // nothing.
        const size_t made = process(nullptr, nullptr, 0, used);
        if (made == 0)
            return true;
        if (!out(outLeft_.data(), outRight_.data(), static_cast<uint32_t>(made)))
            return false;
    }
}

uint32_t Resampler::pull(float* left, float* right, uint32_t frames, const In& in) {
    uint32_t done = 0;
    while (done < frames) {
        // Output left from an earlier call goes out first, because the next process() overwrites
        // it.
        if (outTaken_ < outHave_) {
            const size_t n = std::min<size_t>(frames - done, outHave_ - outTaken_);
            std::copy_n(outLeft_.begin() + static_cast<std::ptrdiff_t>(outTaken_), n, left + done);
            std::copy_n(outRight_.begin() + static_cast<std::ptrdiff_t>(outTaken_), n, right + done);
            outTaken_ += n;
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (drained_)
            break;
        if (inUsed_ == inHave_ && !inEnded_) {
            inHave_ = in(inLeft_.data(), inRight_.data(), static_cast<uint32_t>(kBlock));
            inUsed_ = 0;
            // A short read marks the end: 10000 frames arrive as 4096, 4096 and 1808. With exactly
            // 8192, a third read returning 0 does it.
            inEnded_ = inHave_ < kBlock;
        }
        size_t used = 0;
        const bool more = inUsed_ < inHave_;
        outHave_ = more ? process(inLeft_.data() + inUsed_, inRight_.data() + inUsed_, inHave_ - inUsed_, used)
                        : process(nullptr, nullptr, 0, used);
        outTaken_ = 0;
        inUsed_ += used;
        // No output while input remains is normal, as the filter is still filling; only an empty
        // flush means the end.
        drained_ = !more && outHave_ == 0;
    }
    return done;
}

}  // namespace cli
}  // namespace tuvo
