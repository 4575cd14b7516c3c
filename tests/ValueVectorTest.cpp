/*
 * Checks how a full array of parameter values becomes a list of index and value edits. The tests
 * pin which indices appear and in what order, how a single entry is converted, and what a built
 * factory chain yields when run through the whole path. The source is passed along with the values
 * because the same entry can convert differently for a factory chain and for a preset file.
 */
#include "FactoryPresets.hpp"
#include "Parameters.hpp"
#include "ValueVector.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace tuvo;

namespace {

constexpr VectorSource kFactory = VectorSource::FactoryPreset;
constexpr VectorSource kFile = VectorSource::PresetFile;

}  // namespace

TEST(ValueVector, OneEditPerPresetParameterInAscendingOrder) {
    std::array<float, kParameterCount> v{};
    std::array<ParameterEdit, kPresetParameterCount> edits{};
    ASSERT_EQ(vectorEdits(v.data(), kFile, edits.data()), kPresetParameterCount);
    for (uint32_t k = 0; k < kPresetParameterCount; ++k) {
        const uint32_t i = edits[k].index;
        if (k > 0) {
            // Strictly less, so a repeated index fails as well as a swapped pair.
            EXPECT_LT(edits[k - 1].index, i);
        }
        // Never a meter, a suggestion, the spectrum or the analysis request.
        EXPECT_FALSE(i >= 10 && i <= 23) << i;
        EXPECT_FALSE(i >= 39 && i <= 80) << i;
        EXPECT_NE(i, 138u);
    }
    EXPECT_EQ(edits.front().index, 0u);
    EXPECT_EQ(edits.back().index, 206u);
}

TEST(ValueVector, ValuesTakeTheStoredForm) {
    struct Case {
        uint32_t index;
        float entry;
        VectorSource source;
        float sent;
    };
    // The first four rows are switches cut at 0.5: 0.5 gives 1 and 0.49 gives 0, while 7 and -3
    // far outside still end as 1 and 0. Halves round up, so a ratio of 2.5 becomes 3 and a slot
    // type of 1.5 becomes 2.
    const Case cases[] = {
        {kInputOn, 0.5f, kFactory, 1},
        {kInputOn, 0.49f, kFile, 0},
        {kPlateOn, 7, kFile, 1},
        {kGateOn, -3, kFactory, 0},
        // enhance_voice: factory chains truncate, files clamp and round.
        {kEnhanceVoice, 2.7f, kFactory, 2},
        {kEnhanceVoice, 2.7f, kFile, 3},
        {kEnhanceVoice, 1.5f, kFile, 2},
        {kEnhanceVoice, 7, kFile, 3},
        {kEnhanceVoice, -1, kFile, 0},
        // Everything else is clamped, integer kinds rounded (not thresholded).
        {kCompress, 250, kFile, 100},
        {kLowMidQ, 0.1f, kFile, 0.35f},
        {kCleanup, 80.3f, kFile, 80.3f},
        {kEnhanceAmount, -5, kFile, 0},
        {kFetRatio, 2.5f, kFile, 3},
        {kSatOn, 0.4f, kFile, 0},
        {kSatOn, 0.5f, kFile, 1},
        {stackIndex(0, kSlotType), 1.49f, kFile, 1},
        {stackIndex(0, kSlotType), 1.5f, kFactory, 2},
        {stackIndex(2, kSlotEnabled), 0.4f, kFile, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vectorEditValue(c.index, c.entry, c.source), c.sent)
            << parameterInfo(c.index).symbol << " " << c.entry;
    }
}

TEST(ValueVector, FactoryChainEmptiesTheStack) {
    // "Blue Spark" selects voice Lift with the enhancer amount left at 0, and
    // like every chain sends all sixty stack fields back to their defaults.
    std::array<float, kParameterCount> v{};
    ASSERT_TRUE(buildFactoryPreset(4, v.data()));
    std::array<ParameterEdit, kPresetParameterCount> edits{};
    vectorEdits(v.data(), kFactory, edits.data());
    for (const ParameterEdit& e : edits) {
        if (e.index == kEnhanceVoice) {
            EXPECT_EQ(e.value, 2.0f);
        }
        if (e.index == kEnhanceAmount) {
            EXPECT_EQ(e.value, 0.0f);
        }
        // The stack fields fill one unbroken run of indices, slots times fields long, so a range
        // test with an exclusive upper end finds them.
        if (e.index >= kStackFirst && e.index < kStackFirst + kStackSlots * kStackFields) {
            EXPECT_EQ(e.value, parameterInfo(e.index).def) << parameterInfo(e.index).symbol;
        }
    }
}
