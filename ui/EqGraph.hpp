// The equaliser page's model, framework-free: the five bands with their
// parameters, the graph's axes, and the static magnitude response evaluated
// with the same filter designs the audio path uses.
#pragma once

#include "Biquad.hpp"
#include "EqBands.hpp"
#include "Mirror.hpp"

#include <cstdint>

namespace tuvo {
namespace ui {

constexpr int32_t kEqGraphBands = kEqBandCount;  // low cut, body, low mid, presence, air
constexpr const EqBand* bandTable = kEqBandTable;

// Plot area in content units: x 58..802 (30 Hz .. 18 kHz, logarithmic),
// y 338..468; 0 dB at y 403, 3.5 units per dB.
constexpr float kPlotLeft = 58.0f, kPlotRight = 802.0f, kPlotTop = 338.0f, kPlotBottom = 468.0f;
constexpr float kUnitsPerDb = 3.5f;

// x of a frequency (not clamped to the plot).
float graphX(float hz);
// y of a level in dB (not clamped).
inline float graphY(float db) { return 403.0f - kUnitsPerDb * db; }
// y of a spectrum band level: -75 dB at the bottom, -6 dB and above at the top.
float spectrumY(float levelDb);
// Curve and handle y: the level clamped to the plot less one unit at each edge.
float clampedCurveY(float db);

// The five filters of the static equaliser at the editor's sample rate; the
// dynamic gain offsets of the audio path are not part of it.
class EqResponse {
public:
    // A host rate below 32 kHz (or none) is taken as 44.1 kHz.
    EqResponse(const Mirror& mirror, double sampleRate);

    // Summed magnitude of the five filters at hz, in dB; each filter's power
    // ratio is floored at 1e-9 (-90 dB).
    float levelDb(double hz) const;
    float sampleRate() const { return fs_; }

private:
    float fs_;
    BiquadCoeffs filter_[kEqGraphBands];
};

constexpr int32_t kCurvePoints = 201;
struct GraphPoint {
    float x, y;
};
// The response curve at 201 log-spaced frequencies 30 Hz .. 18 kHz, in content units.
void responseCurve(const EqResponse& response, GraphPoint (&points)[kCurvePoints]);
// Handle centre of a band: x at its frequency, y on the clamped curve.
GraphPoint bandHandle(const Mirror& mirror, const EqResponse& response, int32_t band);

// The forty spectrum bands smoothed with (1/4, 1/2, 1/4), edges repeated,
// spread evenly across the plot width.
void spectrumPoints(const Mirror& mirror, GraphPoint (&points)[kSpectrumBands]);

// Parameters of the three band knob cards at positions 0..2, kNoParameter
// where the band has no such control (the later cards keep their positions).
// Dynamic view (bands 1..4): threshold, range, frequency; otherwise frequency, gain, Q.
void eqBandKnobs(int32_t band, bool dynamicView, int32_t (&knobs)[3]);

// Band whose handle is nearest in x to cx and closer than 19 units, or -1;
// on equal distances the lower band wins.
int32_t nearestBandHandle(const Mirror& mirror, float cx);

}  // namespace ui
}  // namespace tuvo
