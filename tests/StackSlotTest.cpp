#include "StackSlot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tuvo;

namespace {

enum : int {
    kType,
    kEnabled,
    kFreq,
    kBell,
    kQ,
    kLowCut,
    kInput,
    kOutput,
    kAttack,
    kRelease,
    kRatio,
    kMix,
    kPeak,
    kGain,
    kOptoMix,
    kDrive,
    kTone,
    kSatOut,
    kSatMix,
    kSatMode
};

// A slot's raw fields at their defaults, with the given type.
struct Fields {
    float v[20] = {0, 1, 1000, 0, 1, 20, 6, 0, 250, 110, 0, 100, 55, 0, 100, 9, 0, 0, 70, 0};
    explicit Fields(int type = 0) { v[kType] = float(type); }
    Fields& set(int field, float value) {
        v[field] = value;
        return *this;
    }
};

float smoothing(float fs) { return 1.0f - std::exp(-1.0f / (0.016f * fs)); }

struct Slot {
    StackSlotState state;
    Fields fields;
    float fs;
    SlotScratch scratch;
    Slot(const Fields& f, float rate = 48000.0f) : fields(f), fs(rate) { resetSlot(state, fields.v); }
    // One frame, as a block of one.
    void process(float& l, float& r) { processSlot(state, &l, &r, 1, fields.v, fs, smoothing(fs), scratch); }
};

// Gain in dB of a sine through the slot, measured on the second half of one second.
float sineGainDb(Slot& slot, float hz, float amplitude = 0.1f) {
    const int n = int(slot.fs);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i) {
        const float x = amplitude * std::sin(2.0f * kPi * hz * float(i) / slot.fs);
        float l = x, r = x;
        slot.process(l, r);
        if (i >= n / 2) {
            in += double(x) * x;
            out += double(l) * l;
        }
    }
    return float(10.0 * std::log10(out / in));
}

std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.7f, 0.7f);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(rng);
    return v;
}

}  // namespace

TEST(StackSlot, EmptySlotIsBitIdentical) {
    Slot slot(Fields(1).set(kBell, 12.0f));
    const std::vector<float> l = noise(2000, 1), r = noise(2000, 2);
    for (size_t i = 0; i < 1000; ++i) {  // leave EQ memories behind first
        float a = l[i], b = r[i];
        slot.process(a, b);
    }
    slot.fields.set(kType, 0.0f);
    for (size_t i = 0; i < l.size(); ++i) {
        float a = l[i], b = r[i];
        slot.process(a, b);
        ASSERT_EQ(a, l[i]);
        ASSERT_EQ(b, r[i]);
    }
}

TEST(StackSlot, EqResponseAndFrequencyLimit) {
    struct Case {
        float fs, lowCut, freq, bell, probe, expectedDb, tolerance;
    };
    const Case cases[] = {
        {48000.0f, 20.0f, 1000.0f, 0.0f, 1000.0f, 0.0f, 0.01f},      // neutral settings pass
        {44100.0f, 20.0f, 10000.0f, 12.0f, 10000.0f, 12.0f, 0.05f},  // bell where it is set
        {16000.0f, 20.0f, 10000.0f, 12.0f, 7040.0f, 12.0f, 0.05f},   // limited to 0.44 fs
        {16000.0f, 20.0f, 10000.0f, 12.0f, 5000.0f, 1.31f, 0.05f},   // ...with 5 kHz on its narrow skirt
        {48000.0f, 250.0f, 1000.0f, 0.0f, 250.0f, -3.01f, 0.05f},    // low cut corner
        {48000.0f, 250.0f, 1000.0f, 0.0f, 50.0f, -27.96f, 0.3f},     // 12 dB per octave below
        {48000.0f, 20.0f, 2000.0f, -12.0f, 2000.0f, -12.0f, 0.05f},
    };
    for (const Case& c : cases) {
        Slot slot(Fields(1).set(kLowCut, c.lowCut).set(kFreq, c.freq).set(kBell, c.bell), c.fs);
        EXPECT_NEAR(sineGainDb(slot, c.probe), c.expectedDb, c.tolerance) << c.fs << " Hz rate, probe " << c.probe;
    }
}

// The designs are made on the first EQ call after activation or a type change,
// so the response never starts from stale or pass-through coefficients.
TEST(StackSlot, EqDesignsOnFirstCall) {
    const Fields target = Fields(1).set(kFreq, 2500.0f).set(kBell, 12.0f).set(kLowCut, 200.0f);
    Slot fresh(target), switched(Fields(1).set(kBell, -9.0f));
    const std::vector<float> l = noise(7, 9);
    for (float x : l) {
        float a = x, b = x;
        switched.process(a, b);
    }
    switched.fields = Fields(0);
    float a = 0.0f, b = 0.0f;
    switched.process(a, b);
    switched.fields = target;
    for (int i = 0; i < 64; ++i) {
        float fl = i == 0 ? 1.0f : 0.0f, fr = -fl, sl = fl, sr = fr;
        fresh.process(fl, fr);
        switched.process(sl, sr);
        if (i == 0) {
            EXPECT_GT(fl, 1.1f);  // the bell boost acts at once
        }
        ASSERT_EQ(fl, sl) << i;
        ASSERT_EQ(fr, sr) << i;
    }
}

// Switching a slot off fades it out; once the weight snaps to 0 every type
// passes the input exactly while its state keeps running.
TEST(StackSlot, DisabledSlotPassesInputButKeepsRunning) {
    for (int type = 1; type <= 4; ++type) {
        Slot slot(Fields(type).set(kBell, 12.0f).set(kInput, 24.0f).set(kPeak, 100.0f).set(kDrive, 30.0f));
        const std::vector<float> l = noise(9000, 3), r = noise(9000, 4);
        for (size_t i = 0; i < l.size(); ++i) {
            if (i == 1000)
                slot.fields.set(kEnabled, 0.0f);
            float a = l[i], b = r[i];
            slot.process(a, b);
            if (i == 1000) {
                EXPECT_NE(a, l[i]) << "type " << type << ": fades, not a jump";
            }
            if (i >= 7000) {  // 16 ms fade down to the 0.001 snap: about 5300 samples
                ASSERT_EQ(a, l[i]) << "type " << type;
                ASSERT_EQ(b, r[i]) << "type " << type;
            }
        }
        EXPECT_EQ(slot.state.smoothed[kEnabled], 0.0f);
        if (type == 2) {
            EXPECT_GT(slot.state.fetReduction, 1.0f);
        }
        if (type == 3) {
            EXPECT_GT(slot.state.optoFast, 1.0f);
        }
    }
}

// Steady level 10 dB above the ratio's threshold: All Buttons 10 (1 - 1/15),
// 4:1 10 (1 - 1/4). Mix 0 keeps the output dry but the detector runs.
TEST(StackSlot, FetSettlesAtRatioReduction) {
    struct Case {
        float ratio, thresholdDb, expectedDb;
    };
    for (const Case c : {Case{4.0f, -22.0f, 9.3333f}, Case{0.0f, -19.0f, 7.5f}, Case{3.0f, -13.0f, 9.5f}}) {
        Slot slot(Fields(2).set(kRatio, c.ratio).set(kInput, 0.0f).set(kMix, 0.0f));
        const float x = std::pow(10.0f, (c.thresholdDb + 10.0f) / 20.0f);
        for (int i = 0; i < 48000; ++i) {
            float l = 0.5f * x, r = -x;  // the louder side drives the detector
            slot.process(l, r);
            ASSERT_EQ(r, -x);
        }
        EXPECT_NEAR(slot.state.fetReduction, c.expectedDb, 0.01f) << "ratio " << c.ratio;
    }
}

// The input gain drives the fixed threshold; output gain trims afterwards.
TEST(StackSlot, FetInputDrivesIntoThreshold) {
    Slot slot(Fields(2).set(kRatio, 0.0f).set(kInput, 12.0f).set(kOutput, -6.0f));
    const float x = std::pow(10.0f, -21.0f / 20.0f);  // -21 dBFS + 12 dB = 10 dB over -19
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        l = r = x;
        slot.process(l, r);
    }
    EXPECT_NEAR(slot.state.fetReduction, 7.5f, 0.01f);
    // 12 - 7.5 - 6 dB, less a touch of the colour curve's compression.
    EXPECT_NEAR(20.0f * std::log10(l / x), -1.5f, 0.05f);
}

// Type change: only that slot's memories restart (coefficients stay), smoothed
// fields jump, and returning to a type starts it from zero.
TEST(StackSlot, TypeChangeRestartsMemories) {
    Fields fet = Fields(2).set(kRatio, 4.0f).set(kInput, 24.0f);
    Slot slot(fet), other(fet);
    const std::vector<float> l = noise(8000, 5), r = noise(8000, 6);
    Slot eq(Fields(1).set(kFreq, 3000.0f).set(kBell, 9.0f));
    for (size_t i = 0; i < 4000; ++i) {
        float a = l[i], b = r[i], c = l[i], d = r[i], e = l[i], f = r[i];
        slot.process(a, b);
        other.process(c, d);
        eq.process(e, f);
    }
    ASSERT_GT(slot.state.fetReduction, 1.0f);
    ASSERT_NE(eq.state.leftBell[0], 0.0f);

    // EQ to saturation: filter memories cleared, coefficients kept.
    float hpf[5], bell[5];
    std::copy(eq.state.hpf, eq.state.hpf + 5, hpf);
    std::copy(eq.state.bell, eq.state.bell + 5, bell);
    eq.fields.set(kType, 4.0f).set(kEnabled, 0.0f);
    float e = 0.3f, f = -0.2f;
    eq.process(e, f);
    EXPECT_EQ(e, 0.3f);  // enabled jumped to 0 with the type change
    EXPECT_EQ(eq.state.leftBell[0], 0.0f);
    EXPECT_EQ(eq.state.rightHpf[1], 0.0f);
    EXPECT_TRUE(std::equal(hpf, hpf + 5, eq.state.hpf));
    EXPECT_TRUE(std::equal(bell, bell + 5, eq.state.bell));

    // FET to optical for a while, then back: the FET restarts exactly like a fresh slot.
    slot.fields.set(kType, 3.0f);
    for (size_t i = 4000; i < 5000; ++i) {
        float a = l[i], b = r[i];
        slot.process(a, b);
        if (i == 4000) {
            EXPECT_EQ(slot.state.fetReduction, 0.0f);
            EXPECT_EQ(slot.state.fetProgram, 0.0f);
        }
    }
    EXPECT_GT(slot.state.optoEnvelope, 0.0f);
    EXPECT_GT(other.state.fetReduction, 1.0f);  // a second slot is untouched

    slot.fields.set(kType, 2.0f);
    Slot fresh(fet);
    for (size_t i = 5000; i < l.size(); ++i) {
        float a = l[i], b = r[i], c = l[i], d = r[i];
        slot.process(a, b);
        fresh.process(c, d);
        ASSERT_EQ(a, c) << i;
        ASSERT_EQ(b, d) << i;
    }
    EXPECT_EQ(slot.state.optoEnvelope, 0.0f);
}

TEST(StackSlot, ActivationMatchesFreshSlot) {
    const Fields sat = Fields(4).set(kSatMode, 1.0f).set(kTone, 60.0f);
    Slot used(sat), fresh(sat);
    const std::vector<float> l = noise(3000, 7), r = noise(3000, 8);
    for (size_t i = 0; i < 1000; ++i) {
        float a = l[i], b = r[i];
        used.process(a, b);
    }
    used.fields.set(kDrive, 20.0f);
    fresh.fields.set(kDrive, 20.0f);
    resetSlot(used.state, used.fields.v);
    resetSlot(fresh.state, fresh.fields.v);
    EXPECT_EQ(used.state.currentType, 0);
    for (size_t i = 1000; i < l.size(); ++i) {
        float a = l[i], b = r[i], c = l[i], d = r[i];
        used.process(a, b);
        fresh.process(c, d);
        ASSERT_EQ(a, c) << i;
        ASSERT_EQ(b, d) << i;
    }
}

// Three slots in series, each with its own state: three +6 dB bells add up, and
// a FET after an optical gain stage detects on what the optical stage hands it.
TEST(StackSlot, SlotsRunIndependentlyInSeries) {
    {
        Slot slots[3] = {Slot(Fields(1).set(kBell, 6.0f)), Slot(Fields(1).set(kBell, 6.0f)),
                         Slot(Fields(1).set(kBell, 6.0f))};
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 48000; ++i) {
            const float x = 0.05f * std::sin(2.0f * kPi * 1000.0f * float(i) / 48000.0f);
            float l = x, r = x;
            for (Slot& s : slots)
                s.process(l, r);
            if (i >= 24000) {
                in += double(x) * x;
                out += double(l) * l;
            }
        }
        EXPECT_NEAR(10.0 * std::log10(out / in), 18.0, 0.05);
    }
    {
        Slot trim(Fields(3).set(kPeak, 0.0f).set(kGain, -12.0f));  // Peak 0: a plain -12 dB gain
        Slot fet(Fields(2).set(kRatio, 4.0f).set(kInput, 0.0f));
        for (int i = 0; i < 48000; ++i) {
            float l = 1.0f, r = 1.0f;
            trim.process(l, r);
            fet.process(l, r);
        }
        EXPECT_NEAR(fet.state.fetReduction, 9.3333f, 0.01f);
    }
}

TEST(StackSlot, OpticalSettlesAtFixedFactor) {
    // Envelope at -10 dBFS with Peak 100 %: 24 dB over, 0.68 x 24 = 16.3 dB of target.
    Slot slot(Fields(3).set(kPeak, 100.0f).set(kGain, 3.0f));
    const float x = std::pow(10.0f, -0.5f);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 2 * 48000; ++i) {
        l = r = x;
        slot.process(l, r);
    }
    EXPECT_NEAR(slot.state.optoFast, 16.32f, 0.01f);
    EXPECT_NEAR(slot.state.optoSlow, 16.32f, 0.05f);
    EXPECT_NEAR(20.0f * std::log10(l / x), 3.0f - 16.32f, 0.05f);
}

// Drive 0 dB and Tone 0 still shape: at a slow sine the output peaks follow
// S(peak), those of "Tube" less the DC its asymmetric curve would leave (its
// blocker has settled after a second): the same span between them.
TEST(StackSlot, SaturationShapesAtUnityDrive) {
    struct Case {
        float mode, positivePeak, negativePeak;
    };
    const float tube = 0.96475136f;
    const Case cases[] = {
        {2.0f, 0.8f / 1.48f, -0.8f / 1.48f},                                                      // Soft Clip
        {1.0f, std::tanh(0.8f), -std::tanh(0.8f)},                                                // Tape
        {0.0f, (std::tanh(0.99f) - 0.1877462f) / tube, (std::tanh(-0.61f) - 0.1877462f) / tube},  // Tube
    };
    for (const Case& c : cases) {
        Slot slot(Fields(4).set(kDrive, 0.0f).set(kSatMix, 100.0f).set(kSatMode, c.mode));
        float hi = 0.0f, lo = 0.0f;
        for (int i = 0; i < 48000; ++i) {
            const float x = 0.8f * std::sin(2.0f * kPi * 50.0f * float(i) / 48000.0f);
            float l = x, r = x;
            slot.process(l, r);
            if (i >= 48000 - 960) {  // the last period
                hi = std::max(hi, l);
                lo = std::min(lo, l);
            }
        }
        EXPECT_NEAR(hi - lo, c.positivePeak - c.negativePeak, 1e-3f) << "mode " << c.mode;
        if (c.mode != 0.0f) {
            EXPECT_NEAR(hi, c.positivePeak, 1e-3f) << "mode " << c.mode;
        }
    }
}

// Positive Tone lifts above about 2.1 kHz and cuts below: 1 + 0.6 up high, 1 - 0.6 down low.
TEST(StackSlot, SaturationToneTilts) {
    struct Case {
        float tone, hz, expectedDb, tolerance;
    };
    for (const Case c :
         {Case{100.0f, 60.0f, -7.96f, 0.1f}, Case{-100.0f, 60.0f, 4.08f, 0.1f}, Case{100.0f, 12000.0f, 3.07f, 0.1f}}) {
        Slot slot(Fields(4).set(kDrive, 0.0f).set(kSatMix, 100.0f).set(kSatMode, 2.0f).set(kTone, c.tone));
        EXPECT_NEAR(sineGainDb(slot, c.hz, 0.001f), c.expectedDb, c.tolerance) << c.tone << " at " << c.hz;
    }
}

// Blocks of any length (the FET's colour and the saturator's shapers taken for
// the whole block) must give the samples of one frame at a time bit for bit,
// with fields changing between blocks (smoothing mid-block).
TEST(StackSlot, BlocksEqualFrameByFrame) {
    struct Case {
        const char* name;
        Fields fields, changed;
    };
    const Case cases[] = {
        {"FET", Fields(2).set(kInput, 18.0f).set(kRatio, 2.0f),
         Fields(2).set(kInput, 6.0f).set(kRatio, 4.0f).set(kMix, 40.0f).set(kEnabled, 0.0f)},
        {"Tube", Fields(4).set(kDrive, 18.0f).set(kTone, 40.0f),
         Fields(4).set(kDrive, 3.0f).set(kSatMix, 20.0f).set(kEnabled, 0.0f)},
        {"Tape", Fields(4).set(kSatMode, 1.0f), Fields(4).set(kSatMode, 1.0f).set(kTone, -80.0f)},
        {"Soft Clip", Fields(4).set(kSatMode, 2.0f).set(kDrive, 24.0f), Fields(4).set(kSatMode, 2.0f)},
        {"EQ", Fields(1).set(kBell, 9.0f), Fields(1).set(kBell, -4.0f).set(kLowCut, 300.0f)},
        {"type change", Fields(2), Fields(4)},
    };
    // Noise, a silence long enough for every memory to decay below the flush
    // floor (the FET program level's 0.00025 step is the slowest), noise again.
    const auto withSilence = [](std::vector<float> v, unsigned seed) {
        v.resize(v.size() + 250000, 0.0f);
        const std::vector<float> after = noise(3000, seed);
        v.insert(v.end(), after.begin(), after.end());
        return v;
    };
    const std::vector<float> left = withSilence(noise(6000, 3), 5), right = withSilence(noise(6000, 4), 6);
    for (const Case& c : cases) {
        Slot frame(c.fields), block(c.fields);
        SlotScratch scratch;
        std::vector<float> fl = left, fr = right, bl = left, br = right;
        size_t pos = 0;
        for (uint32_t count = 1; pos < left.size(); count = (count + 6) % kChunkFrames + 1) {  // 1 .. 64
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, left.size() - pos));
            if (pos > 3000)
                frame.fields = block.fields = c.changed;
            for (uint32_t i = 0; i < n; ++i)
                frame.process(fl[pos + i], fr[pos + i]);
            processSlot(block.state, bl.data() + pos, br.data() + pos, n, block.fields.v, block.fs, smoothing(block.fs),
                        scratch);
            pos += n;
        }
        size_t first = 0;
        while (first < fl.size() && fl[first] == bl[first] && fr[first] == br[first])
            ++first;
        EXPECT_EQ(first, fl.size()) << c.name << ": first difference at frame " << first;
    }
}
