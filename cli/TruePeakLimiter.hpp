// The limiter that lets a loudness target be reached under a true-peak
// ceiling: it runs after the chain and the loudness gain, never inside the
// plug-in. Peaks are read on a 4x oversampled copy of the signal (a polyphase
// windowed-sinc interpolator, as true-peak meters read them), both channels
// take one gain, and a look-ahead lets the gain reach its floor before a peak
// arrives: a linear 5 ms ramp down, held while the peak passes, a 100 ms
// release back up. The gain is flat over the interpolator's span around every
// peak, so the limited signal's oversampled peaks stay at the threshold.
//
// The output is the input delayed by latency() frames; a caller that wants it
// time-aligned drops that many frames first and pushes as many zeros at the end.
// The peaks can be read once and kept (OversampledPeak, in the frames'
// order), so passes over the same audio at other gains skip the oversampling.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {
namespace cli {

// The largest of |x| and the 4x interpolated values beside it, per frame and
// across both channels, latency() frames after the frame was pushed.
class OversampledPeak {
public:
    static constexpr int kPhases = 4;  // oversampling
    static constexpr int kTaps = 12;   // input frames per interpolated value
    static constexpr uint32_t latency() { return kTaps / 2; }

    OversampledPeak();
    void reset();
    // Pushes a frame; returns the peak of the frame pushed latency() frames before.
    float push(float left, float right);
    // The same for `frames` frames at once, four interpolated values side by
    // side: peaks[i] is what the i-th push would return. An object takes
    // its frames one way or the other, not both.
    void push(const float* left, const float* right, float* peaks, uint32_t frames);

private:
    static constexpr uint32_t kBlock = 1024;  // frames interpolated at a time
    float interval(const float* history) const;  // the peak between the kernel's middle frames

    // Per frame of the window, its weight in phases 1/4, 2/4, 3/4 (and a
    // zero): four lanes side by side, so each frame is one vector multiply.
    alignas(16) float kernel_[kTaps][kPhases] = {};
    float history_[2][2 * kTaps] = {};          // each frame written twice: reads never wrap
    uint32_t write_ = 0;
    float previousInterval_ = 0.0f;
    // push() of many frames: each channel's last kTaps - 1 frames, then the
    // block (and room for a last group of four); the intervals, the previous first.
    std::vector<float> line_[2];
    std::vector<float> intervals_;
};

class TruePeakLimiter {
public:
    void prepare(double sampleRate);
    void reset();
    // Oversampled peaks leave at most at `threshold` (linear).
    void setThreshold(float threshold) { threshold_ = threshold; }
    uint32_t latency() const { return OversampledPeak::latency() + delay_; }

    // In place; the frames leave latency() frames late.
    void process(float* left, float* right, uint32_t frames);
    // The same with each frame's OversampledPeak::push result given (times
    // any gain the frames took since).
    void process(float* left, float* right, const float* peaks, uint32_t frames);
    // The gains alone, from the peaks as the above takes them: gains[i] is
    // what the frame leaving at peaks[i] would be multiplied by.
    void gains(const float* peaks, float* gains, uint32_t frames);

    // Over the frames that left after the first latency(): the gain reduction
    // (dB; counted only when asked, it costs a logarithm a frame while the
    // gain moves) and the largest oversampled peak as the limiter reads it
    // (linear).
    void countReduction(bool on) { countReduction_ = on; }
    float maxReduction() const { return maxReduction_; }
    double meanReduction() const { return counted_ > 0 ? reductionSum_ / static_cast<double>(counted_) : 0.0; }
    float outputPeak() const { return outputPeak_; }

private:
    float step(float peak);  // the gain for the frame leaving now
    // The `pushed`-th frame in, with the gain for the frame leaving.
    void frame(float& left, float& right, float peak, float gain, int64_t pushed);

    OversampledPeak detector_;
    float threshold_ = 1.0f;
    uint32_t ramp_ = 1;      // look-ahead frames: the attack ramp and the boxcar
    uint32_t window_ = 1;    // frames of the minimum: the ramp and the interpolator's span
    uint32_t delay_ = 0;     // frames from the newest gain target to the frame it applies to
    float release_ = 0.0f;   // one-pole coefficient toward a higher target

    // Sliding minimum of the wanted gains: ascending values with their frame numbers.
    std::vector<float> minValue_;
    std::vector<int64_t> minFrame_;
    uint32_t minHead_ = 0, minSize_ = 0;
    float envelope_ = 1.0f;
    std::vector<float> boxcar_;  // the last `ramp_` envelope values
    uint32_t boxcarAt_ = 0;
    double boxcarSum_ = 0.0;
    std::vector<float> delayed_[3];  // left, right, the peak
    uint32_t delayAt_ = 0, peakAt_ = 0;
    std::vector<float> peaks_;  // process() without peaks: the detector's
    std::vector<float> gains_;
    int64_t pushed_ = 0;
    int64_t lastLimited_ = 0;  // the last frame that wanted a gain under 1
    int64_t steadySince_ = 0;  // the last frame the envelope moved

    bool countReduction_ = false;
    float outputPeak_ = 0.0f;
    float maxReduction_ = 0.0f;
    double reductionSum_ = 0.0;
    int64_t counted_ = 0;
    float countedGain_ = 1.0f, countedReduction_ = 0.0f;  // the last gain counted and its reduction
};

}  // namespace cli
}  // namespace tuvo
