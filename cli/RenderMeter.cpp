/*
 * Takes stereo audio in pieces, copies it chunk by chunk into a scratch buffer, counts the clipped
 * samples there and passes the chunk to one of two measuring paths. With a libebur128 state the
 * library measures and is polled for the short-term loudness; without one, K-weighted energies are
 * summed into 100 ms steps and overlapping blocks, whose histogram is gated only when a reading is
 * asked for. open() picks the path and has to succeed before audio is added, as it sizes the
 * buffers. Taking a reading leaves the running sums alone, so more audio can follow it.
 */
#include "RenderMeter.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {
namespace cli {
namespace {

// Also the capacity of scratch_ (two floats a frame) and of energy_, so measureScratch() and the
// path without libebur128 must not be given more at once.
constexpr uint32_t kChunk = 4096;  // frames copied per call
// The queries in reading() depend on these modes: libebur128 refuses a value whose mode was not
// asked for at init.
constexpr int kMode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_SAMPLE_PEAK |
                      EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;

double decibels(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : MeterReading::kNone; }

constexpr double kBlockOffset = -0.691;  // LUFS of a block whose mean weighted energy is 1
constexpr double kAbsoluteGate = -70.0;  // LUFS
constexpr double kRelativeGate = 0.1;    // of the mean energy over the absolute gate: 10 LU under
constexpr double kBinsPerLu = 100.0;
constexpr int kBins = 10000;  // -70 to +30 LUFS
constexpr int kLowestRate = 16, kHighestRate = 2822400;  // the rates libebur128 takes, the one meter as the other

}  // namespace

// The shelf (+4 dB above about 1.7 kHz) and the high-pass (about 38 Hz)
// through the bilinear transform, so every rate gets the same curve.
void KWeighting::prepare(double sampleRate, bool mono) {
    mono_ = mono;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(M_PI * f0 / sampleRate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(M_PI * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        // Only the feedback terms are divided by a0. The numerator stays 1, -2, 1, which leaves a
        // gain of a0 at the top of the band, about 1.005 or 0.04 dB at 48 kHz.
        highPass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    reset();
}

void KWeighting::reset() { std::fill(&state_[0][0], &state_[0][0] + 8, 0.0); }

// Both channels side by side, the same operations in each lane as one at a time.
void KWeighting::process(const float* left, const float* right, float* energy, uint32_t frames, uint32_t stride) {
    typedef double D2 __attribute__((vector_size(16)));
    const Section a = shelf_, b = highPass_;
    D2 s[4];
    for (int k = 0; k < 4; ++k)
        s[k] = D2{state_[0][k], state_[1][k]};
    for (uint32_t i = 0; i < frames; ++i) {
        const D2 x = {left[stride * i], right[stride * i]};
        const D2 y = a.b0 * x + s[0];
        // s[0] needs the previous s[1], so it is updated before s[1] is overwritten; the second
        // section keeps the same order with s[2] and s[3].
        s[0] = a.b1 * x - a.a1 * y + s[1];
        s[1] = a.b2 * x - a.a2 * y;
        const D2 z = b.b0 * y + s[2];
        s[2] = b.b1 * y - b.a1 * z + s[3];
        s[3] = b.b2 * y - b.a2 * z;
        // The filters are linear, so the mean of the two filtered channels equals the filtered
        // mean and one pass serves both cases. With 0.5 in both lanes mono gives 0.25 and stereo
        // 0.5, 3 dB apart.
        if (mono_) {
            const double mean = (z[0] + z[1]) * 0.5;
            energy[i] = static_cast<float>(mean * mean);
        } else {
            const D2 square = z * z;
            energy[i] = static_cast<float>(square[0] + square[1]);
        }
    }
    for (int k = 0; k < 4; ++k)  // silence decays into subnormals, which cost time
        for (int c = 0; c < 2; ++c)
            state_[c][k] = std::fabs(s[k][c]) < 1e-30 ? 0.0 : s[k][c];
}

void GatedLoudness::prepare(int sampleRate) {
    // Rounds to the nearest frame: 44100 Hz gives 4410, 11025 Hz gives 1103. The floor of 1
    // matters because a step of 0 would keep add() looping without consuming anything.
    step_ = static_cast<uint32_t>(std::max(1, (sampleRate + 5) / 10));
    binEnergy_.assign(kBins, 0.0);
    binBlocks_.assign(kBins, 0);
}

void GatedLoudness::add(const float* energy, uint32_t frames) {
    while (frames > 0) {
        // A step may end anywhere inside a call and may span several calls; what is left
        // unfinished stays in stepSum_ and inStep_ for the next one.
        const uint32_t n = std::min(frames, step_ - inStep_);
        double sum = 0.0;
        for (uint32_t i = 0; i < n; ++i)
            sum += energy[i];
        stepSum_ += sum;
        inStep_ += n;
        energy += n;
        frames -= n;
        if (inStep_ == step_)
            endStep();
    }
}

void GatedLoudness::endStep() {
    // A block is the current step plus the three before it, so the first three steps only fill the
    // history. A stream under 400 ms therefore yields no block and reads as -infinity, and a
    // trailing partial step is not counted.
    if (stepsSeen_ >= 3) {
        const double energy = (steps_[0] + steps_[1] + steps_[2] + stepSum_) / (4.0 * step_);
        const double lufs = energy > 0.0 ? kBlockOffset + 10.0 * std::log10(energy) : MeterReading::kNone;
        if (lufs >= kAbsoluteGate) {
            // A block at -22.995 LUFS lands in bin 4700. One louder than the range goes into the
            // last bin, where its exact energy still enters the sum.
            const int bin = std::min(kBins - 1, static_cast<int>((lufs - kAbsoluteGate) * kBinsPerLu));
            binEnergy_[bin] += energy;
            ++binBlocks_[bin];
        }
    } else {
        ++stepsSeen_;
    }
    steps_[0] = steps_[1];
    steps_[1] = steps_[2];
    steps_[2] = stepSum_;
    stepSum_ = 0.0;
    inStep_ = 0;
}

// The bins hold only blocks that passed the absolute gate, so the first pass gives the mean that
// sets the relative gate and the second averages what lies above it. Ten blocks of energy 0.01 and
// ten of 0.0001 have a mean of 0.00505 and a gate of 0.000505; the quiet ten drop out and the
// result is -20.691 LUFS.
double GatedLoudness::integrated() const {
    double sum = 0.0;
    int64_t blocks = 0;
    for (int b = 0; b < kBins; ++b) {
        sum += binEnergy_[b];
        blocks += binBlocks_[b];
    }
    if (blocks == 0)
        return MeterReading::kNone;
    const double gate = kRelativeGate * sum / static_cast<double>(blocks);
    sum = 0.0;
    blocks = 0;
    for (int b = 0; b < kBins; ++b)
        if (binBlocks_[b] > 0 && binEnergy_[b] >= gate * static_cast<double>(binBlocks_[b])) {
            sum += binEnergy_[b];
            blocks += binBlocks_[b];
        }
    return blocks > 0 ? kBlockOffset + 10.0 * std::log10(sum / static_cast<double>(blocks)) : MeterReading::kNone;
}

RenderMeter::~RenderMeter() {
    if (state_ != nullptr)
        ebur128_destroy(&state_);
}

bool RenderMeter::open(int sampleRate, std::string& error, bool integratedOnly, bool mono) {
    // state_ stays null on this path, which is what feed() and reading() test to tell the two
    // apart. The rate is checked here because libebur128 is not called to refuse it.
    if (integratedOnly) {
        if (sampleRate < kLowestRate || sampleRate > kHighestRate) {
            error = "cannot measure loudness at " + std::to_string(sampleRate) + " Hz";
            return false;
        }
        weighting_.prepare(sampleRate, mono);
        loudness_.prepare(sampleRate);
        scratch_.resize(2 * kChunk);
        energy_.resize(kChunk);
        return true;
    }
    state_ = ebur128_init(2, static_cast<unsigned long>(sampleRate), kMode);
    if (state_ == nullptr) {
        error = "cannot measure loudness at " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    // Both channels carry the same signal, so counting the second as well would read 3 dB too
    // loud.
    if (mono)
        ebur128_set_channel(state_, 1, EBUR128_UNUSED);
    window_ = std::max(1, sampleRate / 10);
    untilRead_ = window_;
    scratch_.resize(2 * kChunk);
    return true;
}

// Splits the frames at the 100 ms marks, where the short-term loudness is read.
void RenderMeter::feed(const float* interleaved, uint32_t frames) {
    if (state_ == nullptr) {  // at most kChunk frames
        weighting_.process(interleaved, interleaved + 1, energy_.data(), frames, 2);
        loudness_.add(energy_.data(), frames);
        frames_ += frames;
        return;
    }
    while (frames > 0) {
        // At 48 kHz the window is 4800 frames: a first chunk of 4096 leaves 704, so the next chunk
        // is split into 704, a reading, and 3392.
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
        // Even indices are left, odd ones right. The count is taken on the sample as it arrived,
        // before any clamping, and the clamp changes only the scratch copy.
        clipped_[i & 1] += x >= upper_ || x <= lower_;
        if (fullScale)
            x = std::clamp(x, -1.0f, 1.0f);
    }
    feed(scratch_.data(), frames);
}

MeterReading RenderMeter::reading() const {
    MeterReading r;
    r.frames = frames_;
    // Range, short-term maximum and peaks keep their defaults here, so a range of 0 or a peak of
    // -infinity does not mean that it was measured.
    if (state_ == nullptr) {
        r.integrated = loudness_.integrated();
        r.clipped[0] = clipped_[0];
        r.clipped[1] = clipped_[1];
        return r;
    }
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
