#include "TruePeakLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {
namespace cli {
namespace {

constexpr double kLookAheadSeconds = 0.005;
constexpr double kReleaseSeconds = 0.1;
constexpr double kKaiserBeta = 6.0;  // side lobes near -65 dB over a 12-frame span
constexpr uint32_t kHalfSpan = OversampledPeak::kTaps / 2;

}  // namespace

// Windowed sinc at t = phase - offset for the offsets -5..6 around the
// earlier middle frame; each phase sums to 1 so a constant reads as itself.
OversampledPeak::OversampledPeak() {
    const double half = kHalfSpan;
    for (int p = 1; p < kPhases; ++p) {
        const double f = static_cast<double>(p) / kPhases;
        double sum = 0.0;
        double taps[kTaps];
        for (int k = 0; k < kTaps; ++k) {
            const double t = f - (k - static_cast<int>(kHalfSpan) + 1);
            const double sinc = std::sin(M_PI * t) / (M_PI * t);
            const double edge = t / half;
            const double window = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - edge * edge))) /
                                  std::cyl_bessel_i(0.0, kKaiserBeta);
            taps[k] = sinc * window;
            sum += taps[k];
        }
        for (int k = 0; k < kTaps; ++k)
            kernel_[k][p - 1] = static_cast<float>(taps[k] / sum);
    }
}

void OversampledPeak::reset() {
    std::fill(&history_[0][0], &history_[0][0] + 2 * 2 * kTaps, 0.0f);
    write_ = 0;
    previousInterval_ = 0.0f;
}

float OversampledPeak::interval(const float* history) const {
    float y[kPhases] = {};
    for (int k = 0; k < kTaps; ++k)
        for (int p = 0; p < kPhases; ++p)
            y[p] += kernel_[k][p] * history[k];
    float peak = 0.0f;
    for (const float v : y)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

float OversampledPeak::push(float left, float right) {
    const float frame[2] = {left, right};
    for (int c = 0; c < 2; ++c)
        history_[c][write_] = history_[c][write_ + kTaps] = frame[c];
    write_ = (write_ + 1) % kTaps;
    // The window holds the last kTaps frames, oldest first; its frame
    // kHalfSpan - 1 is the one reported, the interval after it read now.
    float next = 0.0f, sample = 0.0f;
    for (const auto& channel : history_) {
        const float* window = channel + write_;
        next = std::max(next, interval(window));
        sample = std::max(sample, std::fabs(window[kHalfSpan - 1]));
    }
    const float peak = std::max({sample, previousInterval_, next});
    previousInterval_ = next;
    return peak;
}

void TruePeakLimiter::prepare(double sampleRate) {
    ramp_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(kLookAheadSeconds * sampleRate)));
    // The minimum reaches kHalfSpan frames past the ramp on both sides, so the
    // gain is flat wherever the interpolator reads a peak.
    window_ = ramp_ + 2 * kHalfSpan;
    delay_ = ramp_ + kHalfSpan - 1;
    release_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
    minValue_.assign(window_ + 1, 1.0f);
    minFrame_.assign(window_ + 1, 0);
    boxcar_.assign(ramp_, 1.0f);
    delayed_[0].assign(latency() + 1, 0.0f);
    delayed_[1].assign(latency() + 1, 0.0f);
    delayed_[2].assign(delay_, 0.0f);
    reset();
}

void TruePeakLimiter::reset() {
    detector_.reset();
    minHead_ = minSize_ = 0;
    envelope_ = 1.0f;
    std::fill(boxcar_.begin(), boxcar_.end(), 1.0f);
    boxcarAt_ = 0;
    boxcarSum_ = static_cast<double>(ramp_);
    for (auto& d : delayed_)
        std::fill(d.begin(), d.end(), 0.0f);
    delayAt_ = 0;
    pushed_ = 0;
    outputPeak_ = 0.0f;
    maxReduction_ = 0.0f;
    reductionSum_ = 0.0;
    counted_ = 0;
}

float TruePeakLimiter::step(float peak) {
    const float wanted = peak > threshold_ ? threshold_ / peak : 1.0f;
    const int64_t frame = pushed_;
    const uint32_t capacity = static_cast<uint32_t>(minValue_.size());
    while (minSize_ > 0 && minValue_[(minHead_ + minSize_ - 1) % capacity] >= wanted)
        --minSize_;
    const uint32_t back = (minHead_ + minSize_) % capacity;
    minValue_[back] = wanted;
    minFrame_[back] = frame;
    ++minSize_;
    while (minFrame_[minHead_] <= frame - static_cast<int64_t>(window_)) {
        minHead_ = (minHead_ + 1) % capacity;
        --minSize_;
    }
    const float floor = minValue_[minHead_];
    // Down at once (the ramp below makes it smooth), up by the release.
    envelope_ = floor < envelope_ ? floor : envelope_ + (floor - envelope_) * release_;

    boxcarSum_ += static_cast<double>(envelope_) - boxcar_[boxcarAt_];
    boxcar_[boxcarAt_] = envelope_;
    if (++boxcarAt_ == ramp_) {
        boxcarAt_ = 0;
        boxcarSum_ = 0.0;  // summed afresh once per turn: no drift over hours
        for (const float v : boxcar_)
            boxcarSum_ += v;
    }
    return std::min(1.0f, static_cast<float>(boxcarSum_ / ramp_));
}

void TruePeakLimiter::process(float* left, float* right, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i)
        frame(left[i], right[i], detector_.push(left[i], right[i]));
}

void TruePeakLimiter::process(float* left, float* right, const float* peaks, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i)
        frame(left[i], right[i], peaks[i]);
}

// The audio waits latency() frames, the peak (read OversampledPeak::latency()
// frames late already) the rest of it, so both meet the gain made for them.
void TruePeakLimiter::frame(float& left, float& right, float peak) {
    const float gain = step(peak);
    const uint32_t size = static_cast<uint32_t>(delayed_[0].size());
    const uint32_t peakAt = static_cast<uint32_t>(pushed_ % static_cast<int64_t>(delayed_[2].size()));
    const float peakOut = delayed_[2][peakAt];  // written delay_ frames ago
    delayed_[2][peakAt] = peak;
    delayed_[0][delayAt_] = left;
    delayed_[1][delayAt_] = right;
    delayAt_ = delayAt_ + 1 == size ? 0 : delayAt_ + 1;
    left = delayed_[0][delayAt_] * gain;
    right = delayed_[1][delayAt_] * gain;
    if (pushed_++ < static_cast<int64_t>(latency()))
        return;
    outputPeak_ = std::max(outputPeak_, peakOut * gain);
    if (countReduction_) {
        const float reduction = gain < 1.0f ? -20.0f * std::log10(gain) : 0.0f;
        maxReduction_ = std::max(maxReduction_, reduction);
        reductionSum_ += reduction;
        ++counted_;
    }
}

}  // namespace cli
}  // namespace tuvo
