#include "RenderMeter.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {
namespace cli {
namespace {

constexpr uint32_t kChunk = 4096;  // frames copied per call
constexpr int kMode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_SAMPLE_PEAK |
                      EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;

double decibels(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : MeterReading::kNone; }

}  // namespace

RenderMeter::~RenderMeter() {
    if (state_ != nullptr)
        ebur128_destroy(&state_);
}

bool RenderMeter::open(int sampleRate, std::string& error, bool integratedOnly, bool mono) {
    state_ = ebur128_init(2, static_cast<unsigned long>(sampleRate), integratedOnly ? EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM : kMode);
    if (state_ == nullptr) {
        error = "cannot measure loudness at " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    if (mono)
        ebur128_set_channel(state_, 1, EBUR128_UNUSED);
    window_ = std::max(1, sampleRate / 10);
    untilRead_ = window_;
    scratch_.resize(2 * kChunk);
    return true;
}

// Splits the frames at the 100 ms marks, where the short-term loudness is read.
void RenderMeter::feed(const float* interleaved, uint32_t frames) {
    while (frames > 0) {
        const uint32_t n = std::min(frames, untilRead_);
        ebur128_add_frames_float(state_, interleaved, n);
        interleaved += 2 * n;
        frames -= n;
        frames_ += n;
        untilRead_ -= n;
        if (untilRead_ == 0) {
            double shortTerm = MeterReading::kNone;
            if (ebur128_loudness_shortterm(state_, &shortTerm) == EBUR128_SUCCESS)
                shortTermMax_ = std::max(shortTermMax_, shortTerm);
            untilRead_ = window_;
        }
    }
}

void RenderMeter::add(const float* interleaved, uint32_t frames, bool fullScale) {
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t n = std::min(frames - start, kChunk);
        std::copy(interleaved + 2 * start, interleaved + 2 * (start + n), scratch_.begin());
        measureScratch(n, fullScale);
    }
}

void RenderMeter::add(const float* left, const float* right, uint32_t frames) {
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t n = std::min(frames - start, kChunk);
        for (uint32_t f = 0; f < n; ++f) {
            scratch_[2 * f] = left[start + f];
            scratch_[2 * f + 1] = right[start + f];
        }
        measureScratch(n, false);
    }
}

void RenderMeter::measureScratch(uint32_t frames, bool fullScale) {
    for (uint32_t i = 0; i < 2 * frames; ++i) {
        float& x = scratch_[i];
        clipped_[i & 1] += x >= upper_ || x <= lower_;
        if (fullScale)
            x = std::clamp(x, -1.0f, 1.0f);
    }
    feed(scratch_.data(), frames);
}

MeterReading RenderMeter::reading() const {
    MeterReading r;
    r.frames = frames_;
    if (state_ == nullptr)
        return r;
    ebur128_loudness_global(state_, &r.integrated);
    if (ebur128_loudness_range(state_, &r.range) != EBUR128_SUCCESS || !std::isfinite(r.range))
        r.range = 0.0;
    double shortTerm = MeterReading::kNone;  // the last, partial window too
    ebur128_loudness_shortterm(state_, &shortTerm);
    r.shortTermMax = std::max(shortTermMax_, shortTerm);
    for (unsigned c = 0; c < 2; ++c) {
        double peak = 0.0;
        ebur128_sample_peak(state_, c, &peak);
        r.samplePeak[c] = decibels(peak);
        peak = 0.0;
        ebur128_true_peak(state_, c, &peak);
        r.truePeak[c] = decibels(peak);
        r.clipped[c] = clipped_[c];
    }
    return r;
}

}  // namespace cli
}  // namespace tuvo
