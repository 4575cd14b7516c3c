#include "StereoEffects.hpp"

#include "DspMath.hpp"
#include "FastMath.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tuvo {

namespace {

constexpr float kDoublerStep = 2.7017698f;  // 2 pi * 0.43 Hz: the doubler's fixed wobble

// Plate line lengths in seconds; mutually prime-ish so the echoes do not line up.
constexpr float kPlateSeconds[4] = {0.0297f, 0.0371f, 0.0411f, 0.0533f};

// y <- y + (x - y) * k with the denormal flush of the chain.
inline void onePole(float& y, float x, float k) {
    y += (x - y) * k;
    flushTiny(y);
}

// Linear-interpolated read `delay` samples behind write index w (delay < line length).
inline float readDelay(const std::vector<float>& line, uint32_t w, float delay) {
    const uint32_t n = static_cast<uint32_t>(line.size());
    const uint32_t i = static_cast<uint32_t>(delay);  // floor: delay is positive
    const float frac = delay - static_cast<float>(i);
    const uint32_t r0 = wrapOnce(w + n - i, n);  // w < n, 0 <= i < n
    const uint32_t r1 = r0 == 0 ? n - 1 : r0 - 1;
    return line[r0] + (line[r1] - line[r0]) * frac;
}

inline void wrapPhase(float& phase) {
    if (phase >= kTwoPi) phase -= kTwoPi;
}

}  // namespace

void StereoEffects::prepare(float fs) {
    // Modulation lines hold 90 ms: the longest read is the doubler's cross copy
    // at 13 + 42 + 3 + 1.6 ms.
    const size_t modLength = static_cast<size_t>(std::floor(0.09f * fs)) + 4;
    for (auto& line : modLine_) line.assign(modLength, 0.0f);
    for (int k = 0; k < 4; ++k) {
        const float samples = std::floor(kPlateSeconds[k] * fs);
        const size_t length = samples < 2.0f ? 1 : static_cast<size_t>(samples);
        plate_[k].line.assign(length, 0.0f);
    }
    reset();
}

void StereoEffects::reset() {
    for (auto& p : plate_) {
        std::fill(p.line.begin(), p.line.end(), 0.0f);
        p.pos = 0;
        p.damp = 0.0f;
    }
    for (auto& line : modLine_) std::fill(line.begin(), line.end(), 0.0f);
    write_ = 0;
    chorusPhase_ = doublerPhase_ = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
        doublerLow_[ch] = chorusLow_[ch] = plateIn_[ch] = 0.0f;
    }
}

// Which of a frame's eight modulation values are cosines, for a whole chunk.
constexpr std::array<uint8_t, 8 * kChunkFrames> kLfoCosine = [] {
    std::array<uint8_t, 8 * kChunkFrames> c{};
    for (uint32_t i = 0; i < c.size(); ++i) c[i] = i % 8 >= 6 ? 1 : 0;
    return c;
}();

void StereoEffects::modulate(const StereoEffectsParams* p, ModulatedTaps* taps, uint32_t count) {
    float* a = lfo_;
    for (uint32_t n = 0; n < count; ++n, a += 8) {
        for (int ch = 0; ch < 2; ++ch) {
            const float c = static_cast<float>(ch);
            a[ch] = doublerPhase_ + 2.1f * c;
            a[2 + ch] = chorusPhase_ + 2.2f * c;
            a[4 + ch] = chorusPhase_ + 2.8f + 2.2f * c;
            a[6 + ch] = doublerPhase_ + 2.5f * c;
        }
        chorusPhase_ += kTwoPi * p[n].chorusRate / p[n].fs;
        wrapPhase(chorusPhase_);
        doublerPhase_ += kDoublerStep / p[n].fs;
        wrapPhase(doublerPhase_);
    }
    sinCosFloatArray(lfo_, 8 * count, kLfoCosine.data());
    a = lfo_;
    for (uint32_t n = 0; n < count; ++n, a += 8) {
        const StereoEffectsParams& q = p[n];
        const float ms = 0.001f * q.fs;
        for (int ch = 0; ch < 2; ++ch) {
            const float s = ch == 0 ? 1.0f : -1.0f;
            // Doubler: a main copy offset +-6 ms per side and a quieter cross copy,
            // both wobbling slowly so the double never locks to the voice.
            taps[n].doubler[ch][0] = (q.doublerOffset + 6.0f * s + 2.6f * a[ch]) * ms;
            taps[n].doubler[ch][1] = (13.0f + q.doublerOffset - 3.0f * s + 1.6f * a[6 + ch]) * ms;
            // Chorus: two modulated taps around 18 ms and 24 ms.
            taps[n].chorus[ch][0] = (18.0f + q.chorusDepth * a[2 + ch]) * ms;
            taps[n].chorus[ch][1] = (24.0f + 0.65f * q.chorusDepth * a[4 + ch]) * ms;
        }
    }
}

void StereoEffects::process(float& left, float& right, const StereoEffectsParams& p, const ModulatedTaps& taps) {
    const float fs = p.fs;
    const float in[2] = {left, right};

    // Width: scale the side; above 100 % add a decorrelated side from two short
    // taps of the input history. The mono sum is untouched at every width.
    float out[2] = {in[0], in[1]};
    if (p.width != 1.0f) {
        const float mid = (in[0] + in[1]) / 2.0f;
        const float side = (in[0] - in[1]) / 2.0f * p.width;
        const float a = readDelay(modLine_[0], write_, 0.0073f * fs);
        const float b = readDelay(modLine_[1], write_, 0.0131f * fs);
        const float extra = std::max(p.width - 1.0f, 0.0f) * (a - b) * 0.42f;
        out[0] = mid + side + extra;
        out[1] = mid - side - extra;
    }

    // The lines store the pair before width, whether or not any effect is on.
    modLine_[0][write_] = in[0];
    modLine_[1][write_] = in[1];

    const float doublerLowK = 1100.0f / fs;  // linear coefficients, not exponential
    const float chorusLowK = 1380.0f / fs;
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float>& own = modLine_[ch];
        const std::vector<float>& other = modLine_[1 - ch];

        const float dbl =
            0.8f * readDelay(own, write_, taps.doubler[ch][0]) + 0.2f * readDelay(other, write_, taps.doubler[ch][1]);
        onePole(doublerLow_[ch], dbl, doublerLowK);

        const float cho =
            0.74f * readDelay(own, write_, taps.chorus[ch][0]) + 0.26f * readDelay(other, write_, taps.chorus[ch][1]);
        onePole(chorusLow_[ch], cho, chorusLowK);

        // Most of each copy's low end is removed so the doubled voices stay thin.
        out[ch] = out[ch] + (dbl - 0.76f * doublerLow_[ch]) * p.doublerAmount * 1.1f +
                  (cho - 0.85f * chorusLow_[ch]) * p.chorusAmount * 0.99f;
    }

    ++write_;
    if (write_ == modLine_[0].size()) write_ = 0;

    processPlate(out[0], out[1], p);
    left = out[0];
    right = out[1];
}

// Plate: four damped lines fed back through I - J/2 (orthogonal), so the loop
// gain is the decay times the damping low-pass. The taps that leave are the
// undamped reads, with lines 2 and 3 changing sign between the sides.
void StereoEffects::processPlate(float& left, float& right, const StereoEffectsParams& p) {
    float o[4];
    for (int k = 0; k < 4; ++k) {
        o[k] = plate_[k].line[plate_[k].pos];
        onePole(plate_[k].damp, o[k], p.plateDamping);
    }
    const float inputLowK = 1020.0f / p.fs;  // linear coefficient
    onePole(plateIn_[0], left, inputLowK);
    onePole(plateIn_[1], right, inputLowK);

    const float s = -0.5f * (plate_[0].damp + plate_[1].damp + plate_[2].damp + plate_[3].damp);
    const float eL = (left - 0.82f * plateIn_[0]) * 0.48f;
    const float eR = (right - 0.82f * plateIn_[1]) * 0.48f;
    const float feed[4] = {eL, -eL, eR, -eR};
    for (int k = 0; k < 4; ++k) {
        PlateLine& line = plate_[k];
        line.line[line.pos] = (line.damp + s) * p.plateDecay + feed[k];
        if (++line.pos == line.line.size()) line.pos = 0;
    }

    const float wet = p.plateAmount * 0.94f;
    left = left + wet * (o[0] - o[1] + o[2] - o[3]);
    right = right + wet * (o[0] + o[1] - o[2] - o[3]);
}

}  // namespace tuvo
