/*
 * Turns mirrored equaliser parameters and spectrum readings into plot coordinates. An EqResponse
 * is built from the mirror first and then passed to responseCurve and bandHandle, so curve and
 * handles share one set of coefficients. Those coefficients are computed in the constructor, and a
 * later parameter change shows up after a new EqResponse is built. The spectrum bypasses the
 * filters and reads the mirror's outputs.
 */
#include "EqGraph.hpp"

#include <cmath>

namespace tuvo {
namespace ui {

namespace {

// The index must be a real parameter; kNoParameter has to be ruled out before the call.
float mirrored(const Mirror& mirror, int32_t index) { return mirror.mirroredValue(static_cast<uint32_t>(index)); }

}  // namespace

// 600 is 18000 / 30, the ratio of the axis ends, so 30 Hz gives 58, 18 kHz gives 802 and about 735
// Hz lands midway at 430. hz must be above zero for the logarithm.
float graphX(float hz) { return 58.0f + 744.0f * std::log(hz / 30.0f) / std::log(600.0f); }

// The 69 dB from -75 to -6 cover 130 units: -40.5 dB gives u = 0.5 and y = 403.
float spectrumY(float levelDb) {
    const float u = (levelDb + 75.0f) / 69.0f;
    if (u < 0.0f)
        return kPlotBottom;
    return kPlotBottom - 130.0f * (u < 1.0f ? u : 1.0f);
}

// The limits are reached at about 18.3 dB either way; +20 dB would give y 333 and is held at 339.
float clampedCurveY(float db) {
    const float y = graphY(db);
    return y < 339.0f ? 339.0f : (y > 467.0f ? 467.0f : y);
}

EqResponse::EqResponse(const Mirror& mirror, double sampleRate)
    : fs_(static_cast<float>(sampleRate < 31999.999 ? 44100.0 : sampleRate)) {
    // The designs limit every frequency to 0.44 fs, as the audio path does.
    for (int32_t b = 0; b < kEqGraphBands; ++b) {
        const EqBand& band = bandTable[b];
        const float hz = mirrored(mirror, band.frequency);
        switch (band.shape) {
        case EqShape::HighPass: filter_[b] = designHighPass(hz, fs_); break;
        case EqShape::Peaking:
            // A band without a Q parameter uses the fixed Q of its table row.
            filter_[b] = designPeaking(hz, band.q != kNoParameter ? mirrored(mirror, band.q) : band.fixedQ,
                                       mirrored(mirror, band.gain), fs_);
            break;
        case EqShape::HighShelf: filter_[b] = designHighShelf(hz, mirrored(mirror, band.gain), fs_); break;
        }
    }
}

float EqResponse::levelDb(double hz) const {
    double db = 0.0;
    for (const BiquadCoeffs& f : filter_) {
        const double power = powerAt(f, hz, fs_);  // not limited: the graph runs to 18 kHz
        // Adding decibels multiplies the power ratios, as for filters in series. The floor keeps
        // log10 away from zero.
        db += 10.0 * std::log10(power > 1e-9 ? power : 1e-9);
    }
    return static_cast<float>(db);
}

void responseCurve(const EqResponse& response, GraphPoint (&points)[kCurvePoints]) {
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        // The divisor is kCurvePoints - 1, so the last point has t = 1 and ends exactly at 18 kHz;
        // change the two together.
        const float t = static_cast<float>(i) / 200.0f;
        const float hz = 30.0f * std::pow(600.0f, t);
        points[i] = {kPlotLeft + 744.0f * t, clampedCurveY(response.levelDb(hz))};
    }
}

// The height comes from the summed response of the filters, not the band's own gain, so the handle
// stays on the drawn curve when neighbouring bands overlap.
GraphPoint bandHandle(const Mirror& mirror, const EqResponse& response, int32_t band) {
    const float hz = mirrored(mirror, bandTable[band].frequency);
    return {graphX(hz), clampedCurveY(response.levelDb(hz))};
}

void spectrumPoints(const Mirror& mirror, GraphPoint (&points)[kSpectrumBands]) {
    const int32_t last = static_cast<int32_t>(kSpectrumBands) - 1;
    auto level = [&](int32_t i) {
        // Clamping the index repeats the edge bands, so the first point becomes 0.75 of band 0
        // plus 0.25 of band 1.
        i = i < 0 ? 0 : (i > last ? last : i);
        return mirror.output(spectrumIndex(static_cast<uint32_t>(i)));
    };
    for (int32_t i = 0; i <= last; ++i) {
        const float smoothed = 0.25f * level(i - 1) + 0.5f * level(i) + 0.25f * level(i + 1);
        points[i] = {kPlotLeft + 744.0f * static_cast<float>(i) / static_cast<float>(last), spectrumY(smoothed)};
    }
}

void eqBandKnobs(int32_t band, bool dynamicView, int32_t (&knobs)[3]) {
    const EqBand& b = bandTable[band];
    // Band 0 keeps its static knobs even in the dynamic view.
    if (band != 0 && dynamicView) {
        knobs[0] = b.dynThreshold;
        knobs[1] = b.dynRange;
        knobs[2] = b.frequency;
    } else {
        knobs[0] = b.frequency;
        knobs[1] = b.gain;
        knobs[2] = b.q;
    }
}

int32_t nearestBandHandle(const Mirror& mirror, float cx) {
    int32_t taken = -1;
    // The starting distance doubles as the reach limit, and the strict comparison below leaves a
    // tie with the lower band.
    float best = 19.0f;
    for (int32_t b = 0; b < kEqGraphBands; ++b) {
        const float distance = std::fabs(cx - graphX(mirrored(mirror, bandTable[b].frequency)));
        if (distance < best) {
            best = distance;
            taken = b;
        }
    }
    return taken;
}

}  // namespace ui
}  // namespace tuvo
