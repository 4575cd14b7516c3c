// Realtime safety and robustness of the whole chain: no heap allocation inside
// run(), and a long automation storm with random rates and block sizes that
// stays finite, bounded and within the declared meter ranges.
#include "Configurations.hpp"
#include "Engine.hpp"
#include "Parameters.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <vector>

namespace {

// Heap allocations made while `gCounting` is set (the test thread only runs run() then).
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* countedAlloc(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace tuvo;

namespace {

struct Noise {
    std::vector<float> left, right;
    Noise(size_t frames, float amplitude, uint32_t seed) : left(frames), right(frames) {
        std::minstd_rand rng(seed);
        std::uniform_real_distribution<float> d(-amplitude, amplitude);
        for (size_t i = 0; i < frames; ++i) {
            left[i] = d(rng);
            right[i] = 0.7f * left[i] + 0.3f * d(rng);
        }
    }
};

long allocationsDuringRun(Engine& engine, const Noise& in, uint32_t block, size_t frames) {
    std::vector<float> outL(block), outR(block);
    gAllocations = 0;
    for (size_t pos = 0; pos + block <= frames; pos += block) {
        const float* src[2] = {in.left.data() + pos, in.right.data() + pos};
        float* dst[2] = {outL.data(), outR.data()};
        gCounting = true;
        engine.run(src, dst, block);
        gCounting = false;
    }
    return gAllocations.load();
}

}  // namespace

TEST(Realtime, RunNeverAllocates) {
    const Noise in(48000, 0.5f, 3);
    std::vector<std::pair<const char*, bench::Settings>> configs = {
        {"defaults", {}}, {"all off", bench::allOff()}, {"every module on", bench::everyModuleOn()}};
    for (const auto& m : bench::singleModules()) {
        bench::Settings s = bench::allOff();
        s.insert(s.end(), m.settings.begin(), m.settings.end());
        configs.emplace_back(m.name, s);
    }
    for (const auto& [name, settings] : configs) {
        Engine engine(44100.0);
        bench::apply(engine, settings);
        engine.setParameterValue(kAnalyzeVocal, 1.0f);  // the analysis runs too
        engine.activate();
        EXPECT_EQ(allocationsDuringRun(engine, in, 256, 48000), 0) << name;
        engine.prepare(96000.0);  // right after a sample-rate change
        EXPECT_EQ(allocationsDuringRun(engine, in, 333, 48000), 0) << name << " after a rate change";
    }
}

// Changes of configuration between blocks (stack effects, modes and ratios, whole
// factory chains) start fades that run stages twice from copies: still nothing
// is allocated while the fades run.
TEST(Realtime, RunNeverAllocatesWhileChangesFade) {
    const Noise in(512, 0.5f, 5);
    Engine engine(48000.0);
    bench::apply(engine, bench::everyModuleOn());
    engine.activate();
    std::vector<float> outL(128), outR(128);
    long allocations = 0;
    for (uint32_t step = 0; step < 48; ++step) {
        switch (step % 4) {
        case 0: engine.setParameterValue(stackIndex(step % kStackSlots, kSlotType), float(step % 5)); break;
        case 1:
            engine.setParameterValue(kSatMode, float(step % 3));
            engine.setParameterValue(kFetRatio, float(step % 5));
            engine.setParameterValue(kOptoMode, float(step % 2));
            break;
        case 2: test::applyFactoryPreset(engine, step % kFactoryPresetCount); break;
        default: break;
        }
        for (uint32_t pos = 0; pos < 512; pos += 128) {
            const float* src[2] = {in.left.data() + pos, in.right.data() + pos};
            float* dst[2] = {outL.data(), outR.data()};
            gAllocations = 0;
            gCounting = true;
            engine.run(src, dst, 128);
            gCounting = false;
            allocations += gAllocations.load();
        }
    }
    EXPECT_EQ(allocations, 0);
}

// Random values for every parameter (exact limits, out of range and non-finite
// included) set between blocks, random block sizes, and rate changes.
TEST(Realtime, AutomationStormStaysFiniteAndBounded) {
    const double rates[] = {8000, 22050, 44100, 48000, 96000, 192000, 384000};
    const uint32_t kMaxBlock = 8192;
    const Noise in(kMaxBlock, 1.0f, 11);
    std::vector<float> outL(kMaxBlock), outR(kMaxBlock);
    std::mt19937 rng(2024);
    std::uniform_int_distribution<uint32_t> pickParam(0, kParameterCount - 1);
    std::uniform_int_distribution<uint32_t> pickBlock(1, kMaxBlock);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};

    Engine engine(48000.0);
    engine.activate();
    long blocks = 0, changes = 0, rateChanges = 0;
    double framesAtRate = 0;
    // Loose bound: the gains in series (opto +24 dB, FET and stack outputs +18 dB,
    // makeup +18 dB, output +12 dB, ...) may stack on full-scale noise when the limiter is off.
    const float kBound = 1e7f;
    float worst = 0;
    for (int step = 0; step < 3000; ++step) {
        const int edits = static_cast<int>(unit(rng) * 8);
        for (int e = 0; e < edits; ++e) {
            const uint32_t i = pickParam(rng);
            const ParameterInfo& p = parameterInfo(i);
            const float r = unit(rng);
            float v = p.min + r * (p.max - p.min);
            if (r < 0.1f)
                v = p.min;
            else if (r < 0.2f)
                v = p.max;
            else if (r < 0.25f)
                v = p.max + 10.0f * (p.max - p.min + 1.0f);
            else if (r < 0.3f)
                v = p.min - 10.0f * (p.max - p.min + 1.0f);
            else if (r < 0.33f)
                v = specials[step % 5];
            engine.setParameterValue(i, v);
            ++changes;
        }
        if (framesAtRate > 2.0 * engine.sampleRate()) {
            engine.prepare(rates[static_cast<size_t>(unit(rng) * 6.999f)]);
            framesAtRate = 0;
            ++rateChanges;
        }
        // Mostly short blocks, sometimes long ones (two draws, in a fixed order).
        const uint32_t drawn = pickBlock(rng);
        const bool shortBlock = unit(rng) < 0.8f;
        const uint32_t n = drawn / (shortBlock ? 16 : 1) + 1;
        const uint32_t frames = std::min(n, kMaxBlock);
        const float* src[2] = {in.left.data(), in.right.data()};
        float* dst[2] = {outL.data(), outR.data()};
        gAllocations = 0;
        gCounting = true;
        engine.run(src, dst, frames);
        gCounting = false;
        ASSERT_EQ(gAllocations.load(), 0) << "allocation in run at block " << blocks;
        for (uint32_t k = 0; k < frames; ++k) {
            ASSERT_TRUE(std::isfinite(outL[k]) && std::isfinite(outR[k])) << "block " << blocks << " frame " << k;
            worst = std::max(worst, std::max(std::fabs(outL[k]), std::fabs(outR[k])));
        }
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            if (!isOutputParameter(i) || i == kCompressorReduction)
                continue;  // the compressor meter is an unclamped blend
            const float v = engine.getParameterValue(i);
            ASSERT_TRUE(v >= parameterInfo(i).min && v <= parameterInfo(i).max)
                << parameterInfo(i).symbol << " = " << v << " at block " << blocks;
        }
        ASSERT_TRUE(std::isfinite(engine.getParameterValue(kCompressorReduction)));
        framesAtRate += frames;
        ++blocks;
    }
    EXPECT_LT(worst, kBound);
    std::printf("automation storm: %ld blocks, %ld parameter changes, %ld rate changes survived; peak %.3g\n", blocks,
                changes, rateChanges, static_cast<double>(worst));
}
