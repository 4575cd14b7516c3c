// 40-band spectrum of the equalised mono signal: blocks of 2048 samples, a
// Hann-windowed 2048-point FFT per block, log-spaced bands 30 Hz .. 18 kHz in
// dB relative to a full-scale sine, bands fall 22 dB per second at any rate.
#pragma once

#include <cstdint>

namespace tuvo {

class SpectrumAnalyser {
public:
    static constexpr int32_t kSize = 2048;  // block and FFT length
    static constexpr int32_t kBits = 11;    // log2(kSize)
    static constexpr uint32_t kBands = 40;
    static constexpr float kFloorDb = -90.0f;

    struct Bin {
        float re, im;
    };

    // Builds the twiddle and window tables; every band at -90 dB.
    SpectrumAnalyser();

    // Activation: write position 0 and every band at -90 dB; the collected
    // samples are left alone (they are overwritten before the next analysis).
    void reset();

    // Stores one mono sample; the 2048th sample of a block runs the analysis.
    // fs: current sample rate in Hz, from which the band edges are derived.
    void pushSample(float sample, float fs);

    // Band j (0 = lowest) in dB, -90..0.
    float bandLevel(uint32_t j) const { return bandLevel_[j]; }
    // Changes whenever the band levels may have changed (analysis or reset).
    uint32_t updates() const { return updates_; }

    // Bin k (0..2047) of the most recent transform.
    const Bin& bin(uint32_t k) const { return work_[k]; }

    // Band j's centre in Hz: 30 * 600^(j/39), 30 Hz .. 18 kHz.
    static float bandCentre(uint32_t j);
    // Inclusive FFT bin range of band j at sample rate fs: about -8 % .. +9 %
    // around the centre, never below bin 1 nor above Nyquist (bin 1024).
    static void bandBins(uint32_t j, float fs, int32_t& lo, int32_t& hi);

    // The forward 2048-point FFT in place on bins in bit-reversed order; the
    // plain form runs one butterfly at a time, the other two (the same bits).
    void transform(Bin* bins) const;
    void transformPlain(Bin* bins) const;

private:
    void analyse(float fs);
    void transformStage(Bin* bins, int32_t m) const;

    Bin work_[kSize] = {};
    Bin twiddle_[kSize];        // e^(-i 2 pi k / 2048)
    float window_[kSize];       // periodic Hann
    uint16_t reversed_[kSize];  // the index with its 11 bits reversed
    // For the stages of half length h = 2, 4 .. 1024: the twiddles of k = 0 .. h - 1
    // (twiddle_[k 2048 / 2h]), real and imaginary parts each written twice, from
    // offset 2 (h - 2).
    float stageRe_[2 * kSize], stageIm_[2 * kSize];
    float samples_[kSize] = {};
    float bandLevel_[kBands];
    int32_t writeIndex_ = 0;
    uint32_t updates_ = 0;
};

}  // namespace tuvo
