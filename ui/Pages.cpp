/*
 * Decides from a page number and the compressor model which knobs, texts and reduction output the
 * editor shows, and where the knob cards of the current page sit. The lookups take the model as a
 * plain `fet` flag; knobGrid reads it from the mirror once, picks the parameters for the page and
 * pairs each with a rectangle from the layout. The tables are constant and indexed by page number,
 * so a row's position is its meaning. Neither the view nor the mirror is changed here.
 */
#include "Pages.hpp"

#include "EqGraph.hpp"

#include <cmath>

namespace tuvo {
namespace ui {
namespace {

// Only the first `count` entries of `knobs` are valid. The rest are zero-filled, and 0 is itself a
// parameter index, so a reader has to stop at `count`.
struct PageEntry {
    const char* help;
    uint32_t knobs[kMaxPageKnobs];
    int count;
};

// Pages 0..18; the Compressor row is its classic model (the FET row is separate).
const PageEntry kPages[kModulePages + 1] = {
    {"", {}, 0},
    {"Trim the signal before it hits the vocal chain.", {kInput}, 1},
    {"", {}, 0},
    {"Control peaks and even out the performance before adding makeup gain.", {kCompress, kAttack, kRelease}, 3},
    {"Tune the band to the harsh consonants, then adjust how much to reduce.", {kDeEss, kEssFrequency}, 2},
    {"Add harmonic density. Use input trim to control how hard the signal hits.", {kDrive}, 1},
    {"Blend in multiband compression and saturation to bring the vocal forward.", {kEnhanceAmount}, 1},
    {"Blend in damped stereo reflections and shape how long they linger.", {kSpace, kRoomDecay}, 2},
    {"Raise the processed vocal with Makeup and set the sample-peak ceiling.",
     {kMakeup, kOutput, kCeiling, kLimiter, kMix},
     5},
    {"Turn up Range to reduce room noise between phrases.", {kGateThreshold, kGateRange, kGateRelease}, 3},
    {"Add filtered stereo echoes. Start with a low mix for vocal slapback.",
     {kDelayMix, kDelayTime, kDelayFeedback, kDelayTone},
     4},
    {"Ride the vocal level toward a target before compression.", {kRiderAmount, kRiderTarget, kRiderSpeed}, 3},
    {"Reduce low-frequency bursts from hard P and B consonants.", {kPlosiveAmount, kPlosiveFrequency}, 2},
    {"Blend short, offset copies for a double-tracked vocal texture.", {kDoubleMix, kDoubleTime}, 2},
    {"Blend a modulated copy for movement and width.", {kChorusMix, kChorusRate, kChorusDepth}, 3},
    {"Adjust the stereo difference. Above 100%, adds a side signal while preserving the mono sum.", {kStereoWidth}, 1},
    {"Add a smooth stereo reverb tail behind the vocal.", {kPlateMix, kPlateDecay, kPlateTone}, 3},
    {"Add harmonics with Tube, Tape or Soft Clip. Match the level with Output.",
     {kSatDrive, kSatTone, kSatOutput, kSatMix},
     4},
    {"Use Peak Reduction to level phrases, then set Gain to match the level.", {kOptoPeak, kOptoGain, kOptoMix}, 3},
};

// Fills all kMaxPageKnobs slots, which is why pageKnobTable can return that constant as this row's
// length.
const uint32_t kFetKnobs[kMaxPageKnobs] = {kFetInput, kFetOutput, kFetAttack, kFetRelease, kFetMix};
constexpr const char* kFetHelp = "Drive Input into the fixed threshold, then trim Output.";

// Guards each read of kPages by page number: negative pages, the overview, the EQ page and
// anything above kModulePages are turned away before the table is indexed.
bool isModulePage(int32_t page) { return page >= kPageInput && page <= kModulePages && page != kPageEq; }

}  // namespace

bool fetModel(const Mirror& mirror) { return mirror.mirroredValue(kCompModel) > 0.5f; }

// Writes only the entries it counts, so slots of `out` past the returned number keep whatever the
// caller had there.
int pageKnobTable(int32_t page, bool fet, uint32_t out[kMaxPageKnobs]) {
    if (!isModulePage(page))
        return 0;
    const uint32_t* knobs = page == kPageCompressor && fet ? kFetKnobs : kPages[page].knobs;
    const int count = page == kPageCompressor && fet ? kMaxPageKnobs : kPages[page].count;
    for (int i = 0; i < count; ++i)
        out[i] = knobs[i];
    return count;
}

// Apart from card 4 under the FET model, the card number is returned as the parameter index. The
// macros must therefore keep the lowest indices, in card order.
uint32_t overviewKnob(int card, bool fet) {
    return card == 4 && fet ? static_cast<uint32_t>(kFetInput) : static_cast<uint32_t>(card);
}

const char* pageHelpLine(int32_t page, bool fet) {
    if (!isModulePage(page))
        return "";
    return page == kPageCompressor && fet ? kFetHelp : kPages[page].help;
}

int32_t pageReductionSource(int32_t page) {
    switch (page) {
    case kPageCompressor: return kCompressorReduction;
    case kPageOutput: return kLimiterReduction;
    case kPageOptical: return kOptoReduction;
    default: return -1;
    }
}

// Rounding up lights a bar for the smallest reduction: 0.2 dB gives 1, 3.4 dB gives 4, and 17.1 dB
// already gives 18.
int reductionBars(float r) {
    const float n = std::ceil(r);
    // The negated comparison also catches NaN, which would otherwise reach the cast to int.
    if (!(n > 0.0f))
        return 0;
    // The limit is applied before the cast, so a huge or infinite value cannot overflow int.
    return n >= 18.0f ? 18 : static_cast<int>(n);
}

const EnhancerVoice& enhancerVoice(int voice) {
    const char* const* names = parameterChoices(kEnhanceVoice).labels;
    // Built on the first call and kept for the program's life, so returned references stay valid.
    // It stores the label pointers, not copies of the text.
    static const EnhancerVoice kVoices[kEnhancerVoices] = {
        {names[0], "Forward mids, lean lows, controlled air."},
        {names[1], "Full lows, rounded mids, softer highs."},
        {names[2], "Brighter consonants and open top end."},
        {names[3], "Tight peaks with strong low-level lift."},
    };
    // Out-of-range voices are clamped to the nearest end: -1 gives voice 0 and 4 gives voice 3.
    return kVoices[voice < 0 ? 0 : (voice >= kEnhancerVoices ? kEnhancerVoices - 1 : voice)];
}

int knobGrid(const ViewState& view, const Mirror& mirror, KnobCardPlace out[kMaxGridCards]) {
    const bool fet = fetModel(mirror);
    int count = 0;
    if (view.page == kPageChain) {
        for (int n = 0; n < static_cast<int>(kMacroCount); ++n)
            out[count++] = {overviewKnob(n, fet), overviewKnobCard(n)};
    } else if (view.page == kPageEq) {
        // A negative entry means no knob in that column. The card position follows n, not count,
        // so entries 7, -1, 9 give two cards in columns 0 and 2 with a gap between them.
        int32_t knobs[3];
        eqBandKnobs(view.selectedBand, view.eqDynamicView, knobs);
        for (int n = 0; n < 3; ++n)
            if (knobs[n] >= 0)
                out[count++] = {static_cast<uint32_t>(knobs[n]), rowKnobCard(n, kEqKnobRowY)};
    } else {
        uint32_t knobs[kMaxPageKnobs];
        const int n = pageKnobTable(view.page, fet, knobs);
        for (int i = 0; i < n; ++i)
            out[count++] = {knobs[i], rowKnobCard(i, kModuleKnobRowY)};
    }
    return count;
}

}  // namespace ui
}  // namespace tuvo
