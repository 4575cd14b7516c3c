#include "StereoEffects.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace tuvo;

namespace {

struct Stereo {
    std::vector<float> l, r;
};

// Everything off: width exactly 1, all amounts 0.
StereoEffectsParams quietParams(float fs) {
    StereoEffectsParams p;
    p.fs = fs;
    p.plateDamping = 1.0f - std::exp(-2.0f * 3.14159265358979f * 5900.0f / fs);
    return p;
}

Stereo noise(size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (size_t i = 0; i < n; ++i) {
        s.l[i] = u(rng);
        s.r[i] = u(rng);
    }
    return s;
}

// One frame in place, as a block of one.
void processFrame(StereoEffects& fx, float& left, float& right, const StereoEffectsParams& p) {
    ModulatedTaps taps;
    fx.modulate(&p, &taps, 1);
    fx.process(&left, &right, &p, &taps, 1);
}

Stereo run(StereoEffects& fx, const Stereo& in, const StereoEffectsParams& p) {
    Stereo out = in;
    for (size_t i = 0; i < in.l.size(); ++i)
        processFrame(fx, out.l[i], out.r[i], p);
    return out;
}

// Impulse of height 1 in the chosen channel at sample 0, silence after.
Stereo impulse(size_t n, int channel) {
    Stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    (channel == 0 ? s.l : s.r)[0] = 1.0f;
    return s;
}

size_t argMaxAbs(const std::vector<float>& v, size_t from, size_t to) {
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::fabs(v[i]) > std::fabs(v[best]))
            best = i;
    return best;
}

double energy(const std::vector<float>& v, size_t from, size_t to) {
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += double(v[i]) * v[i];
    return e;
}

}  // namespace

TEST(StereoEffects, AllOffPassesThroughWhileLinesRun) {
    StereoEffects fx;
    fx.prepare(48000.0f);
    StereoEffectsParams p = quietParams(48000.0f);
    p.plateDecay = 0.965f;  // a running plate must not leak into the dry pair
    const Stereo in = noise(20000);
    const Stereo out = run(fx, in, p);
    for (size_t i = 0; i < in.l.size(); ++i) {
        ASSERT_EQ(out.l[i], in.l[i]) << i;
        ASSERT_EQ(out.r[i], in.r[i]) << i;
    }
}

// Lines, phases and low-passes advance whatever the amounts, so a processor
// whose effects were off matches one that had them on from the moment they are
// switched on: no start-up gap, and a plate tail that is already built up.
// (The plate is fed after width, doubler and chorus, so those stay fixed while
// the plate is the one toggled, and the plate stays silent while they are.)
TEST(StereoEffects, StatesAdvanceWhileEffectsAreOff) {
    const float fs = 44100.0f;
    StereoEffectsParams base = quietParams(fs);
    base.plateDecay = 0.9f;

    StereoEffectsParams modOn = base, plateOn = base, plateOff = base;
    modOn.doublerAmount = 0.5f;
    modOn.chorusAmount = 0.6f;
    modOn.width = 1.5f;
    plateOn.plateAmount = 0.4f;
    plateOn.width = plateOff.width = 1.5f;
    plateOn.doublerAmount = plateOff.doublerAmount = 0.5f;
    const struct {
        const char* name;
        StereoEffectsParams off, on;
    } cases[] = {{"width, doubler, chorus", base, modOn}, {"plate", plateOff, plateOn}};

    const Stereo in = noise(12000);
    const size_t switchAt = 8000;
    for (const auto& c : cases) {
        StereoEffects always, later;
        always.prepare(fs);
        later.prepare(fs);
        bool differed = false;
        for (size_t i = 0; i < in.l.size(); ++i) {
            float al = in.l[i], ar = in.r[i], bl = in.l[i], br = in.r[i];
            processFrame(always, al, ar, c.on);
            processFrame(later, bl, br, i < switchAt ? c.off : c.on);
            if (i >= switchAt) {
                ASSERT_EQ(al, bl) << c.name << " at " << i;
                ASSERT_EQ(ar, br) << c.name << " at " << i;
            } else {
                differed |= al != bl;
            }
        }
        EXPECT_TRUE(differed) << c.name;
    }
}

TEST(StereoEffects, ResetMatchesFreshPreparation) {
    const float fs = 48000.0f;
    StereoEffectsParams p = quietParams(fs);
    p.doublerAmount = 0.7f;
    p.chorusAmount = 0.7f;
    p.plateAmount = 0.65f;
    p.plateDecay = 0.9f;
    p.width = 1.8f;
    const Stereo in = noise(6000, 3);

    StereoEffects used, fresh;
    used.prepare(fs);
    run(used, noise(5000, 11), p);
    used.reset();
    fresh.prepare(fs);
    const Stereo a = run(used, in, p);
    const Stereo b = run(fresh, in, p);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);

    // A new rate re-sizes and clears as well.
    used.prepare(44100.0f);
    fresh.prepare(44100.0f);
    p.fs = 44100.0f;
    EXPECT_EQ(run(used, in, p).l, run(fresh, in, p).l);
}

TEST(StereoEffects, WidthPreservesMonoSum) {
    const Stereo in = noise(4000);
    for (float percent : {0.0f, 138.0f, 180.0f}) {
        StereoEffects fx;
        fx.prepare(44100.0f);
        StereoEffectsParams p = quietParams(44100.0f);
        p.width = 0.01f * percent;
        const Stereo out = run(fx, in, p);
        double sideIn = 0, sideOut = 0;
        for (size_t i = 0; i < in.l.size(); ++i) {
            ASSERT_NEAR(out.l[i] + out.r[i], in.l[i] + in.r[i], 1e-6f) << percent << "% at " << i;
            if (percent == 0.0f) {
                ASSERT_EQ(out.l[i], out.r[i]) << i;
            }
            sideIn += std::fabs(in.l[i] - in.r[i]);
            sideOut += std::fabs(out.l[i] - out.r[i]);
        }
        if (percent > 100.0f) {
            EXPECT_GT(sideOut, sideIn * 0.01 * percent * 0.99) << percent;
        }
    }
}

// Above 100 % a mono input gains a side from the 7.3 ms left tap minus the
// 13.1 ms right tap, scaled by (width - 1) * 0.42; a fractional tap is spread
// linearly over its two neighbouring samples, also where the two lie on either
// side of the line's end (impulses at its first and last sample, 908 samples
// at 10.05 kHz, the second and third lap included).
TEST(StereoEffects, WideningAddsDelayedSideToMonoInput) {
    for (float fs : {10000.0f, 10050.0f}) {  // whole-sample taps (73, 131), then 73.365 and 131.655
        StereoEffects fx;
        fx.prepare(fs);
        StereoEffectsParams p = quietParams(fs);
        p.width = 1.8f;
        const size_t impulses[] = {0, 300, 907, 1816, 2723};
        Stereo in = impulse(2900, 0);
        for (const size_t t : impulses)
            in.l[t] = in.r[t] = 1.0f;
        const Stereo out = run(fx, in, p);
        const auto tap = [](float n, float delay) { return std::max(0.0f, 1.0f - std::fabs(n - delay)); };
        for (size_t i = 1; i < in.l.size(); ++i) {
            float expected = 0.0f;
            for (const size_t t : impulses)
                if (i > t)
                    expected += 0.336f * (tap(float(i - t), 0.0073f * fs) - tap(float(i - t), 0.0131f * fs));
            if (std::find(std::begin(impulses), std::end(impulses), i) != std::end(impulses))
                continue;  // the impulse itself, passing through
            EXPECT_NEAR(out.l[i], expected, 1e-5f) << fs << " Hz at " << i;
            EXPECT_NEAR(out.r[i], -expected, 1e-5f) << fs << " Hz at " << i;
        }
    }
}

// Offset 12 ms: own copies near 18 ms (left) and 6 ms (right), +-2.6 ms wobble;
// cross copies near 22 ms (into the left) and 28 ms (into the right), +-1.6 ms.
TEST(StereoEffects, DoublerCopiesLandAroundTheOffset) {
    const float fs = 48000.0f;
    struct Case {
        int from, to;
        float nominalMs, wobbleMs, weight;
    };
    const Case cases[] = {
        {0, 0, 18.0f, 2.6f, 0.8f},
        {1, 1, 6.0f, 2.6f, 0.8f},
        {1, 0, 22.0f, 1.6f, 0.2f},
        {0, 1, 28.0f, 1.6f, 0.2f},
    };
    for (const Case& c : cases) {
        StereoEffects fx;
        fx.prepare(fs);
        StereoEffectsParams p = quietParams(fs);
        p.doublerAmount = 1.0f;
        p.doublerOffset = 12.0f;
        const Stereo out = run(fx, impulse(4000, c.from), p);
        const std::vector<float>& y = c.to == 0 ? out.l : out.r;
        const size_t peak = argMaxAbs(y, 1, y.size());
        const float ms = peak / (0.001f * fs);
        EXPECT_NEAR(ms, c.nominalMs, c.wobbleMs + 0.1f) << c.from << "->" << c.to;
        // The copy is split over two neighbouring samples by interpolation.
        const float height = std::fabs(y[peak - 1]) + std::fabs(y[peak]) + std::fabs(y[peak + 1]);
        EXPECT_NEAR(height, c.weight * 1.1f, 0.05f) << c.from << "->" << c.to;
    }
}

TEST(StereoEffects, ChorusCopiesStayWithinTheirTapRange) {
    const float fs = 48000.0f;
    StereoEffects fx;
    fx.prepare(fs);
    StereoEffectsParams p = quietParams(fs);
    p.chorusAmount = 1.0f;
    p.chorusDepth = 12.0f;
    p.chorusRate = 3.5f;
    // The own tap sweeps 18 +- 12 ms; nothing arrives before 6 ms.
    const Stereo out = run(fx, impulse(3000, 0), p);
    const size_t peak = argMaxAbs(out.l, 1, out.l.size());
    EXPECT_GE(peak, size_t(0.006f * fs));
    EXPECT_LE(peak, size_t(0.031f * fs));
    EXPECT_LT(std::fabs(out.l[argMaxAbs(out.l, 1, size_t(0.0059f * fs))]), 0.02f);
}

// Each line's first echo marks its length; a left impulse feeds lines 1 and 2
// (opposite signs), a right one lines 3 and 4.
TEST(StereoEffects, PlateLineLengthsAndRouting) {
    struct Case {
        float fs;
        size_t n[4];
    };
    const Case cases[] = {{44100.0f, {1309, 1636, 1812, 2350}}, {48000.0f, {1425, 1780, 1972, 2558}}};
    for (const Case& c : cases) {
        for (int from = 0; from < 2; ++from) {
            StereoEffects fx;
            fx.prepare(c.fs);
            StereoEffectsParams p = quietParams(c.fs);
            p.plateAmount = 1.0f;
            p.plateDecay = 0.9f;
            const Stereo out = run(fx, impulse(c.n[3] + 2, from), p);
            std::vector<size_t> spikes;
            for (size_t i = 1; i < out.l.size(); ++i)
                if (std::fabs(out.l[i]) > 0.2f)
                    spikes.push_back(i);
            const std::vector<size_t> expected =
                from == 0 ? std::vector<size_t>{c.n[0], c.n[1]} : std::vector<size_t>{c.n[2], c.n[3]};
            ASSERT_EQ(spikes, expected) << c.fs << " from " << from;
            // Left output: o1 - o2 - o3 + o4, right: o1 + o2 - o3 - o4: a left
            // source reaches the left side in phase, a right one inverted.
            const float l1 = out.l[spikes[0]], l2 = out.l[spikes[1]];
            const float r1 = out.r[spikes[0]], r2 = out.r[spikes[1]];
            EXPECT_GT(from == 0 ? l1 : -l1, 0.0f);
            EXPECT_GT(from == 0 ? l2 : -l2, 0.0f);
            // (plus the small low-passed input tail of the first line at the second spike)
            EXPECT_FLOAT_EQ(r1, l1);
            EXPECT_NEAR(r2, -l2, 0.01f);
        }
    }
}

// Longest decay with the brightest damping: every pass still loses energy, and
// a left impulse leaves a tail on both sides that is far from identical.
TEST(StereoEffects, PlateDecaysAndDecorrelates) {
    const float fs = 48000.0f;
    StereoEffects fx;
    fx.prepare(fs);
    StereoEffectsParams p = quietParams(fs);
    p.plateAmount = 0.65f;
    p.plateDecay = 0.965f;
    p.plateDamping = 1.0f - std::exp(-2.0f * 3.14159265358979f * 9000.0f / fs);
    const size_t second = size_t(fs);
    const Stereo out = run(fx, impulse(10 * second, 0), p);

    double previous = energy(out.l, 1, second) + energy(out.r, 1, second);
    for (size_t k = 1; k < 10; ++k) {
        const double e = energy(out.l, k * second, (k + 1) * second) + energy(out.r, k * second, (k + 1) * second);
        EXPECT_LT(e, previous * 0.5) << "second " << k;
        previous = e;
    }
    float last = 0.0f;
    for (size_t i = 9 * second; i < 10 * second; ++i)
        last = std::max({last, std::fabs(out.l[i]), std::fabs(out.r[i])});
    EXPECT_LT(last, 1e-4f);

    const size_t from = 3000, to = second;
    const double el = energy(out.l, from, to), er = energy(out.r, from, to);
    double cross = 0.0;
    for (size_t i = from; i < to; ++i)
        cross += double(out.l[i]) * out.r[i];
    EXPECT_GT(er, 0.3 * el);
    EXPECT_LT(std::fabs(cross) / std::sqrt(el * er), 0.5);
}

// Blocks of any length (positions for a chunk, then the chunk) give the bits
// of one frame at a time, with every effect on and moving, at ordinary rates
// and at rates so low that a block's reads reach into its own stores.
TEST(StereoEffects, BlocksMatchFrameByFrame) {
    for (float fs : {800.0f, 4000.0f, 44100.0f, 96000.0f}) {
        StereoEffects frame, block;
        frame.prepare(fs);
        block.prepare(fs);
        // Noise, a silence in which the memories decay through the flush floor
        // (the plate's only at 4 kHz), noise again.
        Stereo in = noise(12000, 3);
        const Stereo after = noise(3000, 4);
        for (std::vector<float>* c : {&in.l, &in.r})
            c->resize(c->size() + 60000, 0.0f);
        in.l.insert(in.l.end(), after.l.begin(), after.l.end());
        in.r.insert(in.r.end(), after.r.begin(), after.r.end());
        Stereo a = in, b = in;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        StereoEffectsParams p = quietParams(fs);
        std::vector<StereoEffectsParams> params(kChunkFrames);
        std::vector<ModulatedTaps> taps(kChunkFrames);
        size_t pos = 0;
        while (pos < in.l.size()) {
            const uint32_t count = std::min<uint32_t>(1 + static_cast<uint32_t>(rng() % kChunkFrames),
                                                      static_cast<uint32_t>(in.l.size() - pos));
            for (uint32_t n = 0; n < count; ++n) {
                p.width = (rng() % 4 == 0) ? 1.0f : 2.0f * u(rng);
                p.doublerAmount = u(rng);
                p.doublerOffset = 12.0f + 30.0f * u(rng);
                p.chorusAmount = u(rng);
                p.chorusRate = 0.1f + 5.0f * u(rng);
                p.chorusDepth = 1.0f + 11.0f * u(rng);
                p.plateAmount = u(rng);
                p.plateDecay = 0.66f + 0.3f * u(rng);
                p.plateDamping = 0.05f + 0.9f * u(rng);
                params[n] = p;
                processFrame(frame, a.l[pos + n], a.r[pos + n], p);
            }
            block.modulate(params.data(), taps.data(), count);
            block.process(b.l.data() + pos, b.r.data() + pos, params.data(), taps.data(), count);
            pos += count;
        }
        for (size_t i = 0; i < in.l.size(); ++i) {
            ASSERT_EQ(a.l[i], b.l[i]) << "fs " << fs << " frame " << i;
            ASSERT_EQ(a.r[i], b.r[i]) << "fs " << fs << " frame " << i;
        }
    }
}

// The tap positions of whole chunks against a plain form: phases advanced one
// frame at a time and wrapped once, the library's sin and cos of each argument;
// long enough for both phases to wrap.
TEST(StereoEffects, ModulationMatchesPlainForm) {
    const float fs = 44100.0f;
    const float twoPi = 6.2831855f;
    StereoEffects fx;
    fx.prepare(fs);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    float chorusPhase = 0.0f, doublerPhase = 0.0f;
    std::vector<StereoEffectsParams> params(kChunkFrames);
    std::vector<ModulatedTaps> taps(kChunkFrames);
    int chorusWraps = 0, doublerWraps = 0;
    for (int chunk = 0; chunk < 5000; ++chunk) {
        const uint32_t count = 1 + rng() % kChunkFrames;
        for (uint32_t n = 0; n < count; ++n) {
            params[n] = quietParams(fs);
            params[n].chorusRate = 0.1f + 7.9f * u(rng);
            params[n].chorusDepth = 1.0f + 11.0f * u(rng);
            params[n].doublerOffset = 12.0f + 30.0f * u(rng);
        }
        fx.modulate(params.data(), taps.data(), count);
        for (uint32_t n = 0; n < count; ++n) {
            const StereoEffectsParams& q = params[n];
            const float ms = 0.001f * fs;
            for (int ch = 0; ch < 2; ++ch) {
                const float c = static_cast<float>(ch), s = ch == 0 ? 1.0f : -1.0f;
                const float expected[4] = {
                    (q.doublerOffset + 6.0f * s + 2.6f * std::sin(doublerPhase + 2.1f * c)) * ms,
                    (13.0f + q.doublerOffset - 3.0f * s + 1.6f * std::cos(doublerPhase + 2.5f * c)) * ms,
                    (18.0f + q.chorusDepth * std::sin(chorusPhase + 2.2f * c)) * ms,
                    (24.0f + 0.65f * q.chorusDepth * std::sin(chorusPhase + 2.8f + 2.2f * c)) * ms,
                };
                ASSERT_EQ(taps[n].doubler[ch][0], expected[0]) << "chunk " << chunk << " frame " << n;
                ASSERT_EQ(taps[n].doubler[ch][1], expected[1]) << "chunk " << chunk << " frame " << n;
                ASSERT_EQ(taps[n].chorus[ch][0], expected[2]) << "chunk " << chunk << " frame " << n;
                ASSERT_EQ(taps[n].chorus[ch][1], expected[3]) << "chunk " << chunk << " frame " << n;
            }
            chorusPhase += twoPi * q.chorusRate / q.fs;
            if (chorusPhase >= twoPi)
                chorusPhase -= twoPi, ++chorusWraps;
            doublerPhase += 2.7017698f / q.fs;
            if (doublerPhase >= twoPi)
                doublerPhase -= twoPi, ++doublerWraps;
        }
    }
    EXPECT_GT(chorusWraps, 2);
    EXPECT_GT(doublerWraps, 0);
}

// A centred source's plate is as loud on the left as on the right at every
// decay, through the whole chain with only the plate on: a mono impulse over
// the whole reverb and in its tail after 50 ms, and a mono speech-like phrase
// (syllables of breath noise over a voice gliding between 110 and 190 Hz) over
// its whole reverb. (The short tail after one phrase's last syllable follows
// that syllable's few harmonics and lands a dB or two to either side.)
TEST(StereoEffects, CentredSourcePlateIsBalanced) {
    const double fs = 48000.0;
    const size_t second = size_t(fs), spoken = 11 * second / 6;  // eleven syllables, then the tail
    test::Buffer impulse(3 * second), phrase(3 * second);
    impulse.ch[0][0] = impulse.ch[1][0] = 1.0f;
    const test::Buffer breath = test::noise(0.15f, 3 * second, 7);
    double phase = 0.0;
    for (size_t n = 0; n < spoken; ++n) {
        const double t = double(n) / fs;
        phase += 2.0 * M_PI * (150.0 + 40.0 * std::sin(2.0 * M_PI * 0.7 * t)) / fs;
        double voice = 0.0;
        for (int h = 1; h <= 10; ++h)
            voice += std::sin(h * phase) / h;
        const double syllable = std::max(0.0, std::sin(2.0 * M_PI * 3.0 * t));
        phrase.ch[0][n] = phrase.ch[1][n] = float(syllable * (0.05 * voice + breath.ch[0][n]));
    }
    struct Source {
        const char* name;
        const test::Buffer& in;
        bool tail;  // the tail after 50 ms is checked too
    };
    const size_t tail = size_t(0.05 * fs);
    for (const Source& src : {Source{"impulse", impulse, true}, Source{"phrase", phrase, false}})
        for (float decay : {0.0f, 58.0f, 100.0f}) {
            Engine e(fs);
            test::bypassAll(e);
            test::set(e, {{kPlateOn, 1}, {kPlateMix, 100}, {kPlateDecay, decay}});
            e.activate();
            test::Buffer wet = test::render(e, src.in);
            for (int c = 0; c < 2; ++c)
                for (size_t n = 0; n < wet.frames(); ++n)
                    wet.ch[c][n] -= src.in.ch[c][n];
            const size_t end = wet.frames();
            const double whole = 10.0 * std::log10(energy(wet.ch[0], 0, end) / energy(wet.ch[1], 0, end));
            EXPECT_LE(std::fabs(whole), 0.5) << src.name << " decay " << decay << ": " << whole << " dB";
            if (src.tail) {
                const double after = 10.0 * std::log10(energy(wet.ch[0], tail, end) / energy(wet.ch[1], tail, end));
                EXPECT_LE(std::fabs(after), 0.5) << src.name << " decay " << decay << " tail: " << after << " dB";
            }
        }
}
