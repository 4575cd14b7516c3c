#include "LiveSpectrum.hpp"

#include "Butterflies.hpp"
#include "FastMath.hpp"
#include "FastMathKernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tuvo {

namespace {

// Reverses the 11 index bits (0..2047).
inline int32_t bitReverse(int32_t i) {
    int32_t r = 0;
    for (int32_t b = 0; b < SpectrumAnalyser::kBits; ++b) {
        r = (r << 1) | (i & 1);
        i >>= 1;
    }
    return r;
}

// 16 / 2048^2 turns |X|^2 of a Hann-windowed sine on a bin centre into A^2
// (the window's coherent gain is 0.5), so 0 dB is a full-scale sine.
constexpr float kPowerScale = 16.0f / (2048.0f * 2048.0f);

}  // namespace

SpectrumAnalyser::SpectrumAnalyser() {
    // Angles formed in single precision as k * 2pi * (1/2048).
    for (int32_t k = 0; k < kSize; ++k) {
        const float angle = static_cast<float>(k) * 6.2831855f * (1.0f / 2048);
        twiddle_[k] = {cosFloat(angle), -sinFloat(angle)};
        window_[k] = 0.5f - 0.5f * cosFloat(angle);
        reversed_[k] = static_cast<uint16_t>(bitReverse(k));
    }
    for (int32_t half = 2; half < kSize; half <<= 1)
        for (int32_t k = 0; k < half; ++k) {
            const Bin& w = twiddle_[k * (kSize / (2 * half))];
            const int32_t at = 2 * (half - 2) + 2 * k;
            stageRe_[at] = stageRe_[at + 1] = w.re;
            stageIm_[at] = stageIm_[at + 1] = w.im;
        }
    reset();
}

void SpectrumAnalyser::reset() {
    writeIndex_ = 0;
    std::fill(bandLevel_, bandLevel_ + kBands, kFloorDb);
    ++updates_;
}

void SpectrumAnalyser::pushSample(float sample, float fs) {
    samples_[writeIndex_] = sample;
    writeIndex_ += 1;
    if (writeIndex_ == kSize) {
        writeIndex_ = 0;
        analyse(fs);
    }
}

float SpectrumAnalyser::bandCentre(uint32_t j) { return 30.0f * std::pow(600.0f, static_cast<float>(j) / 39.0f); }

void SpectrumAnalyser::bandBins(uint32_t j, float fs, int32_t& lo, int32_t& hi) {
    const float fc = bandCentre(j);
    lo = static_cast<int32_t>(std::floor(0.92f * fc * 2048.0f / fs));
    if (lo < 2)
        lo = 1;  // never DC
    lo = std::min(lo, kSize / 2);
    hi = static_cast<int32_t>(std::ceil(1.09f * fc * 2048.0f / fs));
    hi = std::max(hi, lo);
    hi = std::min(hi, kSize / 2);
}

void SpectrumAnalyser::transform(Bin* bins) const {
    // Radix-2 decimation in time on bit-reversed input, forward sign. From the
    // second stage on, several butterflies at a time (Butterflies.hpp): two, or
    // as many as the processor's widest lanes hold once the blocks are as long.
    transformStage(bins, 2);
    const uint32_t lanes = arrayLanes();
    for (int32_t half = 2; half < kSize; half <<= 1) {
        const float* re = stageRe_ + 2 * (half - 2);
        const float* im = stageIm_ + 2 * (half - 2);
        if (2 * half >= 16 && lanes >= 16)
            fastmath::butterflyStage16(&bins[0].re, re, im, half);
        else if (2 * half >= 8 && lanes >= 8)
            fastmath::butterflyStage8(&bins[0].re, re, im, half);
        else
            fastmath::butterflyStage<fastmath::F4, fastmath::I4>(&bins[0].re, re, im, half);
    }
}

void SpectrumAnalyser::transformStage(Bin* bins, int32_t m) const {
    const int32_t half = m / 2;
    const int32_t stride = kSize / m;
    for (int32_t start = 0; start < kSize; start += m) {
        Bin* block = bins + start;
        for (int32_t k = 0; k < half; ++k) {
            const Bin w = twiddle_[k * stride];
            const Bin p = block[k];
            const Bin x = block[k + half];
            const Bin q = {x.re * w.re - x.im * w.im, x.re * w.im + x.im * w.re};
            block[k] = {p.re + q.re, p.im + q.im};
            block[k + half] = {p.re - q.re, p.im - q.im};
        }
    }
}

void SpectrumAnalyser::transformPlain(Bin* bins) const {
    for (int32_t m = 2; m <= kSize; m <<= 1)
        transformStage(bins, m);
}

void SpectrumAnalyser::analyse(float fs) {
    ++updates_;
    for (int32_t i = 0; i < kSize; ++i)
        work_[reversed_[i]] = {samples_[i] * window_[i], 0.0f};
    transform(work_);

    const float fall = 45056.0f / fs;  // dB per block: 22 dB/s * 2048 samples
    for (uint32_t j = 0; j < kBands; ++j) {
        int32_t lo, hi;
        bandBins(j, fs, lo, hi);
        // Largest bin power; a bin with an infinite component is infinite.
        float power = 0.0f;
        for (int32_t k = lo; k <= hi; ++k) {
            const Bin& x = work_[k];
            const float binPower = (std::isinf(x.re) || std::isinf(x.im)) ? std::numeric_limits<float>::infinity()
                                                                          : x.re * x.re + x.im * x.im;
            if (binPower > power)
                power = binPower;
        }
        float level = 10.0f * log10Float(std::max(power * kPowerScale, 1e-12f));
        level = std::min(std::max(level, kFloorDb), 0.0f);
        bandLevel_[j] = std::max(bandLevel_[j] - fall, level);
    }
}

}  // namespace tuvo
