#include "EngineCore.hpp"

#include "BlockConstants.hpp"
#include "ChannelState.hpp"
#include "Compressor.hpp"
#include "DeEsser.hpp"
#include "Delay.hpp"
#include "Drive.hpp"
#include "Enhancer.hpp"
#include "Equaliser.hpp"
#include "Gate.hpp"
#include "InputStage.hpp"
#include "Optical.hpp"
#include "OutputStage.hpp"
#include "Room.hpp"
#include "Saturation.hpp"
#include "LiveSpectrum.hpp"
#include "StackSlot.hpp"
#include "StereoBiquad.hpp"
#include "StereoEffects.hpp"
#include "VocalAnalysis.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace tuvo {

namespace {

// Parameter groups smoothed per sample, each with its own snap rule.
enum SmoothingGroup : uint32_t { kMacroGroup, kDetailGroup, kModuleGroup, kSwitchGroup, kFetGroup, kSatOptoGroup,
                                 kSmoothingGroups };

struct GroupRange {
    uint32_t first, last;  // inclusive parameter indices
};

// Frames processed stage by stage at a time.
constexpr uint32_t kChunk = kChunkFrames;

// Settings of de-essing, compression and drive that hold for a whole chunk (no
// parameter moving): the switches and amounts, and the FET stage's gains and
// mode, which then stay as they are from frame to frame.
struct SteadyDynamics {
    float deEssOn, model, compressorOn, fetMix;
    float fetIn, fetOut;
    const FetMode* mode;
    Drive drive;
};

// Four frames' values of one field of the per-frame gains.
inline __m128 gather(const CompressorGains* g, float CompressorGains::*field) {
    return _mm_setr_ps(g[0].*field, g[1].*field, g[2].*field, g[3].*field);
}

// The first four-frame part of step 14 for one channel: xd = main + sib (gD - 1) on
// into x, the FET colour's argument curve ((fetIn xd) fet) into shaped.
inline void deEssLanes(const float* main, const float* sib, const float* deEssGain, const CompressorGains* g,
                       const SteadyDynamics& d, float* x, float* shaped) {
    const __m128 xd = _mm_add_ps(
        _mm_loadu_ps(main), _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(sib), _mm_sub_ps(_mm_loadu_ps(deEssGain), _mm_set1_ps(1.0f))),
                                       _mm_set1_ps(d.deEssOn)));
    _mm_storeu_ps(x, xd);
    const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(d.fetIn), xd), gather(g, &CompressorGains::fet));
    _mm_storeu_ps(shaped, _mm_mul_ps(_mm_set1_ps(d.mode->curve), v));
}

// The second: Compressor::finish on four frames of x given the colour's tanh,
// into y, and the drive's argument into shaped.
inline void compressLanes(const float* x, const CompressorGains* g, const SteadyDynamics& d, float* y, float* shaped) {
    const __m128 xv = _mm_loadu_ps(x);
    const __m128 yc = _mm_mul_ps(gather(g, &CompressorGains::classic), xv);
    __m128 out = yc;
    if (d.model > 0.0f) {
        const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(d.fetIn), xv), gather(g, &CompressorGains::fet));
        const __m128 colour = _mm_add_ps(
            _mm_mul_ps(_mm_sub_ps(_mm_div_ps(_mm_loadu_ps(shaped), _mm_set1_ps(d.mode->curve)), v),
                       _mm_set1_ps(d.mode->colour)),
            v);
        const __m128 f = _mm_mul_ps(colour, _mm_set1_ps(d.fetOut));
        const __m128 yf = _mm_add_ps(
            xv, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(f, xv), _mm_set1_ps(d.compressorOn)), _mm_set1_ps(0.01f)),
                           _mm_set1_ps(d.fetMix)));
        out = _mm_add_ps(yc, _mm_mul_ps(_mm_sub_ps(yf, yc), _mm_set1_ps(d.model)));
    }
    _mm_storeu_ps(y, out);
    _mm_storeu_ps(shaped, _mm_mul_ps(_mm_set1_ps(d.drive.curve), out));
}

// The third: Drive::finish on four frames of y given the drive's tanh (any
// value while the drive is at +0, which adds 0 to a finite y).
inline void driveLanes(float* y, const float* shaped, const Drive& drive) {
    const __m128 yv = _mm_loadu_ps(y);
    const __m128 driven = _mm_add_ps(
        yv, _mm_mul_ps(_mm_sub_ps(_mm_div_ps(_mm_loadu_ps(shaped), _mm_set1_ps(drive.curve)), yv),
                       _mm_set1_ps(drive.amount)));
    if (drive.active()) {
        _mm_storeu_ps(y, driven);
        return;
    }
    const __m128 finite =
        _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), yv), _mm_set1_ps(std::numeric_limits<float>::infinity()));
    const __m128 kept = _mm_add_ps(yv, _mm_setzero_ps());
    _mm_storeu_ps(y, _mm_or_ps(_mm_and_ps(finite, kept), _mm_andnot_ps(finite, driven)));
}

constexpr GroupRange kGroupRanges[kSmoothingGroups] = {
    {kInput, kOutput}, {kLowMidFreq, kLimiter}, {kGateThreshold, kPlateTone},
    {kInputOn, kPlateOn}, {kCompModel, kFetMix}, {kSatDrive, kOptoOn},
};

}  // namespace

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

    ChannelState ch[2];
    // Equaliser cascade (low cut, body, low mid, presence, air) and de-ess band,
    // both channels together, with their coefficients in every lane.
    BiquadPair eqPair[kEqFilters], deEssPair;
    BiquadLanes eqLanes[kEqFilters], deEssLanes;

    void loadFilterLanes() {
        eqLanes[kEqLowCut] = BiquadLanes::of(eq.lowCut());
        for (uint32_t band = 0; band < kEqBands; ++band) eqLanes[kEqBody + band] = BiquadLanes::of(eq.band(band));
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
    std::atomic<float> shownSuggested[10];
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
        for (uint32_t k = 0; k < 10; ++k)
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

}  // namespace

Chain::Chain(const EngineInputs& in)
    : raw_(in.raw), enhanceVoice_(in.enhanceVoice), requestCounter_(in.requestCounter), editCounter_(in.editCounter),
      d_(new Impl) {
    // The suggestions read as the current settings until a measurement ends.
    float macros[10];
    for (uint32_t k = 0; k < 10; ++k)
        macros[k] = raw(k);
    d_->analysis.setSuggested(macros);
}

Chain::~Chain() { delete d_; }

uint32_t Chain::delayLineLength(int channel) const { return static_cast<uint32_t>(d_->ch[channel].delayLine.size()); }

uint32_t Chain::roomLineLength(int channel) const { return static_cast<uint32_t>(d_->ch[channel].roomLine.size()); }

void Chain::roomTaps(int channel, uint32_t (&taps)[4]) const {
    std::copy(std::begin(d_->ch[channel].roomTaps), std::end(d_->ch[channel].roomTaps), std::begin(taps));
}

float Chain::parameterValue(uint32_t index) const {
    const Impl& s = *d_;
    switch (index) {
    case kAnalyzeVocal:
        return 0.0f;
    case kLeftPeak:
    case kRightPeak: {
        const float p = s.shownPeak[index - kLeftPeak].load(std::memory_order_relaxed);
        return std::clamp(20.0f * log10Float(std::max(p, 0.001f)), -60.0f, 6.0f);
    }
    case kAnalysisProgress:
        return s.shownProgress.load(std::memory_order_relaxed);
    case kCompressorReduction: {
        // Blend of the two models' meters by the smoothed model value; not clamped.
        const float m = s.shownModel.load(std::memory_order_relaxed);
        return (1.0f - m) * s.shownClassic.load(std::memory_order_relaxed) +
               m * s.shownFet.load(std::memory_order_relaxed);
    }
    case kLimiterReduction:
        return std::clamp(-20.0f * log10Float(s.shownLimiterGain.load(std::memory_order_relaxed)), 0.0f, 30.0f);
    case kOptoReduction:
        return s.shownOpto.load(std::memory_order_relaxed);
    case kEnhanceVoice:
        return static_cast<float>(enhanceVoice_.load(std::memory_order_relaxed));
    default:
        break;
    }
    if (index >= kSuggestedFirst && index < kSuggestedFirst + 10)
        return s.shownSuggested[index - kSuggestedFirst].load(std::memory_order_relaxed);
    if (index >= kSpectrumFirst && index < kSpectrumFirst + kSpectrumBands)
        return s.shownSpectrum[index - kSpectrumFirst].load(std::memory_order_relaxed);
    return raw(index);
}

void Chain::prepare(double sampleRate) {
    Impl& s = *d_;
    sampleRate_ = sampleRate;
    // Line lengths in double precision: 0.95 s of delay, 0.12 s of room.
    const size_t delayLength = static_cast<size_t>(std::floor(0.95 * sampleRate)) + 4;
    const size_t roomLength = static_cast<size_t>(std::floor(0.12 * sampleRate)) + 2;
    uint32_t taps[2][4];
    Room::tapLengths(sampleRate, taps[0], taps[1]);
    for (int c = 0; c < 2; ++c) {
        s.ch[c].delayLine.resize(delayLength);
        s.ch[c].roomLine.resize(roomLength);
        std::copy(std::begin(taps[c]), std::end(taps[c]), std::begin(s.ch[c].roomTaps));
    }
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
    }

    s.tickCounter = 0;
    s.restingFrames = 0;
    for (ChannelState& c : s.ch)
        c.clear();
    for (BiquadPair& p : s.eqPair) p.z1 = p.z2 = _mm_setzero_ps();
    s.deEssPair.z1 = s.deEssPair.z2 = _mm_setzero_ps();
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

    // A new analysis request starts a measurement, even for an empty block.
    const uint32_t requests = requestCounter_.load(std::memory_order_relaxed);
    if (requests != s.servedRequests) {
        s.servedRequests = requests;
        float macros[10];
        for (uint32_t m = 0; m < 10; ++m)
            macros[m] = raw(m);
        s.analysis.start(macros);
        s.publishAnalysis();
    }
    const float fs = static_cast<float>(sampleRate_);
    const uint32_t delayLength = static_cast<uint32_t>(s.ch[0].delayLine.size());
    const uint32_t roomLength = static_cast<uint32_t>(s.ch[0].roomLine.size());
    if (!s.constantsValid || !sameBits(s.constants.fs, fs) || s.constants.delayLength != delayLength ||
        s.constants.roomLength != roomLength) {
        s.constants = BlockConstants::make(fs, delayLength, roomLength);
        s.constantsValid = true;
    }
    const BlockConstants& k = s.constants;
    const float c16 = k.smoothing;
    if (frames == 0)
        return;

    // Targets of the block, re-read when a value was set since the last block;
    // a group whose target moved smooths again.
    const uint32_t edits = editCounter_.load(std::memory_order_acquire);
    if (edits != s.seenEdits) {
        s.seenEdits = edits;
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            const float t = raw(i);
            if (!sameBits(t, s.target[i])) {
                for (uint32_t g = 0; g < kSmoothingGroups; ++g)
                    if (i >= kGroupRanges[g].first && i <= kGroupRanges[g].last)
                        s.moving[g] = true;
                s.restingFrames = 0;  // raw values in the per-frame controls may have changed
            }
            s.target[i] = t;
        }
    }
    const float* target = s.target;

    float* sm = s.sm;
    const OpticalRates opticalRates{k.optoAttack, k.optoRelease, k.optoSlowRelease};

    // The block is processed in chunks of up to kChunk frames, one stage at a time
    // over the chunk: every stage sees exactly the values it would see frame by
    // frame (a stage's state is touched only by that stage, and the stages run in
    // the frame's order), while consecutive frames of one stage can overlap in the
    // processor. Smoothed values are kept per frame when a group is moving.
    Impl::Chunk& b = s.chunk;
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t count = std::min(kChunk, frames - start);

        // 1. Smoothing of macros, detail controls, module controls and switches,
        //    then of the compressor-model and saturation/optical groups; control
        //    ticks every 16th frame, the first after activation included.
        bool anyMoving = false;
        for (const bool m : s.moving) anyMoving |= m;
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
            std::copy(sm, sm + kParameterCount, b.smoothed[n]);
        }
        for (uint32_t n = 0; n < count; ++n) b.tick[n] = (s.tickCounter++ & 15u) == 0;

        // Smoothed values of frame n (constant over the chunk when nothing moves).
        auto at = [&](uint32_t n) -> const float* { return anyMoving ? b.smoothed[n] : sm; };
        // dst[n] = value(smoothed values of frame n) for the chunk's frames; once
        // for all of them when nothing moves (value gives the same for the same
        // values), and only for frames beyond those already holding it: while
        // every group rests, the values and the raw ones used stay as they were.
        if (anyMoving)
            s.restingFrames = 0;
        const auto perFrame = [&](auto* dst, auto value) {
            if (anyMoving)
                for (uint32_t n = 0; n < count; ++n) dst[n] = value(b.smoothed[n]);
            else if (s.restingFrames < count)
                std::fill(dst + s.restingFrames, dst + count, value(sm));
        };

        // 2-5. Dry pair (also the dry reference of the output mix and the analysis
        //      input); de-plosive, rider and input gain.
        InputStage::Memories inputMemories = s.input.memories(s.ch);
        for (uint32_t n = 0; n < count; ++n) {
            const float* m = at(n);
            if (b.tick[n]) {
                s.input.refreshLowBand(m[kPlosiveFrequency], fs);
                s.input.refreshRider(m[kRiderSpeed], fs);
            }
            const float gin = s.inputGain(m[kInput] * m[kInputOn]);
            const float d[2] = {sanitise(inputs[0][start + n]), sanitise(inputs[1][start + n])};
            InputStageControls ic;
            ic.plosiveAmount = m[kPlosiveAmount];
            ic.plosiveOn = m[kPlosiveOn];
            ic.riderAmount = m[kRiderAmount];
            ic.riderTarget = m[kRiderTarget];
            ic.riderOn = m[kRiderOn];
            float x[2];
            b.key[n] = s.input.process(inputMemories, d, x, gin, b.tick[n], ic, k);
            for (int c = 0; c < 2; ++c) {
                b.dry[c][n] = d[c];
                b.x[c][n] = x[c];
            }
        }
        s.input.keep(inputMemories, s.ch);

        // 6-7. Dynamic-band detectors; equaliser cascade and switch blend, then the
        //      de-ess band. Dynamic-band thresholds and ranges are used raw.
        EqDynamics dyn;
        for (uint32_t band = 0; band < kEqBands; ++band) {
            dyn.threshold[band] = target[kBodyDynThreshold + 2 * band];
            dyn.range[band] = target[kBodyDynRange + 2 * band];
        }
        // Filters that pass the pair through from rest (bands at 0 dB whose
        // memories have settled to 0) take their step as x + 0, until the next
        // refresh or an input out of range.
        const auto passing = [&s] {
            uint32_t mask = 0;
            for (uint32_t f = 0; f < kEqFilters; ++f) {
                const BiquadCoeffs& c = f == kEqLowCut ? s.eq.lowCut() : s.eq.band(f - kEqBody);
                if (passesThrough(c) && s.eqPair[f].atRest())
                    mask |= 1u << f;
            }
            return mask;
        };
        uint32_t pass = passing();
        for (uint32_t n = 0; n < count; ++n) {
            const float* m = at(n);
            if (b.tick[n]) {
                EqControls eqc;
                eqc.cleanup = m[kCleanup];
                eqc.freq[0] = m[kBodyFrequency];
                eqc.freq[1] = m[kLowMidFreq];
                eqc.freq[2] = m[kPresenceFreq];
                eqc.freq[3] = m[kAirFrequency];
                eqc.q[0] = Equaliser::kBodyQ;
                eqc.q[1] = m[kLowMidQ];
                eqc.q[2] = m[kPresenceQ];
                eqc.q[3] = Equaliser::kAirDetectorQ;
                eqc.gain[0] = m[kBody];
                eqc.gain[1] = m[kLowMidGain];
                eqc.gain[2] = m[kPresenceGain];
                eqc.gain[3] = m[kAir];
                s.eq.refresh(eqc, dyn, fs);
                s.deEsser.refresh(m[kEssFrequency], fs);
                s.loadFilterLanes();
                pass = passing();
            }
            const float x[2] = {b.x[0][n], b.x[1][n]};
            s.eq.detect(x, dyn, k);
            const __m128 xv = pairOf(x[0], x[1]);
            __m128 y = xv;
            if (pass == 0) {
                for (uint32_t f = 0; f < kEqFilters; ++f) y = s.eqPair[f].processWithRareFlush(s.eqLanes[f], y);
            } else {
                for (uint32_t f = 0; f < kEqFilters; ++f) {
                    if (pass & (1u << f)) {
                        if (withinRange(y)) {
                            y = _mm_add_ps(y, _mm_setzero_ps());
                            continue;
                        }
                        pass &= ~(1u << f);  // the filter's own steps until the next refresh
                    }
                    y = s.eqPair[f].processWithRareFlush(s.eqLanes[f], y);
                }
            }
            const float eqOn = m[kEqOn];
            const __m128 main =
                eqOn == 1.0f ? y : _mm_add_ps(xv, _mm_mul_ps(_mm_sub_ps(y, xv), _mm_set1_ps(eqOn)));
            splitPair(main, b.main[0][n], b.main[1][n]);
            splitPair(s.deEssPair.processWithRareFlush(s.deEssLanes, main), b.sib[0][n], b.sib[1][n]);
        }

        // 8-10. Gate keyed by the trimmed input level; spectrum of the gated mid
        //       signal; vocal analysis of the raw pair.
        Gate::Memories gateMemories = s.gate.memories();
        for (uint32_t n = 0; n < count; ++n) {
            const float* m = at(n);
            if (b.tick[n])
                s.gate.refresh(m[kGateThreshold], m[kGateRange], m[kGateRelease], fs);
            const float dm = std::max(std::fabs(b.main[0][n]), std::fabs(b.main[1][n]));
            const float ds = std::max(std::fabs(b.sib[0][n]), std::fabs(b.sib[1][n]));
            const float gateGain = s.gate.process(gateMemories, b.key[n], m[kGateOn], k);
            for (int c = 0; c < 2; ++c) {
                b.main[c][n] *= gateGain;
                b.sib[c][n] *= gateGain;
            }
            b.dm[n] = dm * gateGain;
            b.ds[n] = ds * gateGain;
            s.spectrum.pushSample((b.main[0][n] + b.main[1][n]) * 0.5f, fs);
            if (s.analysis.running())
                s.analysis.analyseSample(b.dry[0][n], b.dry[1][n], fs, k.splitLow, k.splitHigh);
        }
        s.gate.keep(gateMemories);

        // 11-12. Compressor and sibilance envelopes; classic gain, de-esser gain,
        //        FET gain.
        perFrame(b.compressorFrames, [&](const float* m) {
            CompressorFrame f;
            f.attackMs = m[kAttack];
            f.releaseMs = m[kRelease];
            f.compress = m[kCompress];
            f.on = m[kCompressorOn];
            f.model = m[kCompModel];
            f.fet.input = m[kFetInput];
            f.fet.output = m[kFetOutput];
            f.fet.attack = m[kFetAttack];
            f.fet.release = m[kFetRelease];
            f.fet.mix = m[kFetMix];
            f.ratio = static_cast<int32_t>(target[kFetRatio]);
            return f;
        });
        for (uint32_t n = 0; n < count; ++n) {
            b.compressorFrames[n].dm = b.dm[n];
            b.compressorFrames[n].tick = b.tick[n];
        }
        perFrame(b.deEssAmount, [](const float* m) { return m[kDeEss]; });
        s.compressor.process(b.compressorFrames, count, fs, b.compressorGains, b.envelope);
        s.deEsser.process(b.ds, b.envelope, b.deEssAmount, count, k, b.deEssGain);

        // 14. De-essing, compression and drive, giving y. The tanh of the FET colour
        //     and of the drive are each taken for the whole chunk in one pass.
        bool fetColour = false, driving = false;
        // While nothing moves the settings hold for the chunk: four frames at a
        // time in lanes, the rest as below.
        // (Every frame then forms the FET stage's input and output gains and mode
        // from the same controls, or none does and they stay as they were.)
        SteadyDynamics steady;
        uint32_t laned = 0;
        if (!anyMoving) {
            const CompressorGains& g0 = b.compressorGains[0];
            steady = {sm[kDeesserOn], sm[kCompModel], sm[kCompressorOn], sm[kFetMix], g0.fetIn, g0.fetOut,
                      g0.mode, Drive::fromControls(sm[kDrive], sm[kDriveOn])};
            laned = count & ~3u;
        }
        for (uint32_t n = 0; n < laned; n += 4)
            for (int c = 0; c < 2; ++c)
                deEssLanes(b.main[c] + n, b.sib[c] + n, b.deEssGain + n, b.compressorGains + n, steady, b.x[c] + n,
                           b.shaped + c * count + n);
        if (laned != 0)
            fetColour = steady.model > 0.0f;
        for (uint32_t n = laned; n < count; ++n) {
            const float* m = at(n);
            fetColour |= m[kCompModel] > 0.0f;
            for (int c = 0; c < 2; ++c) {
                const float xd = DeEsser::apply(b.main[c][n], b.sib[c][n], b.deEssGain[n], m[kDeesserOn]);
                b.x[c][n] = xd;
                b.shaped[c * count + n] = Compressor::colourArgument(xd, b.compressorGains[n]);
            }
        }
        if (fetColour)
            tanhFloatArray(b.shaped, 2 * count);
        for (uint32_t n = 0; n < laned; n += 4)
            for (int c = 0; c < 2; ++c)
                compressLanes(b.x[c] + n, b.compressorGains + n, steady, b.y[c] + n, b.shaped + c * count + n);
        if (laned != 0)
            driving = steady.drive.active();
        for (uint32_t n = laned; n < count; ++n) {
            const float* m = at(n);
            const Drive& drive = b.drive[n] = Drive::fromControls(m[kDrive], m[kDriveOn]);
            driving |= drive.active();
            for (int c = 0; c < 2; ++c) {
                b.y[c][n] = Compressor::finish(b.x[c][n], m[kCompModel], m[kCompressorOn], m[kFetMix],
                                               b.compressorGains[n], b.shaped[c * count + n]);
                b.shaped[c * count + n] = drive.argument(b.y[c][n]);
            }
        }
        if (driving)
            tanhFloatArray(b.shaped, 2 * count);
        for (uint32_t n = 0; n < laned; n += 4)
            for (int c = 0; c < 2; ++c) driveLanes(b.y[c] + n, b.shaped + c * count + n, steady.drive);
        for (uint32_t n = laned; n < count; ++n)
            for (int c = 0; c < 2; ++c)
                b.y[c][n] = b.drive[n].finish(b.y[c][n], b.shaped[c * count + n]);

        // 15. Optical leveller, then saturation.
        perFrame(b.optical, [&](const float* m) {
            OpticalControls oc;
            oc.peak = m[kOptoPeak];
            oc.gain = m[kOptoGain];
            oc.mix = m[kOptoMix];
            oc.on = m[kOptoOn];
            oc.mode = target[kOptoMode];
            return oc;
        });
        s.optical.process(b.y[0], b.y[1], b.optical, count, opticalRates);
        perFrame(b.saturation, [&](const float* m) {
            SaturationControls sc;
            sc.drive = m[kSatDrive];
            sc.tone = m[kSatTone];
            sc.output = m[kSatOutput];
            sc.mix = m[kSatMix];
            sc.on = m[kSatOn];
            sc.mode = saturationMode(target[kSatMode]);
            return sc;
        });
        s.saturation.process(b.y[0], b.y[1], b.saturation, count, k.satToneLowpass);

        // 16. Effect stack, slot 1 to 3, each with its raw fields.
        for (uint32_t slot = 0; slot < kStackSlots; ++slot)
            processSlot(s.slots[slot], b.y[0], b.y[1], count, target + stackIndex(slot, 0), fs, c16, b.slotScratch);

        // 17. Enhancer with its smoothed amount.
        for (uint32_t n = 0; n < count; ++n) {
            glideSnap(s.enhanceAmount, target[kEnhanceAmount] * 0.01f * at(n)[kEnhancerOn], c16, 0.00002f);
            b.enhance[n] = s.enhanceAmount;
        }
        s.enhancer.process(b.y[0], b.y[1], b.enhance, count, enhanceVoice_.load(std::memory_order_relaxed));

        // 18. Width, doubler, chorus and plate.
        perFrame(b.stereoParams, [fs](const float* m) {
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
        for (uint32_t n = 0; n < count; ++n) {  // the plate damping, refreshed on ticks
            if (b.tick[n])
                s.plateDamping = s.platePole(at(n)[kPlateTone], fs);
            b.stereoParams[n].plateDamping = s.plateDamping;
        }
        s.stereo.modulate(b.stereoParams, b.stereoTaps, count);
        s.stereo.process(b.y[0], b.y[1], b.stereoParams, b.stereoTaps, count);

        // 19. Delay: read, filter, advance, write.
        perFrame(b.delayTime, [](const float* m) { return m[kDelayTime]; });
        perFrame(b.delayFeedback, [](const float* m) { return m[kDelayFeedback]; });
        perFrame(b.delayTone, [](const float* m) { return m[kDelayTone]; });
        {
            const float* const y[2] = {b.y[0], b.y[1]};
            float* const echo[2] = {b.echo[0], b.echo[1]};
            s.delay.process(s.ch, y, echo, b.delayTime, b.delayFeedback, b.tick, b.delayTone, count, fs, k);
        }

        // 20-23. Room taps read and damped, room lines written with the pair leaving
        //        the stereo effects, room write index (the room is touched by
        //        nothing else); output sum, global mix, makeup and output trim;
        //        limiter, outputs, peak meters.
        perFrame(b.roomFeedback, [](const float* m) { return Room::feedback(m[kRoomDecay]); });
        {
            const float* const y[2] = {b.y[0], b.y[1]};
            float* const room[2] = {b.room[0], b.room[1]};
            s.room.process(s.ch, y, b.roomFeedback, room, count, k.roomDamping, k.roomLength);
        }
        OutputFrames& of = b.output;
        perFrame(of.makeup, [&](const float* m) { return s.makeupGain(m[kMakeup] * m[kOutputOn]); });
        perFrame(of.mixAmount, [](const float* m) { return 0.01f * m[kMix]; });
        perFrame(of.spaceAmount, [](const float* m) { return m[kSpace] * 0.01f * m[kSpaceOn]; });
        perFrame(of.echoWeight, [](const float* m) { return m[kDelayMix] * 0.01f * m[kDelayOn]; });
        perFrame(of.trim, [&](const float* m) { return 1.0f + (s.outputGain(m[kOutput]) - 1.0f) * m[kOutputOn]; });
        perFrame(of.ceilingDb, [](const float* m) { return m[kCeiling]; });
        perFrame(of.limiterPercent, [](const float* m) { return m[kLimiter]; });
        perFrame(of.on, [](const float* m) { return m[kOutputOn]; });
        if (!anyMoving)
            s.restingFrames = std::max(s.restingFrames, count);
        {
            // The chunk's inputs were all read at its start: the outputs may be the same buffers.
            const float* const y[2] = {b.y[0], b.y[1]};
            const float* const echo[2] = {b.echo[0], b.echo[1]};
            const float* const room[2] = {b.room[0], b.room[1]};
            const float* const dry[2] = {b.dry[0], b.dry[1]};
            float* const out[2] = {outputs[0] + start, outputs[1] + start};
            s.output.process(y, echo, room, dry, of, out, count, k);
            // The two meters' chains side by side.
            float peak[2] = {s.peak[0], s.peak[1]};
            for (uint32_t n = 0; n < count; ++n)
                for (int c = 0; c < 2; ++c) {
                    peak[c] = std::max(std::fabs(out[c][n]), peak[c] * k.peakDecay);
                    flushTinyRarely(peak[c], kEnvelopeFloor);
                }
            s.peak[0] = peak[0];
            s.peak[1] = peak[1];
        }
    }
    s.publish();
}

}  // namespace tuvo
