// Loudness and peaks of a stereo stream as EBU R128 / ITU-R BS.1770 define
// them, measured by libebur128 while the audio streams past (the integrated
// loudness alone by the tool's own K-weighting and gating): integrated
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

// The K-weighting of a stereo stream (the high shelf and the high-pass that
// loudness is measured through, at any rate), in double: each frame's
// weighted energy, the sum of both channels' squares.
class KWeighting {
public:
    // `mono`: the energy of the two channels' mean, as a mono file made of
    // them holds it (BS.1770's one channel); else the sum of both channels'.
    void prepare(double sampleRate, bool mono = false);
    void reset();
    // `stride`: floats from one frame's value to the next (2: interleaved).
    void process(const float* left, const float* right, float* energy, uint32_t frames, uint32_t stride = 1);

private:
    struct Section {
        double b0, b1, b2, a1, a2;
    };
    Section shelf_{}, highPass_{};
    double state_[2][4] = {};  // per channel: the shelf's two states, the high-pass's two
    bool mono_ = false;
};

// Integrated loudness (400 ms blocks every 100 ms, gated at -70 LUFS and
// 10 LU under the mean) from frames' weighted energies, as KWeighting gives
// them. The blocks are kept as a histogram of 0.01 LU bins holding each
// bin's energy sum: memory stays constant, and only a block in the bin at
// the relative gate can fall on the wrong side of it.
class GatedLoudness {
public:
    GatedLoudness() = default;
    explicit GatedLoudness(int sampleRate) { prepare(sampleRate); }
    void prepare(int sampleRate);
    void add(const float* energy, uint32_t frames);
    double integrated() const;  // LUFS; -infinity with no block over the gates

private:
    void endStep();

    uint32_t step_ = 4800;  // frames in 100 ms
    uint32_t inStep_ = 0;
    double stepSum_ = 0.0;
    double steps_[3] = {};  // the last three steps' sums
    int stepsSeen_ = 0;
    std::vector<double> binEnergy_;
    std::vector<int64_t> binBlocks_;
};

class RenderMeter {
public:
    RenderMeter() = default;
    ~RenderMeter();
    RenderMeter(const RenderMeter&) = delete;
    RenderMeter& operator=(const RenderMeter&) = delete;

    // Sets the meter up for stereo at `sampleRate`; false with `error` set
    // when libebur128 cannot (a rate it does not take, no memory).
    // `integratedOnly`: the integrated loudness alone, measured by
    // KWeighting and GatedLoudness (no peaks: quicker). `mono`: the
    // loudness of a mono file (its one channel fed as both).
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

    ebur128_state* state_ = nullptr;  // none: the integrated loudness alone
    KWeighting weighting_;
    GatedLoudness loudness_;
    std::vector<float> energy_;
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
