#include "Compressor.hpp"

#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void Compressor::reset() {
    envelope_ = 0.0f;
    classicReduction_ = 0.0f;
    fet_ = FetState{};
    fetMeter_ = 0.0f;
    fetResting_ = false;
}

void Compressor::refresh(float attackMs, float releaseMs, float fs) {
    attackRate_ = attackStep_(0.001f * attackMs, fs);
    releaseRate_ = releaseStep_(0.001f * releaseMs, fs);
}

// held: the classic reduction, stepped toward this sample's static reduction.
__attribute__((always_inline)) inline float Compressor::classicExponent(float& held, float levelLog10, float compress,
                                                                        float on, float attackRate, float releaseRate) {
    const float amount = compress * 0.01f * on;
    // Threshold from -12 dBFS at 0 % to -39 dBFS at 100 %.
    float over = 20.0f * levelLog10 + 12.0f + 27.0f * amount;
    if (over <= 5.0f) {  // quadratic knee, 10 dB wide around the threshold
        const float u = std::clamp(over + 5.0f, 0.0f, 10.0f);
        over = u * u / 20.0f;
    }
    // Ratio 1:1 at 0 % to 9:1 at 100 %, never more than 22 dB.
    const float reduction = std::min((1.0f - 1.0f / (1.0f + 8.0f * amount)) * over, 22.0f);
    followStep(held, reduction, attackRate, releaseRate);
    // Up to 3.5 dB of automatic makeup.
    const float exponent = (3.5f * amount - held * on) / 20.0f;
    flushTinyRarely(held);  // tiny dB values give gain 1 either way
    return exponent;
}

void Compressor::process(const CompressorFrame* frames, uint32_t count, float fs, CompressorGains* gains,
                         float* envelopes) {
    // Detectors and the FET stage's static gains, frame by frame; each frame's
    // gains start as a copy of the running set, so fields a frame does not form
    // keep the last frame's values.
    // The envelope and the running gains in locals, which the stores to the
    // arrays cannot be taken to change.
    bool fet = false;
    float envelope = envelope_;
    CompressorGains running = gains_;
    for (uint32_t n = 0; n < count; ++n) {
        const CompressorFrame& f = frames[n];
        if (f.tick)
            refresh(f.attackMs, f.releaseMs, fs);
        envelope = followed(envelope, f.dm);
        envelopes[n] = envelope;
        classicLevel_[n] = std::max(envelope, 1e-8f);
        attackRates_[n] = attackRate_;
        releaseRates_[n] = releaseRate_;
        fetLevel_[n] = 1.0f;
        if (f.model > 0.0f) {
            fet = true;
            running.mode = &fetMode(f.ratio);
            running.fetIn = fetInGain_(f.fet.input);
            running.fetOut = fetOutGain_(f.fet.output);
            fetLevel_[n] = std::max(f.dm * running.fetIn, 1e-8f);
        }
        gains[n] = running;
    }
    envelope_ = envelope;
    gains_ = running;
    log10FloatArray(classicLevel_, count);
    // The detector states in locals, as the envelope above.
    FetState fetState = fet_;
    if (fet) {  // FET levels' logarithms, targets and program levels, then every release coefficient at once
        log10FloatArray(fetLevel_, count);
        for (uint32_t n = 0; n < count; ++n) {
            fetRelease_[n] = 0.0f;
            if (frames[n].model > 0.0f) {
                const FetMode& mode = *gains[n].mode;
                fetLevel_[n] = fetTarget(20.0f * fetLevel_[n], mode);
                fetRelease_[n] = fetProgramStep(fetState, fetLevel_[n], frames[n].fet.release, fs, mode);
            }
        }
        expFloatArray(fetRelease_, count);
    }
    float held = classicReduction_, fetMeter = fetMeter_;
    for (uint32_t n = 0; n < count; ++n) {
        const CompressorFrame& f = frames[n];
        classicLevel_[n] = classicExponent(held, classicLevel_[n], f.compress, f.on, attackRates_[n], releaseRates_[n]);
        if (f.model > 0.0f) {   // fetLevel_ holds the target here
            if (fetResting_) {  // the model fades in: its reduction starts where the level puts it
                fetState.reduction = fetLevel_[n];
                fetResting_ = false;
            }
            const float gr =
                fetReductionStep(fetState, fetLevel_[n], f.fet.attack, fs, *gains[n].mode, fetAttack_, fetRelease_[n]);
            fetMeter = gr * f.on * 0.01f * f.fet.mix;
            fetLevel_[n] = -0.05f * gr;
        } else {
            fetLevel_[n] = 0.0f;
            fetResting_ = true;
        }
    }
    fet_ = fetState;
    classicReduction_ = held;
    fetMeter_ = fetMeter;
    pow10FloatArray(classicLevel_, count);
    if (fet)
        pow10FloatArray(fetLevel_, count);
    float classic = gains_.classic, fetGain = gains_.fet;
    for (uint32_t n = 0; n < count; ++n) {
        classic = classicLevel_[n];
        if (frames[n].model > 0.0f)
            fetGain = fetLevel_[n];
        gains[n].classic = classic;
        gains[n].fet = fetGain;
    }
    gains_.classic = classic;
    gains_.fet = fetGain;
}

}  // namespace tuvo
