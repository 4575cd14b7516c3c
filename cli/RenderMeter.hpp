// Loudness and peaks of a stereo stream as EBU R128 / ITU-R BS.1770 define
// them, measured by libebur128 while the audio streams past: integrated
// loudness, loudness range and the short-term maximum for the programme,
// sample peak, true peak and samples at or beyond full scale per channel.
// Memory stays constant however long the stream (the loudness histograms).
#pragma once

#include <ebur128.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tuvo {
namespace cli {

// What a RenderMeter read. Loudness of silence is -infinity (LUFS); a peak
// of silence is -infinity (dB).
struct MeterReading {
    static constexpr double kNone = -std::numeric_limits<double>::infinity();
    double integrated = kNone;              // LUFS
    double range = 0.0;                     // LU
    double shortTermMax = kNone;            // LUFS, 3 s windows read every 100 ms
    double samplePeak[2] = {kNone, kNone};  // dBFS
    double truePeak[2] = {kNone, kNone};    // dBTP, 4x oversampled below 96 kHz
    int64_t clipped[2] = {0, 0};            // samples on a rail (|x| >= 1 unless set)
    int64_t frames = 0;
};

class RenderMeter {
public:
    RenderMeter() = default;
    ~RenderMeter();
    RenderMeter(const RenderMeter&) = delete;
    RenderMeter& operator=(const RenderMeter&) = delete;

    // Sets the meter up for stereo at `sampleRate`; false with `error` set
    // when libebur128 cannot (a rate it does not take, no memory).
    // `integratedOnly`: the integrated loudness alone (no peaks: quicker).
    // `mono`: the loudness of the left channel alone, as a mono file's (the
    // right one carries the same).
    bool open(int sampleRate, std::string& error, bool integratedOnly = false, bool mono = false);
    // Interleaved stereo frames. `fullScale`: the file holds nothing beyond
    // full scale (integer samples), so what is measured is what is written,
    // each sample clamped to [-1, 1]; a sample reaching it counts as clipped.
    void add(const float* interleaved, uint32_t frames, bool fullScale);
    // Two channels' arrays, as the render holds them.
    void add(const float* left, const float* right, uint32_t frames);
    // Where a sample counts as clipped: at or above `upper`, at or below
    // `lower` (+-1 unless set; an integer input's rails, AudioReader's).
    void rails(float upper, float lower) {
        upper_ = upper;
        lower_ = lower;
    }
    MeterReading reading() const;

private:
    // Counts and clamps the first `frames` frames of scratch_, then feeds them.
    void measureScratch(uint32_t frames, bool fullScale);
    void feed(const float* interleaved, uint32_t frames);

    ebur128_state* state_ = nullptr;
    uint32_t window_ = 0;     // frames between short-term readings (100 ms)
    uint32_t untilRead_ = 0;  // frames left to the next reading
    double shortTermMax_ = MeterReading::kNone;
    int64_t clipped_[2] = {0, 0};
    float upper_ = 1.0f, lower_ = -1.0f;
    int64_t frames_ = 0;
    std::vector<float> scratch_;  // interleaved or clamped frames
};

}  // namespace cli
}  // namespace tuvo
