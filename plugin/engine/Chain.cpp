#include "Chain.hpp"

#include "BiquadPair.hpp"
#include "BlockConstants.hpp"
#include "Compressor.hpp"
#include "DeEsser.hpp"
#include "Delay.hpp"
#include "Drive.hpp"
#include "Enhancer.hpp"
#include "Equaliser.hpp"
#include "Gate.hpp"
#include "InputStage.hpp"
#include "LiveSpectrum.hpp"
#include "OpticalLeveller.hpp"
#include "OutputStage.hpp"
#include "Room.hpp"
#include "Saturation.hpp"
#include "StackSlot.hpp"
#include "StageFade.hpp"
#include "StereoEffects.hpp"
#include "VocalAnalysis.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace tuvo {

namespace {

// Preset parameters that change in one block and count as a preset's load.
constexpr uint32_t kManyChanges = 8;

// Parameter groups smoothed per sample, each with its own snap rule.
// clang-format off
enum SmoothingGroup : uint32_t { kMacroGroup, kDetailGroup, kModuleGroup, kSwitchGroup, kFetGroup, kSatOptoGroup,
                                 kSmoothingGroups };
// clang-format on

struct GroupRange {
    uint32_t first, last;  // inclusive parameter indices
};

// Frames processed stage by stage at a time.
constexpr uint32_t kChunk = kChunkFrames;

// clang-format off
constexpr GroupRange kGroupRanges[kSmoothingGroups] = {
    {kInput, kOutput}, {kLowMidFreq, kLimiter}, {kGateThreshold, kPlateTone},
    {kInputOn, kPlateOn}, {kCompModel, kFetMix}, {kSatDrive, kOptoOn},
};
// clang-format on

}  // namespace

// The equaliser cascade's memories and coefficients, both channels together.
struct EqCascade {
    BiquadPair pair[kEqFilters];
    BiquadLanes lanes[kEqFilters];
};

// Processing state. Lines are sized in prepare(), everything is reset in
// activate(); run() only does arithmetic on it.
struct Impl {
    // Smoothed copies, indexed like the raw parameters (only the smoothed groups are used).
    float sm[kParameterCount] = {};
    // Raw values as read at the start of the block; every sample of the block uses these.
    float target[kParameterCount] = {};
    // Whether a smoothing group may still change: a pass that leaves every value
    // bit-identical would do the same on every later sample until a target moves.
    bool moving[kSmoothingGroups] = {};
    uint32_t seenEdits = 0;  // editCounter_ when `target` was last read
    // Rate constants, recomputed only when the rate or the line lengths change.
    BlockConstants constants;
    bool constantsValid = false;
    float enhanceAmount = 0.0f;  // smoothed enhance_amount x 0.01 x enhancer_on

    uint32_t tickCounter = 0;
    uint32_t servedRequests = 0;

    // Equaliser cascade (low cut, body, low mid, presence, air) and de-ess band,
    // both channels together, with their coefficients in every lane.
    BiquadPair eqPair[kEqFilters], deEssPair;
    BiquadLanes eqLanes[kEqFilters], deEssLanes;

    void loadFilterLanes() {
        eqLanes[kEqLowCut] = BiquadLanes::of(eq.lowCut());
        for (uint32_t band = 0; band < kEqBands; ++band)
            eqLanes[kEqBody + band] = BiquadLanes::of(eq.band(band));
        deEssLanes = BiquadLanes::of(deEsser.coeffs());
    }
    InputStage input;
    Equaliser eq;
    Gate gate;
    DeEsser deEsser;
    Compressor compressor;
    OpticalLeveller optical;
    Saturation saturation;
    StackSlotState slots[kStackSlots];
    Enhancer enhancer;
    StereoEffects stereo;
    Delay delay;
    Room room;
    OutputStage output;
    float plateDamping = 0.0f;  // 1 - e^(-2 pi plate_tone / fs), refreshed on ticks
    // Frames of the chunk's per-frame control arrays that hold the resting
    // parameters' values (0 after activation and whenever a group moves).
    uint32_t restingFrames = 0;
    Remembered<poleCoeff> platePole;  // formed again only when its arguments change
    CachedGain inputGain, outputGain, makeupGain;

    // Changes of configuration fade: the raw selector values each stage last
    // ran with, the ones a fade runs its old stage with, and the fades.
    float ranFetRatio = 0.0f, ranOptoMode = 0.0f, ranSatMode = 0.0f;
    float fadingFetRatio = 0.0f, fadingOptoMode = 0.0f, fadingSatMode = 0.0f;
    float ranSlot[kStackSlots][kStackFields] = {}, fadingSlot[kStackSlots][kStackFields] = {};
    StageFade<Compressor> compressorFade;
    StageFade<OpticalLeveller> opticalFade;
    StageFade<Saturation> saturationFade;
    StageFade<StackSlotState> slotFade[kStackSlots];
    // Many values changed at once (a preset): the equaliser's bands start at
    // their new settings and the cascade as it was fades out.
    StageFade<EqCascade> eqFade;

    float peak[2] = {0.0f, 0.0f};  // linear peak meters

    // Per-frame values of one chunk, handed from stage to stage.
    struct Chunk {
        float dry[2][kChunk], x[2][kChunk], main[2][kChunk], sib[2][kChunk], y[2][kChunk], echo[2][kChunk];
        float room[2][kChunk], roomFeedback[kChunk];
        float delayTime[kChunk], delayFeedback[kChunk], delayTone[kChunk];
        OutputFrames output;
        float key[kChunk], dm[kChunk], ds[kChunk], deEssGain[kChunk], enhance[kChunk];
        float shaped[2 * kChunk];  // tanh arguments, then values: the left frames, then the right
        CompressorGains compressorGains[kChunk];
        CompressorFrame compressorFrames[kChunk];
        OpticalControls optical[kChunk];
        float envelope[kChunk], deEssAmount[kChunk];  // em after each frame's follow; de_ess
        Drive drive[kChunk];
        SlotScratch slotScratch;
        SaturationControls saturation[kChunk];
        // The old stages' controls and gains while a change fades.
        CompressorFrame compressorFramesBefore[kChunk];
        CompressorGains compressorGainsBefore[kChunk];
        float envelopeBefore[kChunk];
        OpticalControls opticalBefore[kChunk];
        SaturationControls saturationBefore[kChunk];
        StereoEffectsParams stereoParams[kChunk];
        ModulatedTaps stereoTaps[kChunk];
        bool tick[kChunk];
        float smoothed[kChunk][kParameterCount];  // filled only while a group moves
    } chunk;

    // Readings published at the end of every block for getParameterValue on other threads.
    std::atomic<float> shownPeak[2] = {{0.0f}, {0.0f}};
    std::atomic<float> shownClassic{0.0f}, shownFet{0.0f}, shownModel{0.0f};
    std::atomic<float> shownLimiterGain{1.0f}, shownOpto{0.0f};

    SpectrumAnalyser spectrum;
    VocalAnalysis analysis;
    std::atomic<float> shownSpectrum[kSpectrumBands];
    std::atomic<float> shownSuggested[kMacroCount];
    std::atomic<float> shownProgress{0.0f};
    bool analysisShownRunning = false;  // the analysis ran at the last publication
    uint32_t shownSpectrumUpdates = 0;  // spectrum.updates() at the last publication

    Impl() {
        for (auto& b : shownSpectrum)
            b.store(-90.0f, std::memory_order_relaxed);
        for (auto& v : shownSuggested)
            v.store(0.0f, std::memory_order_relaxed);
    }

    // Meters after every block; the analysis while it runs and once after it
    // ends; the spectrum when the analyser has produced new levels.
    void publish() {
        shownPeak[0].store(peak[0], std::memory_order_relaxed);
        shownPeak[1].store(peak[1], std::memory_order_relaxed);
        shownClassic.store(compressor.classicReduction(), std::memory_order_relaxed);
        shownFet.store(compressor.fetMeter(), std::memory_order_relaxed);
        shownModel.store(sm[kCompModel], std::memory_order_relaxed);
        shownLimiterGain.store(output.limiterGain(), std::memory_order_relaxed);
        shownOpto.store(optical.meter(), std::memory_order_relaxed);
        if (analysis.running() || analysisShownRunning)
            publishAnalysis();
        if (spectrum.updates() != shownSpectrumUpdates)
            publishSpectrum();
    }

    // Everything, whatever changed (activation).
    void publishAll() {
        publish();
        publishAnalysis();
        publishSpectrum();
    }

    void publishSpectrum() {
        shownSpectrumUpdates = spectrum.updates();
        for (uint32_t j = 0; j < kSpectrumBands; ++j)
            shownSpectrum[j].store(spectrum.bandLevel(j), std::memory_order_relaxed);
    }

    void publishAnalysis() {
        analysisShownRunning = analysis.running();
        for (uint32_t k = 0; k < kMacroCount; ++k)
            shownSuggested[k].store(analysis.suggested(k), std::memory_order_relaxed);
        shownProgress.store(analysis.progress(), std::memory_order_relaxed);
    }
};

namespace {

// Parameter smoothing s <- s + c16 (t - s), with the snap rule of each group.
inline void glide(float& s, float t, float c16) { s = s + c16 * (t - s); }

inline void glideSnap(float& s, float t, float c16, float snap) {
    if (std::fabs(t - s) < snap)
        s = t;
    else
        s = s + c16 * (t - s);
}

// Detail controls snap relative to the target's size.
inline void glideRelative(float& s, float t, float c16) {
    if (std::fabs(t - s) <= 0.00015f * std::max(std::fabs(t), 1.0f))
        s = t;
    else
        s = s + c16 * (t - s);
}

// One smoothing pass over a group; returns whether any value changed.
template <typename Step>
bool glideGroup(float* s, const float* t, GroupRange range, Step step) {
    bool changed = false;
    for (uint32_t i = range.first; i <= range.last; ++i) {
        const float before = s[i];
        step(i, s[i], t[i]);
        changed |= !sameBits(before, s[i]);
    }
    return changed;
}

// Runs a group's pass only while the group can still move.
template <typename Step>
void glideIfMoving(bool& moving, float* s, const float* t, GroupRange range, Step step) {
    if (moving)
        moving = glideGroup(s, t, range, step);
}

// Input samples beyond +-2^32 (about 193 dB over full scale, far above any real
// signal) are treated as silence, as non-finite ones are: a larger finite value
// would overflow the detectors' squares to infinity and from there put NaN into
// every state for the rest of the stream.
constexpr float kInputBound = 4294967296.0f;
inline float sanitise(float v) { return std::fabs(v) <= kInputBound ? v : 0.0f; }

// One chunk of up to kChunk frames as the stages see it: its place in the block,
// the rate constants, the block's raw values and each frame's smoothed ones.
struct Frames {
    Impl& s;
    Impl::Chunk& b;
    const BlockConstants& k;
    float fs;
    uint32_t start, count;
    bool anyMoving;       // a smoothing group moves: the controls may differ from frame to frame
    const float* target;  // raw values of the block

    // Smoothed values of frame n (constant over the chunk when nothing moves).
    const float* at(uint32_t n) const { return anyMoving ? b.smoothed[n] : s.sm; }

    // dst[n] = value(smoothed values of frame n) for the chunk's frames; once
    // for all of them when nothing moves (value gives the same for the same
    // values), and only for frames beyond those already holding it: while
    // every group rests, the values and the raw ones used stay as they were.
    template <class T, class Value>
    void perFrame(T* dst, Value value) const {
        if (anyMoving)
            for (uint32_t n = 0; n < count; ++n)
                dst[n] = value(b.smoothed[n]);
        else if (s.restingFrames < count)
            std::fill(dst + s.restingFrames, dst + count, value(s.sm));
    }
};

// Smoothing of macros, detail controls, module controls and switches, then of
// the compressor-model and saturation/optical groups, frame by frame while a
// group moves; control ticks every 16th frame, the first after activation
// included. Returns whether a group moves.
bool smooth(Impl& s, uint32_t count, float c16) {
    bool anyMoving = false;
    for (const bool m : s.moving)
        anyMoving |= m;
    float* sm = s.sm;
    const float* target = s.target;
    for (uint32_t n = 0; anyMoving && n < count; ++n) {  // nothing to do while every group rests
        glideIfMoving(s.moving[kMacroGroup], sm, target, kGroupRanges[kMacroGroup],
                      [c16](uint32_t, float& v, float t) { glide(v, t, c16); });
        glideIfMoving(s.moving[kDetailGroup], sm, target, kGroupRanges[kDetailGroup],
                      [c16](uint32_t, float& v, float t) { glideRelative(v, t, c16); });
        glideIfMoving(s.moving[kModuleGroup], sm, target, kGroupRanges[kModuleGroup],
                      [c16](uint32_t, float& v, float t) { glideSnap(v, t, c16, 0.001f); });
        glideIfMoving(s.moving[kSwitchGroup], sm, target, kGroupRanges[kSwitchGroup],
                      [c16](uint32_t, float& v, float t) { glideSnap(v, t, c16, 0.0001f); });
        glideIfMoving(s.moving[kFetGroup], sm, target, kGroupRanges[kFetGroup],
                      [c16](uint32_t, float& v, float t) { glideSnap(v, t, c16, 0.001f); });
        glideIfMoving(s.moving[kSatOptoGroup], sm, target, kGroupRanges[kSatOptoGroup],
                      [c16](uint32_t i, float& v, float t) {
                          if (i != kSatMode && i != kOptoMode)  // the modes are used raw
                              glideSnap(v, t, c16, 0.001f);
                      });
        std::copy(sm, sm + kParameterCount, s.chunk.smoothed[n]);
    }
    for (uint32_t n = 0; n < count; ++n)
        s.chunk.tick[n] = (s.tickCounter++ & 15u) == 0;
    if (anyMoving)
        s.restingFrames = 0;
    return anyMoving;
}

// Dry pair (also the dry reference of the output mix and the analysis input);
// de-plosive, rider and input gain.
void inputStage(const Frames& f, const float* const* inputs) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    InputStage::Memories inputMemories = s.input.memories();
    for (uint32_t n = 0; n < f.count; ++n) {
        const float* m = f.at(n);
        if (b.tick[n]) {
            s.input.refreshLowBand(m[kPlosiveFrequency], f.fs);
            s.input.refreshRider(m[kRiderSpeed], f.fs);
        }
        const float gin = s.inputGain(m[kInput] * m[kInputOn]);
        const float d[2] = {sanitise(inputs[0][f.start + n]), sanitise(inputs[1][f.start + n])};
        InputStageControls ic;
        ic.plosiveAmount = m[kPlosiveAmount];
        ic.plosiveOn = m[kPlosiveOn];
        ic.riderAmount = m[kRiderAmount];
        ic.riderTarget = m[kRiderTarget];
        ic.riderOn = m[kRiderOn];
        float x[2];
        b.key[n] = s.input.process(inputMemories, d, x, gin, b.tick[n], ic, f.k);
        for (int c = 0; c < 2; ++c) {
            b.dry[c][n] = d[c];
            b.x[c][n] = x[c];
        }
    }
    s.input.keep(inputMemories);
}

// Dynamic-band detectors; equaliser cascade and switch blend, then the de-ess
// band. Dynamic-band thresholds and ranges are used raw.
void equalise(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    EqDynamics dyn;
    for (uint32_t band = 0; band < kEqBands; ++band) {
        dyn.threshold[band] = f.target[kEqBandTable[kEqBody + band].dynThreshold];
        dyn.range[band] = f.target[kEqBandTable[kEqBody + band].dynRange];
    }
    // Filters that pass the pair through from rest (bands at 0 dB whose
    // memories have settled to 0) take their step as x + 0, until the next
    // refresh or an input out of range.
    const auto passing = [&s] {
        uint32_t mask = 0;
        for (uint32_t i = 0; i < kEqFilters; ++i) {
            const BiquadCoeffs& c = i == kEqLowCut ? s.eq.lowCut() : s.eq.band(i - kEqBody);
            if (passesThrough(c) && s.eqPair[i].atRest())
                mask |= 1u << i;
        }
        return mask;
    };
    uint32_t pass = passing();
    for (uint32_t n = 0; n < f.count; ++n) {
        const float* m = f.at(n);
        if (b.tick[n]) {
            EqControls eqc;
            eqc.cleanup = m[kEqBandTable[kEqLowCut].frequency];
            for (uint32_t band = 0; band < kEqBands; ++band) {
                const EqBand& e = kEqBandTable[kEqBody + band];
                eqc.freq[band] = m[e.frequency];
                eqc.q[band] = eqBandQ(e, m);
                eqc.gain[band] = m[e.gain];
            }
            s.eq.refresh(eqc, dyn, f.fs);
            s.deEsser.refresh(m[kEssFrequency], f.fs);
            s.loadFilterLanes();
            pass = passing();
        }
        const float x[2] = {b.x[0][n], b.x[1][n]};
        s.eq.detect(x, dyn, f.k);
        const auto xv = pairOf(x[0], x[1]);
        auto y = xv;
        if (pass == 0) {
            for (uint32_t i = 0; i < kEqFilters; ++i)
                y = s.eqPair[i].processWithRareFlush(s.eqLanes[i], y);
        } else {
            for (uint32_t i = 0; i < kEqFilters; ++i) {
                if (pass & (1u << i)) {
                    if (withinRange(y)) {
                        y = y + 0.0f;
                        continue;
                    }
                    pass &= ~(1u << i);  // the filter's own steps until the next refresh
                }
                y = s.eqPair[i].processWithRareFlush(s.eqLanes[i], y);
            }
        }
        if (s.eqFade.active()) {  // the cascade as it was, on its own memories and coefficients
            EqCascade& before = s.eqFade.before;
            auto old = xv;
            for (uint32_t i = 0; i < kEqFilters; ++i)
                old = before.pair[i].processWithRareFlush(before.lanes[i], old);
            y = old + (y - old) * s.eqFade.step();
        }
        const float eqOn = m[kEqOn];
        const auto main = eqOn == 1.0f ? y : xv + (y - xv) * eqOn;
        splitPair(main, b.main[0][n], b.main[1][n]);
        splitPair(s.deEssPair.processWithRareFlush(s.deEssLanes, main), b.sib[0][n], b.sib[1][n]);
    }
}

// Gate keyed by the trimmed input level; spectrum of the gated mid signal;
// vocal analysis of the raw pair.
void gateAndAnalyse(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    const BlockConstants& k = f.k;
    Gate::Memories gateMemories = s.gate.memories();
    for (uint32_t n = 0; n < f.count; ++n) {
        const float* m = f.at(n);
        if (b.tick[n])
            s.gate.refresh(m[kGateThreshold], m[kGateRange], m[kGateRelease], f.fs);
        const float dm = std::max(std::fabs(b.main[0][n]), std::fabs(b.main[1][n]));
        const float ds = std::max(std::fabs(b.sib[0][n]), std::fabs(b.sib[1][n]));
        const float gateGain = s.gate.process(gateMemories, b.key[n], m[kGateOn], k);
        for (int c = 0; c < 2; ++c) {
            b.main[c][n] *= gateGain;
            b.sib[c][n] *= gateGain;
        }
        b.dm[n] = dm * gateGain;
        b.ds[n] = ds * gateGain;
        s.spectrum.pushSample((b.main[0][n] + b.main[1][n]) * 0.5f, f.fs);
        if (s.analysis.running())
            s.analysis.analyseSample(b.dry[0][n], b.dry[1][n], f.fs, k.splitLow, k.splitHigh);
    }
    s.gate.keep(gateMemories);
}

// A raw selector the stage runs with moved: the stage as it was fades out.
template <class Stage>
void startIfChanged(const Frames& f, float now, float& ran, float& fading, const Stage& stage, StageFade<Stage>& fade) {
    if (sameBits(now, ran))
        return;
    fade.start(stage, f.fs);
    fading = ran;
    ran = now;
}

// Compressor and sibilance envelopes; classic gain, de-esser gain, FET gain.
void followDynamics(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    const float* target = f.target;
    f.perFrame(b.compressorFrames, [target](const float* m) {
        CompressorFrame cf;
        cf.attackMs = m[kAttack];
        cf.releaseMs = m[kRelease];
        cf.compress = m[kCompress];
        cf.on = m[kCompressorOn];
        cf.model = m[kCompModel];
        cf.fet.input = m[kFetInput];
        cf.fet.output = m[kFetOutput];
        cf.fet.attack = m[kFetAttack];
        cf.fet.release = m[kFetRelease];
        cf.fet.mix = m[kFetMix];
        cf.ratio = static_cast<int32_t>(target[kFetRatio]);
        return cf;
    });
    for (uint32_t n = 0; n < f.count; ++n) {
        b.compressorFrames[n].dm = b.dm[n];
        b.compressorFrames[n].tick = b.tick[n];
    }
    f.perFrame(b.deEssAmount, [](const float* m) { return m[kDeEss]; });
    startIfChanged(f, target[kFetRatio], s.ranFetRatio, s.fadingFetRatio, s.compressor, s.compressorFade);
    if (s.compressorFade.active()) {
        for (uint32_t n = 0; n < f.count; ++n) {
            b.compressorFramesBefore[n] = b.compressorFrames[n];
            b.compressorFramesBefore[n].ratio = static_cast<int32_t>(s.fadingFetRatio);
        }
        s.compressorFade.before.process(b.compressorFramesBefore, f.count, f.fs, b.compressorGainsBefore,
                                        b.envelopeBefore);
    }
    s.compressor.process(b.compressorFrames, f.count, f.fs, b.compressorGains, b.envelope);
    s.deEsser.process(b.ds, b.envelope, b.deEssAmount, f.count, f.k, b.deEssGain);
}

// De-essing, compression and drive, giving y. The tanh of the FET colour and
// of the drive are each taken for the whole chunk in one pass. While nothing
// moves the settings hold for the chunk (every frame then forms the FET stage's
// input and output gains and mode from the same controls, or none does and
// they stay as they were): four frames at a time in lanes, the rest one by one.
// g: the compressor's gains of each frame.
void deEssCompressDriveWith(const Frames& f, const CompressorGains* g) {
    Impl::Chunk& b = f.b;
    const uint32_t count = f.count;
    float* const shaped[2] = {b.shaped, b.shaped + count};  // tanh arguments, then values
    const uint32_t laned = f.anyMoving ? 0 : count & ~3u;
    // While nothing moves, every frame has these controls and the FET stage's
    // input and output gains and mode of the first frame's gains.
    const float* steady = f.at(0);
    const float deEssOn = steady[kDeesserOn], model = steady[kCompModel], compressorOn = steady[kCompressorOn],
                fetMix = steady[kFetMix];
    const CompressorGains fetStage = g[0];
    const Drive steadyDrive = Drive::fromControls(steady[kDrive], steady[kDriveOn]);
    // Four frames' values of one field of the per-frame gains.
    const auto gains = [g](uint32_t n, float CompressorGains::*field) {
        return Lanes4{g[n].*field, g[n + 1].*field, g[n + 2].*field, g[n + 3].*field};
    };

    bool fetColour = laned != 0 && model > 0.0f;
    for (uint32_t n = 0; n < laned; n += 4)
        for (int c = 0; c < 2; ++c) {
            const Lanes4 x =
                DeEsser::apply(loadLanes(b.main[c] + n), loadLanes(b.sib[c] + n), loadLanes(b.deEssGain + n), deEssOn);
            storeLanes(b.x[c] + n, x);
            storeLanes(shaped[c] + n, Compressor::colourArgument(x, gains(n, &CompressorGains::fet), fetStage));
        }
    for (uint32_t n = laned; n < count; ++n) {
        const float* m = f.at(n);
        fetColour |= m[kCompModel] > 0.0f;
        for (int c = 0; c < 2; ++c) {
            const float xd = DeEsser::apply(b.main[c][n], b.sib[c][n], b.deEssGain[n], m[kDeesserOn]);
            b.x[c][n] = xd;
            shaped[c][n] = Compressor::colourArgument(xd, g[n]);
        }
    }
    if (fetColour)
        tanhFloatArray(b.shaped, 2 * count);

    bool driving = laned != 0 && steadyDrive.active();
    for (uint32_t n = 0; n < laned; n += 4)
        for (int c = 0; c < 2; ++c) {
            const Lanes4 y = Compressor::finish(loadLanes(b.x[c] + n), gains(n, &CompressorGains::classic),
                                                gains(n, &CompressorGains::fet), model, compressorOn, fetMix, fetStage,
                                                loadLanes(shaped[c] + n));
            storeLanes(b.y[c] + n, y);
            storeLanes(shaped[c] + n, steadyDrive.argument(y));
        }
    for (uint32_t n = laned; n < count; ++n) {
        const float* m = f.at(n);
        const Drive& drive = b.drive[n] = Drive::fromControls(m[kDrive], m[kDriveOn]);
        driving |= drive.active();
        for (int c = 0; c < 2; ++c) {
            b.y[c][n] = Compressor::finish(b.x[c][n], m[kCompModel], m[kCompressorOn], m[kFetMix], g[n], shaped[c][n]);
            shaped[c][n] = drive.argument(b.y[c][n]);
        }
    }
    if (driving)
        tanhFloatArray(b.shaped, 2 * count);

    for (uint32_t n = 0; n < laned; n += 4)
        for (int c = 0; c < 2; ++c)
            storeLanes(b.y[c] + n, steadyDrive.finish(loadLanes(b.y[c] + n), loadLanes(shaped[c] + n)));
    for (uint32_t n = laned; n < count; ++n)
        for (int c = 0; c < 2; ++c)
            b.y[c][n] = b.drive[n].finish(b.y[c][n], shaped[c][n]);
}

// The same with the compressor's gains; while a new FET ratio fades in, the
// compressor as it was gives the frames the pair crosses from.
void deEssCompressDrive(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    StageFade<Compressor>& fade = s.compressorFade;
    if (fade.active()) {
        deEssCompressDriveWith(f, b.compressorGainsBefore);
        fade.take(b.y[0], b.y[1], f.count);
    }
    deEssCompressDriveWith(f, b.compressorGains);
    if (fade.active())
        fade.cross(b.y[0], b.y[1], f.count);
}

// Runs a stage on the chunk's pair; while its fade is active, the stage as it
// was runs first on a copy of the pair with its own controls and the pair
// crosses from those frames to the stage's.
template <class Stage, class Run>
void runFading(const Frames& f, Stage& stage, StageFade<Stage>& fade, Run run) {
    float* const y[2] = {f.b.y[0], f.b.y[1]};
    if (fade.active()) {
        fade.take(y[0], y[1], f.count);
        run(fade.before, fade.pair[0], fade.pair[1], true);
    }
    run(stage, y[0], y[1], false);
    if (fade.active())
        fade.cross(y[0], y[1], f.count);
}

// Optical leveller, then saturation.
void levelAndSaturate(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    const float* target = f.target;
    f.perFrame(b.optical, [target](const float* m) {
        OpticalControls oc;
        oc.peak = m[kOptoPeak];
        oc.gain = m[kOptoGain];
        oc.mix = m[kOptoMix];
        oc.on = m[kOptoOn];
        oc.mode = target[kOptoMode];
        return oc;
    });
    const OpticalRates rates{f.k.optoAttack, f.k.optoRelease, f.k.optoSlowRelease};
    startIfChanged(f, target[kOptoMode], s.ranOptoMode, s.fadingOptoMode, s.optical, s.opticalFade);
    runFading(f, s.optical, s.opticalFade, [&](OpticalLeveller& o, float* l, float* r, bool before) {
        if (!before)
            return o.process(l, r, b.optical, f.count, rates);
        for (uint32_t n = 0; n < f.count; ++n) {
            b.opticalBefore[n] = b.optical[n];
            b.opticalBefore[n].mode = s.fadingOptoMode;
        }
        o.process(l, r, b.opticalBefore, f.count, rates);
    });
    f.perFrame(b.saturation, [target](const float* m) {
        SaturationControls sc;
        sc.drive = m[kSatDrive];
        sc.tone = m[kSatTone];
        sc.output = m[kSatOutput];
        sc.mix = m[kSatMix];
        sc.on = m[kSatOn];
        sc.mode = saturationMode(target[kSatMode]);
        return sc;
    });
    startIfChanged(f, target[kSatMode], s.ranSatMode, s.fadingSatMode, s.saturation, s.saturationFade);
    runFading(f, s.saturation, s.saturationFade, [&](Saturation& sat, float* l, float* r, bool before) {
        if (!before)
            return sat.process(l, r, b.saturation, f.count, f.k.satToneLowpass, f.k.satDcPole);
        for (uint32_t n = 0; n < f.count; ++n) {
            b.saturationBefore[n] = b.saturation[n];
            b.saturationBefore[n].mode = saturationMode(s.fadingSatMode);
        }
        sat.process(l, r, b.saturationBefore, f.count, f.k.satToneLowpass, f.k.satDcPole);
    });
}

// Effect stack, slot 1 to 3, each with its raw fields. A slot whose effect,
// FET ratio or saturation mode changed fades from the slot as it was, which
// runs on with the fields it had.
void effectStack(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    for (uint32_t slot = 0; slot < kStackSlots; ++slot) {
        const float* raw = f.target + stackIndex(slot, 0);
        float* ran = s.ranSlot[slot];
        if (!sameBits(raw[kSlotType], ran[kSlotType]) || !sameBits(raw[kSlotRatio], ran[kSlotRatio]) ||
            !sameBits(raw[kSlotSatmode], ran[kSlotSatmode])) {
            s.slotFade[slot].start(s.slots[slot], f.fs);
            std::copy(ran, ran + kStackFields, s.fadingSlot[slot]);
        }
        std::copy(raw, raw + kStackFields, ran);
        runFading(f, s.slots[slot], s.slotFade[slot], [&](StackSlotState& st, float* l, float* r, bool before) {
            processSlot(st, l, r, f.count, before ? s.fadingSlot[slot] : raw, f.fs, f.k.smoothing, b.slotScratch);
        });
    }
}

// Enhancer with its smoothed amount.
void enhance(const Frames& f, int32_t voice) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    for (uint32_t n = 0; n < f.count; ++n) {
        glideSnap(s.enhanceAmount, f.target[kEnhanceAmount] * 0.01f * f.at(n)[kEnhancerOn], f.k.smoothing, 0.00002f);
        b.enhance[n] = s.enhanceAmount;
    }
    s.enhancer.process(b.y[0], b.y[1], b.enhance, f.count, voice);
}

// Width, doubler, chorus and plate.
void stereoEffects(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    const float fs = f.fs;
    f.perFrame(b.stereoParams, [fs](const float* m) {
        StereoEffectsParams sp;
        sp.fs = fs;
        sp.doublerAmount = m[kDoubleMix] * 0.01f * m[kDoublerOn];
        sp.doublerOffset = m[kDoubleTime];
        sp.chorusAmount = m[kChorusMix] * 0.01f * m[kChorusOn];
        sp.chorusRate = m[kChorusRate];
        sp.chorusDepth = m[kChorusDepth];
        sp.plateAmount = m[kPlateMix] * 0.01f * m[kPlateOn];
        sp.plateDecay = 0.66f + 0.00305f * m[kPlateDecay];
        sp.width = 1.0f + (0.01f * m[kStereoWidth] - 1.0f) * m[kWidthOn];
        return sp;
    });
    for (uint32_t n = 0; n < f.count; ++n) {  // the plate damping, refreshed on ticks
        if (b.tick[n])
            s.plateDamping = s.platePole(f.at(n)[kPlateTone], fs);
        b.stereoParams[n].plateDamping = s.plateDamping;
    }
    s.stereo.modulate(b.stereoParams, b.stereoTaps, f.count);
    s.stereo.process(b.y[0], b.y[1], b.stereoParams, b.stereoTaps, f.count);
}

// Delay: read, filter, advance, write.
void echo(const Frames& f) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    f.perFrame(b.delayTime, [](const float* m) { return m[kDelayTime]; });
    f.perFrame(b.delayFeedback, [](const float* m) { return m[kDelayFeedback]; });
    f.perFrame(b.delayTone, [](const float* m) { return m[kDelayTone]; });
    const float* const y[2] = {b.y[0], b.y[1]};
    float* const echo[2] = {b.echo[0], b.echo[1]};
    s.delay.process(y, echo, b.delayTime, b.delayFeedback, b.tick, b.delayTone, f.count, f.fs, f.k);
}

// Room taps read and damped, room lines written with the pair leaving the
// stereo effects, room write index (the room is touched by nothing else).
void room(const Frames& f) {
    Impl::Chunk& b = f.b;
    f.perFrame(b.roomFeedback, [](const float* m) { return Room::feedback(m[kRoomDecay]); });
    const float* const y[2] = {b.y[0], b.y[1]};
    float* const room[2] = {b.room[0], b.room[1]};
    f.s.room.process(y, b.roomFeedback, room, f.count, f.k.roomDamping);
}

// Output sum, global mix, makeup and output trim; limiter, outputs, peak meters.
void output(const Frames& f, float* const* outputs) {
    Impl& s = f.s;
    Impl::Chunk& b = f.b;
    OutputFrames& of = b.output;
    f.perFrame(of.makeup, [&s](const float* m) { return s.makeupGain(m[kMakeup] * m[kOutputOn]); });
    f.perFrame(of.mixAmount, [](const float* m) { return 0.01f * m[kMix]; });
    f.perFrame(of.spaceAmount, [](const float* m) { return m[kSpace] * 0.01f * m[kSpaceOn]; });
    f.perFrame(of.echoWeight, [](const float* m) { return m[kDelayMix] * 0.01f * m[kDelayOn]; });
    f.perFrame(of.trim, [&s](const float* m) { return 1.0f + (s.outputGain(m[kOutput]) - 1.0f) * m[kOutputOn]; });
    f.perFrame(of.ceilingDb, [](const float* m) { return m[kCeiling]; });
    f.perFrame(of.limiterPercent, [](const float* m) { return m[kLimiter]; });
    f.perFrame(of.on, [](const float* m) { return m[kOutputOn]; });
    // The chunk's inputs were all read at its start: the outputs may be the same buffers.
    const float* const y[2] = {b.y[0], b.y[1]};
    const float* const echo[2] = {b.echo[0], b.echo[1]};
    const float* const room[2] = {b.room[0], b.room[1]};
    const float* const dry[2] = {b.dry[0], b.dry[1]};
    float* const out[2] = {outputs[0] + f.start, outputs[1] + f.start};
    s.output.process(y, echo, room, dry, of, out, f.count, f.k);
    // The two meters' chains side by side.
    float peak[2] = {s.peak[0], s.peak[1]};
    for (uint32_t n = 0; n < f.count; ++n)
        for (int c = 0; c < 2; ++c) {
            peak[c] = std::max(std::fabs(out[c][n]), peak[c] * f.k.peakDecay);
            flushTinyRarely(peak[c], kEnvelopeFloor);
        }
    s.peak[0] = peak[0];
    s.peak[1] = peak[1];
}

}  // namespace

Chain::Chain(const EngineInputs& in)
    : raw_(in.raw),
      enhanceVoice_(in.enhanceVoice),
      requestCounter_(in.requestCounter),
      editCounter_(in.editCounter),
      d_(new Impl) {
    // The suggestions read as the current settings until a measurement ends.
    float macros[kMacroCount];
    for (uint32_t k = 0; k < kMacroCount; ++k)
        macros[k] = raw(k);
    d_->analysis.setSuggested(macros);
}

Chain::~Chain() { delete d_; }

uint32_t Chain::delayLineLength(int channel) const { return d_->delay.line(channel).size(); }

uint32_t Chain::roomLineLength(int channel) const { return d_->room.line(channel).size(); }

void Chain::roomTaps(int channel, uint32_t (&taps)[4]) const {
    std::copy(std::begin(d_->room.taps(channel)), std::end(d_->room.taps(channel)), std::begin(taps));
}

namespace {
// A reduction meter at rest reads 0, never -0: adding zero turns a negative zero positive.
float unsignedZero(float reduction) { return reduction + 0.0f; }
}  // namespace

float Chain::parameterValue(uint32_t index) const {
    const Impl& s = *d_;
    switch (index) {
    case kAnalyzeVocal: return 0.0f;
    case kLeftPeak:
    case kRightPeak: {
        const float p = s.shownPeak[index - kLeftPeak].load(std::memory_order_relaxed);
        return std::clamp(20.0f * log10Float(std::max(p, 0.001f)), -60.0f, 6.0f);
    }
    case kAnalysisProgress: return s.shownProgress.load(std::memory_order_relaxed);
    case kCompressorReduction: {
        // Blend of the two models' meters by the smoothed model value; not clamped.
        const float m = s.shownModel.load(std::memory_order_relaxed);
        return unsignedZero((1.0f - m) * s.shownClassic.load(std::memory_order_relaxed) +
                            m * s.shownFet.load(std::memory_order_relaxed));
    }
    case kLimiterReduction:
        return unsignedZero(std::clamp(
            -20.0f * log10Float(s.shownLimiterGain.load(std::memory_order_relaxed)), 0.0f, 30.0f));
    case kOptoReduction: return unsignedZero(s.shownOpto.load(std::memory_order_relaxed));
    case kEnhanceVoice: return static_cast<float>(enhanceVoice_.load(std::memory_order_relaxed));
    default: break;
    }
    if (index >= kSuggestedFirst && index < kSuggestedFirst + kMacroCount)
        return s.shownSuggested[index - kSuggestedFirst].load(std::memory_order_relaxed);
    if (index >= kSpectrumFirst && index < kSpectrumFirst + kSpectrumBands)
        return s.shownSpectrum[index - kSpectrumFirst].load(std::memory_order_relaxed);
    return raw(index);
}

void Chain::prepare(double sampleRate) {
    Impl& s = *d_;
    sampleRate_ = sampleRate;
    s.delay.prepare(sampleRate);
    s.room.prepare(sampleRate);
    s.stereo.prepare(static_cast<float>(sampleRate));
    s.analysis.stop();  // a measurement does not survive a rate change
    activate();
}

void Chain::activate() {
    Impl& s = *d_;
    const float fs = static_cast<float>(sampleRate_);

    s.seenEdits = editCounter_.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < kParameterCount; ++i)
        s.sm[i] = s.target[i] = raw(i);
    std::fill(std::begin(s.moving), std::end(s.moving), true);
    // The enhancer's amount starts where its smoothing is heading, switch
    // included: a switched-off enhancer is silent from the first sample.
    s.enhanceAmount = raw(kEnhanceAmount) * 0.01f * raw(kEnhancerOn);
    for (uint32_t slot = 0; slot < kStackSlots; ++slot) {
        float fields[kStackFields];
        for (uint32_t f = 0; f < kStackFields; ++f)
            fields[f] = raw(stackIndex(slot, f));
        resetSlot(s.slots[slot], fields);
        std::copy(fields, fields + kStackFields, s.ranSlot[slot]);
        s.slotFade[slot].stop();
    }
    // The stages run with the selectors as they are; nothing fades.
    s.ranFetRatio = raw(kFetRatio);
    s.ranOptoMode = raw(kOptoMode);
    s.ranSatMode = raw(kSatMode);
    s.compressorFade.stop();
    s.opticalFade.stop();
    s.saturationFade.stop();
    s.eqFade.stop();

    s.tickCounter = 0;
    s.restingFrames = 0;
    for (BiquadPair& p : s.eqPair)
        p.z1 = p.z2 = pairOf(0.0f, 0.0f);
    s.deEssPair.z1 = s.deEssPair.z2 = pairOf(0.0f, 0.0f);
    s.input.reset();
    s.eq.reset();
    s.gate.reset();
    s.deEsser.reset();
    s.loadFilterLanes();  // the designs stay over an activation
    s.compressor.reset();
    s.optical.reset();
    s.saturation.reset();
    s.enhancer.reset(fs);
    s.stereo.reset();
    s.delay.reset();
    s.room.reset();
    s.output.reset();

    s.peak[0] = s.peak[1] = 0.0f;
    s.spectrum.reset();
    s.publishAll();
}

void Chain::run(const float* const* inputs, float* const* outputs, uint32_t frames) {
    Impl& s = *d_;
    serveAnalysisRequest();
    const BlockConstants& k = blockConstants();
    if (frames == 0)
        return;
    readTargets();

    // The block is processed in chunks of up to kChunk frames, one stage at a time
    // over the chunk: every stage sees exactly the values it would see frame by
    // frame (a stage's state is touched only by that stage, and the stages run in
    // the frame's order), while consecutive frames of one stage can overlap in the
    // processor. Smoothed values are kept per frame when a group is moving.
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t count = std::min(kChunk, frames - start);
        const bool anyMoving = smooth(s, count, k.smoothing);
        const Frames f{s, s.chunk, k, k.fs, start, count, anyMoving, s.target};
        inputStage(f, inputs);
        equalise(f);
        gateAndAnalyse(f);
        followDynamics(f);
        deEssCompressDrive(f);
        levelAndSaturate(f);
        effectStack(f);
        enhance(f, enhanceVoice_.load(std::memory_order_relaxed));
        stereoEffects(f);
        echo(f);
        room(f);
        output(f, outputs);
        if (!anyMoving)
            s.restingFrames = std::max(s.restingFrames, count);  // every per-frame control array holds them
    }
    s.publish();
}

// A new analysis request starts a measurement, even for an empty block.
void Chain::serveAnalysisRequest() {
    Impl& s = *d_;
    const uint32_t requests = requestCounter_.load(std::memory_order_relaxed);
    if (requests == s.servedRequests)
        return;
    s.servedRequests = requests;
    float macros[kMacroCount];
    for (uint32_t m = 0; m < kMacroCount; ++m)
        macros[m] = raw(m);
    s.analysis.start(macros);
    s.publishAnalysis();
}

// The rate constants, formed again when the rate or a line length changed.
const BlockConstants& Chain::blockConstants() {
    Impl& s = *d_;
    const float fs = static_cast<float>(sampleRate_);
    const uint32_t delayLength = s.delay.length();
    const uint32_t roomLength = s.room.length();
    if (!s.constantsValid || !sameBits(s.constants.fs, fs) || s.constants.delayLength != delayLength ||
        s.constants.roomLength != roomLength) {
        s.constants = BlockConstants::make(fs, delayLength, roomLength);
        s.constantsValid = true;
    }
    return s.constants;
}

// Targets of the block, re-read when a value was set since the last block; a
// group whose target moved smooths again.
void Chain::readTargets() {
    Impl& s = *d_;
    const uint32_t edits = editCounter_.load(std::memory_order_acquire);
    if (edits == s.seenEdits)
        return;
    s.seenEdits = edits;
    float now[kParameterCount];
    uint32_t changed = 0;  // preset parameters
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        now[i] = raw(i);
        changed += isPresetParameter(i) && !sameBits(now[i], s.target[i]);
    }
    if (changed >= kManyChanges)
        startEqualiserFade(now);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const float t = now[i];
        if (!sameBits(t, s.target[i])) {
            for (uint32_t g = 0; g < kSmoothingGroups; ++g)
                if (i >= kGroupRanges[g].first && i <= kGroupRanges[g].last)
                    s.moving[g] = true;
            s.restingFrames = 0;  // raw values in the per-frame controls may have changed
        }
        s.target[i] = t;
    }
}

// Many values at once: the equaliser's bands jump to their new settings (the
// next control tick designs them) while the cascade as it was fades out, so a
// preset's new curve arrives without the steps of a glide through the designs.
void Chain::startEqualiserFade(const float* now) {
    Impl& s = *d_;
    EqCascade cascade;
    std::copy(std::begin(s.eqPair), std::end(s.eqPair), std::begin(cascade.pair));
    std::copy(std::begin(s.eqLanes), std::end(s.eqLanes), std::begin(cascade.lanes));
    s.eqFade.start(cascade, static_cast<float>(sampleRate_));
    for (const EqBand& band : kEqBandTable)
        for (const int32_t i : {band.frequency, band.gain, band.q})
            if (i != kNoParameter)
                s.sm[i] = now[i];
}

}  // namespace tuvo
