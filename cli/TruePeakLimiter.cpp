#include "TruePeakLimiter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    for (auto& line : line_)
        line.assign(kTaps - 1 + kBlock + 3, 0.0f);
    intervals_.assign(kBlock + 4, 0.0f);
}

void OversampledPeak::reset() {
    std::fill(&history_[0][0], &history_[0][0] + 2 * 2 * kTaps, 0.0f);
    for (auto& line : line_)
        std::fill(line.begin(), line.end(), 0.0f);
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

void OversampledPeak::push(const float* left, const float* right, float* peaks, uint32_t frames) {
    typedef float F4 __attribute__((vector_size(16)));
    const float* in[2] = {left, right};
    constexpr uint32_t kept = kTaps - 1;
    for (uint32_t start = 0; start < frames; start += kBlock) {
        const uint32_t n = std::min(frames - start, kBlock);
        const uint32_t groups = (n + 3) / 4;
        for (int c = 0; c < 2; ++c) {
            std::copy(in[c] + start, in[c] + start + n, line_[c].begin() + kept);
            std::fill(line_[c].begin() + kept + n, line_[c].end(), 0.0f);
        }
        // intervals_[1 + i]: the peak between the middle frames of the window ending at frame i.
        for (uint32_t g = 0; g < groups; ++g) {
            F4 top = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int c = 0; c < 2; ++c) {
                const float* x = line_[c].data() + 4 * g;
                F4 window[kTaps];
                for (int k = 0; k < kTaps; ++k)
                    std::memcpy(&window[k], x + k, sizeof(F4));
                for (int p = 0; p < kPhases - 1; ++p) {
                    F4 y = {0.0f, 0.0f, 0.0f, 0.0f};
                    for (int k = 0; k < kTaps; ++k)
                        y += kernel_[k][p] * window[k];
                    const F4 negative = -y;
                    top = top > y ? top : y;
                    top = top > negative ? top : negative;
                }
            }
            std::memcpy(&intervals_[1 + 4 * g], &top, sizeof(F4));
        }
        intervals_[0] = previousInterval_;
        for (uint32_t i = 0; i < n; ++i) {
            const float sample = std::max(std::fabs(line_[0][i + kHalfSpan - 1]), std::fabs(line_[1][i + kHalfSpan - 1]));
            peaks[start + i] = std::max({sample, intervals_[i], intervals_[i + 1]});
        }
        previousInterval_ = intervals_[n];
        for (auto& line : line_)
            std::copy(line.begin() + n, line.begin() + n + kept, line.begin());
    }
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
    delayAt_ = peakAt_ = 0;
    pushed_ = 0;
    lastLimited_ = steadySince_ = 0;
    outputPeak_ = 0.0f;
    maxReduction_ = 0.0f;
    reductionSum_ = 0.0;
    counted_ = 0;
    countedGain_ = 1.0f;
    countedReduction_ = 0.0f;
}

float TruePeakLimiter::step(float peak) {
    const float wanted = peak > threshold_ ? threshold_ / peak : 1.0f;
    const int64_t frame = pushed_;
    const uint32_t capacity = static_cast<uint32_t>(minValue_.size());
    const auto wrap = [capacity](uint32_t at) { return at >= capacity ? at - capacity : at; };
    while (minSize_ > 0 && minValue_[wrap(minHead_ + minSize_ - 1)] >= wanted)
        --minSize_;
    const uint32_t back = wrap(minHead_ + minSize_);
    minValue_[back] = wanted;
    minFrame_[back] = frame;
    ++minSize_;
    while (minFrame_[minHead_] <= frame - static_cast<int64_t>(window_)) {
        minHead_ = wrap(minHead_ + 1);
        --minSize_;
    }
    const float floor = minValue_[minHead_];
    // Down at once (the ramp below makes it smooth), up by the release.
    const float before = envelope_;
    envelope_ = floor < envelope_ ? floor : envelope_ + (floor - envelope_) * release_;
    if (envelope_ != before)
        steadySince_ = frame;
    if (wanted < 1.0f)
        lastLimited_ = frame;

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
    peaks_.resize(frames);
    detector_.push(left, right, peaks_.data(), frames);
    process(left, right, peaks_.data(), frames);
}

void TruePeakLimiter::process(float* left, float* right, const float* peaks, uint32_t frames) {
    gains_.resize(frames);
    const int64_t first = pushed_;
    gains(peaks, gains_.data(), frames);
    for (uint32_t i = 0; i < frames; ++i)
        frame(left[i], right[i], peaks[i], gains_[i], first + i);
}

// Once the release has come to rest in float (the envelope no longer
// moves, every value in the boxcar is that envelope and the boxcar's sum was
// taken afresh since) and nothing under the threshold is left in the
// minimum's reach, frames at or under the threshold change nothing but the
// frame count: their gain is the resting one, found without a step apiece.
void TruePeakLimiter::gains(const float* peaks, float* gains, uint32_t frames) {
    const int64_t settle = static_cast<int64_t>(window_) + 2 * static_cast<int64_t>(ramp_);
    for (uint32_t i = 0; i < frames;) {
        uint32_t run = 0;
        if (pushed_ - lastLimited_ > settle && pushed_ - steadySince_ > settle)
            while (i + run < frames && peaks[i + run] <= threshold_)
                ++run;
        if (run == 0) {
            gains[i] = step(peaks[i]);
            ++i;
            ++pushed_;
            continue;
        }
        std::fill(gains + i, gains + i + run, std::min(1.0f, static_cast<float>(boxcarSum_ / ramp_)));
        i += run;
        pushed_ += run;
        // as the steps would have left them: the minimum holds the last frame's 1, the boxcar turned
        minHead_ = 0;
        minSize_ = 1;
        minValue_[0] = 1.0f;
        minFrame_[0] = pushed_ - 1;
        boxcarAt_ = static_cast<uint32_t>((boxcarAt_ + run) % ramp_);
    }
}

// The audio waits latency() frames, the peak (read OversampledPeak::latency()
// frames late already) the rest of it, so both meet the gain made for them.
void TruePeakLimiter::frame(float& left, float& right, float peak, float gain, int64_t pushed) {
    const uint32_t size = static_cast<uint32_t>(delayed_[0].size());
    const float peakOut = delayed_[2][peakAt_];  // written delay_ frames ago
    delayed_[2][peakAt_] = peak;
    peakAt_ = peakAt_ + 1 == delayed_[2].size() ? 0 : peakAt_ + 1;
    delayed_[0][delayAt_] = left;
    delayed_[1][delayAt_] = right;
    delayAt_ = delayAt_ + 1 == size ? 0 : delayAt_ + 1;
    left = delayed_[0][delayAt_] * gain;
    right = delayed_[1][delayAt_] * gain;
    if (pushed < static_cast<int64_t>(latency()))
        return;
    outputPeak_ = std::max(outputPeak_, peakOut * gain);
    if (countReduction_) {
        if (gain != countedGain_) {  // a held gain costs no logarithm
            countedGain_ = gain;
            countedReduction_ = gain < 1.0f ? -20.0f * std::log10(gain) : 0.0f;
        }
        const float reduction = countedReduction_;
        maxReduction_ = std::max(maxReduction_, reduction);
        reductionSum_ += reduction;
        ++counted_;
    }
}

}  // namespace cli
}  // namespace tuvo
