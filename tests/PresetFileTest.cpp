/*
 * Drives the preset writer and reader through real files in a scratch folder and checks exact
 * bytes, values bit for bit, and what remains on disk after a refused or failed save. Small
 * builders assemble preset texts from the parameter table, so a case states just the key it drops
 * or replaces. Reads start from a vector filled with a sentinel, which shows whether the reader
 * touched a slot. The fault hook and the global locale outlive a single test, so tests that change
 * them rely on them being put back afterwards.
 */
#include "Parameters.hpp"
#include "PresetFile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tuvo;
namespace fs = std::filesystem;

namespace {

using Vector = std::array<float, kParameterCount>;

// Fill value for vectors about to be read into. A rejected read must leave it in place, while an
// accepted one must replace it even in slots that presets do not store, which read as 0.
constexpr float kSentinel = 12345.0f;

// Slots that are not preset parameters hold 0, the value the reader gives them too.
Vector defaultsVector() {
    Vector v{};
    for (uint32_t i = 0; i < kParameterCount; ++i)
        v[i] = isPresetParameter(i) ? parameterInfo(i).def : 0.0f;
    return v;
}

// Binary mode keeps carriage returns visible to the layout test. A file that cannot be opened
// yields an empty string, so a missing file shows up as a content mismatch.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode writes line ends exactly as given, which the CR LF and size-limit cases need. The
// content is flushed when `out` closes on return.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Looks at the entry itself without following links, so a dangling link counts as present. An
// error other than "not found" counts as present as well, and the error_code overload keeps it
// from throwing.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// "<symbol> <default>\n" for every key a file of this version must carry,
// leaving out `without`.
std::string requiredLines(int version, const std::string& without = "") {
    // Required keys are the preset parameters below this index, so the check depends on parameter
    // order: version 1 stops before kRiderAmount, version 2 before kCompModel. Parameters from
    // there on may be missing and then take their defaults.
    const uint32_t end = version == 1 ? kRiderAmount : kCompModel;
    std::string s;
    for (uint32_t i = 0; i < end; ++i) {
        const ParameterInfo& p = parameterInfo(i);
        if (!isPresetParameter(i) || without == p.symbol)
            continue;
        // A new stream takes the global locale, and the comma-locale test builds its text while
        // that locale is active, so the classic one is set explicitly. Nine digits are enough to
        // recover the same float: 0.72f becomes 0.720000029.
        std::ostringstream line;
        line.imbue(std::locale::classic());
        line.precision(9);
        line << p.symbol << ' ' << p.def << '\n';
        s += line.str();
    }
    return s;
}

// Header and version are separate arguments so that a legacy or wrong header can be paired with
// either key set. `extra` is appended untouched and may therefore lack a final line feed.
std::string file(const char* header, int version, const std::string& without = "", const std::string& extra = "") {
    return std::string(header) + "\n" + requiredLines(version, without) + extra;
}

// To change a value, drop the key and add it again: v2("mix", "mix 42\n"). Passing the new line
// without dropping the old one would repeat the key, which the reader rejects.
std::string v2(const std::string& without, const std::string& extra) {
    return file("TUVO PRESET 2", 2, without, extra);
}

std::string withCrLf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// `size` must not be below the current length, since resize would then cut off keys instead of
// padding.
std::string paddedTo(std::string s, size_t size) {
    s.resize(size, '\n');  // blank lines are ignored
    return s;
}

// Gives each test its own folder, with a random suffix so that parallel or repeated runs do not
// meet each other's files. The writer refuses names already taken, so leftovers would change
// results.
class PresetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("tuvo-presetfile-" + name + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The hook is global to the process. Clearing it here also covers a test that returned
        // early from a failed ASSERT, so the next test's saves do not inherit its faults.
        testhooks::setPresetWriteFaultHook(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path target() const { return dir_ / "My Vocal.tuvopreset"; }
    // Must match the name the writer uses for its temporary, since tests plant blockers here and
    // check that nothing stays behind.
    fs::path temporary() const { return dir_ / "My Vocal.tuvopreset.writing"; }

    // The value line the writer produces for `value` stored under `mix`.
    std::string writtenLine(float value) {
        // A fresh file name per call is needed because the writer does not replace existing files.
        // Searching for "\nmix " anchors the key at a line start, so the end of "delay_mix" cannot
        // match. The result excludes the line feed, as in "mix 12.5"; it is empty when the key is
        // not found.
        Vector v = defaultsVector();
        v[kMix] = value;
        const fs::path p = dir_ / ("line" + std::to_string(counter_++));
        EXPECT_TRUE(writePresetFile(p, v.data()));
        const std::string text = slurp(p);
        const size_t at = text.find("\nmix ");
        return at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    }

    fs::path dir_;
    int counter_ = 0;
};

// `p` must not exist yet. Values are compared as bytes because == would treat -0 and 0 as equal
// and hide a lost sign.
void expectRoundTrip(const fs::path& p, const Vector& written) {
    ASSERT_TRUE(writePresetFile(p, written.data()));
    Vector read;
    read.fill(kSentinel);
    ASSERT_TRUE(readPresetFile(p, read.data()));
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        // Slots outside the preset read back as 0 whatever was passed to the writer.
        const float expected = isPresetParameter(i) ? written[i] : 0.0f;
        EXPECT_EQ(std::memcmp(&read[i], &expected, sizeof(float)), 0)
            << parameterInfo(i).symbol << ": wrote " << written[i] << ", read " << read[i];
    }
}

}  // namespace

TEST_F(PresetFileTest, DefaultsFileLayout) {
    const Vector v = defaultsVector();
    ASSERT_TRUE(writePresetFile(target(), v.data()));
    const std::string text = slurp(target());
    // Size and line count pin the whole layout: 151 lines are the header plus 150 values. Adding a
    // parameter, or changing a default to one of another printed length, changes these numbers.
    EXPECT_EQ(text.size(), 2296u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("TUVO PRESET 2\ninput 0\ncleanup 75\nbody -1\n", 0), 0u);
    EXPECT_NE(text.find("\noutput -1\nlow_mid_freq 330\n"), std::string::npos);
    EXPECT_NE(text.find("\nlimiter 0\nenhance_amount 0\nenhance_voice 0\ngate_threshold -52\n"), std::string::npos);
    EXPECT_NE(text.find("\nplate_on 0\ncomp_model 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nopto_on 0\nstack_1_type 0\nstack_1_enabled 1\n"), std::string::npos);
    EXPECT_NE(text.find("\nstack_3_satmode 0\nbody_dyn_threshold -30\n"), std::string::npos);
    // 17 is the length of the expected last line, including the line feeds on both sides.
    EXPECT_EQ(text.substr(text.size() - 17), "\nair_dyn_range 0\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 151);
    EXPECT_EQ(text.find("left_peak"), std::string::npos);
    EXPECT_EQ(text.find("analyze_vocal"), std::string::npos);
    EXPECT_FALSE(present(temporary()));
}

TEST_F(PresetFileTest, ValuesUseNineSignificantDigits) {
    // The text shows the stored float, not the literal: 123456789.0f is held as 123456792.
    // Notation follows the exponent after rounding to nine digits. 1e-4f is stored just below
    // 0.0001, so it prints as 9.99999975e-05, while 0.001f stays in plain form; 1e9f has ten
    // integer digits and switches to 1e+09.
    const std::pair<float, const char*> cases[] = {
        {75, "75"},
        {-1, "-1"},
        {0.35f, "0.349999994"},
        {1.1f, "1.10000002"},
        {0.72f, "0.720000029"},
        {5900, "5900"},
        {1e-5f, "9.99999975e-06"},
        {-0.0f, "-0"},
        {1e-4f, "9.99999975e-05"},
        {0.001f, "0.00100000005"},
        {1e9f, "1e+09"},
        {123456789.0f, "123456792"},
        {1e-45f, "1.40129846e-45"},
        {FLT_MAX, "3.40282347e+38"},
        {100.08f, "100.080002"},
        {12.5f, "12.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writtenLine(c.first), std::string("mix ") + c.second);
}

TEST_F(PresetFileTest, RoundTripsEveryFloatBitForBit) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(20240611);
    for (int n = 0; n < 40; ++n) {
        Vector v{};
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            const ParameterInfo& p = parameterInfo(i);
            // Slots that presets do not store get random values too, which checks that they come
            // back as 0 and not as written.
            v[i] = std::uniform_real_distribution<float>(p.min, p.max)(rng);
        }
        expectRoundTrip(dir_ / ("random" + std::to_string(n)), v);
    }
    // The writer never clamps: extremes, subnormals and signed zero survive too.
    Vector extremes = defaultsVector();
    // These go into consecutive slots from kLowMidFreq on, far outside the usual ranges. 1e-45f is
    // subnormal and -1.17549435e-38f is the negative normal float nearest to zero.
    const float specials[] = {-0.0f, 1e-45f, -1.17549435e-38f, FLT_MAX, -FLT_MAX, 1e-30f, 4e9f};
    for (size_t k = 0; k < std::size(specials); ++k)
        extremes[kLowMidFreq + k] = specials[k];
    expectRoundTrip(dir_ / "extremes", extremes);
}

TEST_F(PresetFileTest, ReaderCases) {
    // `expect` names just the values worth checking in that case. It stays empty for rejected
    // texts, where the whole vector is compared with the sentinel instead.
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
        std::vector<std::pair<const char*, float>> expect;
    };
    const std::string minimal = v2("", "");
    // Kept as an array because of the embedded NUL: a string built from a plain pointer would end
    // after "mix". The case passes the size less one, which drops the terminator but keeps all
    // three lines.
    static const char kNearKeys[] = "mix\0 5\nMIX 5\nmixx 5\n";
    // Some neighbouring cases differ on purpose. A repeated known key is rejected even with the
    // same value, a repeated unknown one is ignored. Empty lines are fine, lines of spaces or tabs
    // are not. 1e-60 reads as 0, but 1e39 is an error; 250 for `compress` is kept because range is
    // not the reader's concern.
    const std::vector<Case> cases = {
        {"minimal version 2: module keys required, the rest defaulted",
         minimal,
         true,
         {{"plate_on", 0},
          {"comp_model", 0},
          {"opto_gain", 2},
          {"sat_drive", 12},
          {"stack_1_type", 0},
          {"stack_2_enabled", 1},
          {"stack_3_drive", 9},
          {"stack_3_gain", 0},
          {"stack_1_q", 1},
          {"air_dyn_threshold", -30},
          {"air_dyn_range", 0}}},
        {"legacy name, version 2", file("HALCYNE PRESET 2", 2), true, {}},
        {"legacy name keeps version 2 rules", file("HALCYNE PRESET 2", 2, "plate_on"), false, {}},
        {"version 2 lacking plate_on", v2("plate_on", ""), false, {}},
        {"version 2 lacking input", v2("input", ""), false, {}},
        {"version 1: newer modules at their defaults",
         file("TUVO PRESET 1", 1),
         true,
         {{"plate_on", 0},
          {"gate_on", 1},
          {"delay_on", 1},
          {"rider_on", 0},
          {"chorus_on", 0},
          {"input_on", 1},
          {"output_on", 1},
          {"rider_amount", 58},
          {"chorus_rate", 0.72f},
          {"stack_2_type", 0}}},
        {"legacy name, version 1", file("HALCYNE PRESET 1", 1), true, {{"width_on", 0}}},
        {"version 1 lacking delay_mix", file("TUVO PRESET 1", 1, "delay_mix"), false, {}},
        {"version 1 carrying newer keys",
         file("TUVO PRESET 1", 1, "", "plate_on 1\nstack_1_type 3\n"),
         true,
         {{"plate_on", 1}, {"stack_1_type", 3}}},
        {"header with trailing space", "TUVO PRESET 2 \n" + requiredLines(2), false, {}},
        {"header with leading space", " TUVO PRESET 2\n" + requiredLines(2), false, {}},
        {"header in lower case", "tuvo preset 2\n" + requiredLines(2), false, {}},
        {"unknown version", "TUVO PRESET 3\n" + requiredLines(2), false, {}},
        {"blank first line", "\n" + minimal, false, {}},
        {"empty file", "", false, {}},
        {"header alone", "TUVO PRESET 2\n", false, {}},
        {"CR LF line ends", withCrLf(v2("mix", "mix 42\n")), true, {{"mix", 42}}},
        {"no line feed after the last line", v2("mix", "mix 42"), true, {{"mix", 42}}},
        {"tab between key and value", v2("mix", "mix\t42\n"), true, {{"mix", 42}}},
        {"several spaces around", v2("mix", "   mix    42   \n"), true, {{"mix", 42}}},
        {"exponent", v2("mix", "mix 1e2\n"), true, {{"mix", 100}}},
        {"sign and bare point", v2("mix", "mix +.5\n"), true, {{"mix", 0.5f}}},
        {"trailing point", v2("mix", "mix 5.\n"), true, {{"mix", 5}}},
        {"too small for a float reads as zero", v2("mix", "mix 1e-60\n"), true, {{"mix", 0}}},
        {"out of range kept for the editor to clamp", v2("compress", "compress 250\n"), true, {{"compress", 250}}},
        {"percent sign after the value", v2("mix", "mix 100%\n"), false, {}},
        {"extra token after the value", v2("mix", "mix 100 %\n"), false, {}},
        {"two values", v2("mix", "mix 100 100\n"), false, {}},
        {"inf", v2("mix", "mix inf\n"), false, {}},
        {"negative infinity", v2("mix", "mix -infinity\n"), false, {}},
        {"nan", v2("mix", "mix nan\n"), false, {}},
        {"beyond the float range", v2("mix", "mix 1e39\n"), false, {}},
        {"comma decimal", v2("mix", "mix 1,5\n"), false, {}},
        {"incomplete exponent", v2("mix", "mix 1e\n"), false, {}},
        {"sign alone", v2("mix", "mix -\n"), false, {}},
        {"point alone", v2("mix", "mix .\n"), false, {}},
        {"key alone", v2("mix", "mix\n"), false, {}},
        {"key and spaces", v2("mix", "mix   \n"), false, {}},
        {"line of spaces", v2("", "   \n"), false, {}},
        {"line of a tab", v2("", "\t\n"), false, {}},
        {"repeated key, same value", v2("mix", "mix 100\nmix 100\n"), false, {}},
        {"repeated unknown key", v2("", "no_such_key 1\nno_such_key 2\n"), true, {}},
        {"output and analysis keys ignored",
         v2("", "left_peak 3\nspectrum_7 -4\nanalyze_vocal 1\n"),
         true,
         {{"left_peak", 0}, {"spectrum_7", 0}, {"analyze_vocal", 0}}},
        {"key must match whole", v2("", std::string(kNearKeys, sizeof kNearKeys - 1)), true, {{"mix", 100}}},
        {"blank lines anywhere after the header",
         "TUVO PRESET 2\n\n\n" + requiredLines(2, "mix") + "\n\nmix 7\n\n",
         true,
         {{"mix", 7}}},
        {"exactly the size limit", paddedTo(minimal, kPresetFileMaxBytes), true, {}},
        {"one byte over the limit", paddedTo(minimal, kPresetFileMaxBytes + 1), false, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir_ / "case.tuvopreset";
        spit(p, c.text);
        Vector v;
        v.fill(kSentinel);
        // Stops at the first wrong verdict, since the checks below depend on which way the case
        // went.
        ASSERT_EQ(readPresetFile(p, v.data()), c.accepted);
        Vector fromText;
        fromText.fill(kSentinel);
        // The same bytes through the in-memory reader must give the same verdict and the same
        // vector, including an untouched one on rejection.
        EXPECT_EQ(readPresetText(c.text.data(), c.text.size(), fromText.data()), c.accepted);
        EXPECT_EQ(std::memcmp(v.data(), fromText.data(), sizeof v), 0);
        if (!c.accepted) {
            // A read is all or nothing. In many cases the bad line comes after the valid ones, so
            // a reader storing values as it parses would be caught here.
            for (float x : v)
                ASSERT_EQ(x, kSentinel) << "rejected read changed the vector";
            continue;
        }
        // Holds even when the text carries such keys: "left_peak 3" is skipped and the slot still
        // ends as 0.
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            if (!isPresetParameter(i)) {
                EXPECT_EQ(v[i], 0.0f) << parameterInfo(i).symbol;
            }
        }
        // The result of findParameter is used as an index unchecked, so symbols listed in `expect`
        // must exist.
        for (const auto& e : c.expect)
            EXPECT_EQ(v[static_cast<uint32_t>(findParameter(e.first))], e.second) << e.first;
    }
}

// Neither a missing path nor a folder may touch the output vector.
TEST_F(PresetFileTest, ReaderRejectsWhatIsNotAFile) {
    Vector v;
    v.fill(kSentinel);
    EXPECT_FALSE(readPresetFile(dir_ / "absent.tuvopreset", v.data()));
    EXPECT_FALSE(readPresetFile(dir_, v.data()));
    for (float x : v)
        EXPECT_EQ(x, kSentinel);
}

TEST_F(PresetFileTest, SaveNeverReplacesAnExistingFileOrLeftover) {
    enum Blocker { TargetFile, TargetFolder, LeftoverFile, LeftoverFolder };
    // Each round occupies one of the two names with a file or a folder. The save must fail, keep
    // the blocker as it was and leave the other name free: no temporary beside an existing target,
    // and no target when the temporary's name is taken.
    for (Blocker b : {TargetFile, TargetFolder, LeftoverFile, LeftoverFolder}) {
        SCOPED_TRACE(b);
        const bool atTarget = b == TargetFile || b == TargetFolder;
        const fs::path blocked = atTarget ? target() : temporary();
        const fs::path other = atTarget ? temporary() : target();
        if (b == TargetFile || b == LeftoverFile)
            spit(blocked, "old content\n");
        else
            fs::create_directory(blocked);

        const Vector v = defaultsVector();
        EXPECT_FALSE(writePresetFile(target(), v.data()));
        if (b == TargetFile || b == LeftoverFile) {
            EXPECT_EQ(slurp(blocked), "old content\n");
        } else
            EXPECT_TRUE(fs::is_directory(blocked));
        EXPECT_FALSE(present(other));
        // Frees the name for the next round, which would otherwise fail because of the old
        // blocker.
        fs::remove_all(blocked);
    }
}

#ifndef _WIN32
TEST_F(PresetFileTest, SaveDoesNotFollowALinkAtTheTemporaryName) {
    // A dangling link planted under the temporary's name must not make the
    // writer create (and then rename away) the file it points to.
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_symlink(elsewhere, temporary());
    const Vector v = defaultsVector();
    EXPECT_FALSE(writePresetFile(target(), v.data()));
    EXPECT_FALSE(present(elsewhere));
    EXPECT_FALSE(present(target()));
    EXPECT_TRUE(fs::is_symlink(temporary()));
}
#endif

TEST_F(PresetFileTest, FailedSaveLeavesNothingBehind) {
    const Vector v = defaultsVector();
    // Static so that the lambda below can read it without a capture.
    static testhooks::WriteStage failAt;
    for (testhooks::WriteStage stage : {testhooks::WriteStage::TemporaryCreated, testhooks::WriteStage::ContentWritten,
                                        testhooks::WriteStage::BeforeRename}) {
        SCOPED_TRACE(static_cast<int>(stage));
        failAt = stage;
        // Returning true makes the save fail at that stage. The fault is raised only if the
        // temporary exists at that moment, so the later absence checks concern a file that really
        // was created.
        testhooks::setPresetWriteFaultHook(
            [](testhooks::WriteStage s, const fs::path& temp) { return s == failAt && present(temp); });
        EXPECT_FALSE(writePresetFile(target(), v.data()));
        EXPECT_FALSE(present(target()));
        EXPECT_FALSE(present(temporary()));
    }
    EXPECT_TRUE(fs::is_empty(dir_));

    // Nothing is created in a folder that does not exist, nor for a value the
    // reader could not take back.
    testhooks::setPresetWriteFaultHook(nullptr);
    // With the hook cleared, these failures come from the writer itself.
    EXPECT_FALSE(writePresetFile(dir_ / "missing" / "x.tuvopreset", v.data()));
    Vector nan = v;
    nan[kMix] = NAN;
    EXPECT_FALSE(writePresetFile(target(), nan.data()));
    nan[kMix] = INFINITY;
    EXPECT_FALSE(writePresetFile(target(), nan.data()));
    EXPECT_TRUE(fs::is_empty(dir_));
    // Outputs are not written, whatever they hold.
    Vector meters = v;
    // The finite-value check covers only what is written, so a NaN meter reading must not block a
    // save.
    meters[kLeftPeak] = NAN;
    EXPECT_TRUE(writePresetFile(target(), meters.data()));
}

TEST_F(PresetFileTest, RenameMeetsWhatAppearedMeanwhile) {
    const Vector v = defaultsVector();
    // A folder appearing under the name makes the rename fail: false, the
    // temporary is gone and the folder untouched.
    testhooks::setPresetWriteFaultHook([](testhooks::WriteStage s, const fs::path& temp) {
        // At this stage the writer has already found the target name free, so what is created here
        // arrives too late for that check and meets the rename itself.
        if (s == testhooks::WriteStage::BeforeRename) {
            fs::path t = temp;
            t.replace_extension();  // strip ".writing"
            fs::create_directory(t);
            spit(t / "inside", "kept");
        }
        // No fault is injected; the save continues and runs into the folder on its own.
        return false;
    });
    EXPECT_FALSE(writePresetFile(target(), v.data()));
    EXPECT_FALSE(present(temporary()));
    EXPECT_EQ(slurp(target() / "inside"), "kept");
    // Needed before the second half, where the folder would make the save fail from the start.
    fs::remove_all(target());

    // A file appearing under the name is replaced by the complete preset.
    testhooks::setPresetWriteFaultHook([](testhooks::WriteStage s, const fs::path& temp) {
        // Unlike a file that was there before the save, which is refused, one appearing at this
        // point is overwritten.
        if (s == testhooks::WriteStage::BeforeRename) {
            fs::path t = temp;
            spit(t.replace_extension(), "raced in\n");
        }
        return false;
    });
    EXPECT_TRUE(writePresetFile(target(), v.data()));
    // 2296 bytes is the full size of a defaults file, so none of the raced-in text is left and
    // nothing is cut short.
    EXPECT_EQ(slurp(target()).size(), 2296u);
    EXPECT_FALSE(present(temporary()));
}

#ifndef _WIN32
// glibc keeps the LOCPATH search list of a locale loaded from a generated
// folder for the life of the process; tell the leak checker of sanitizer
// builds that this block is not ours. Unused in plain builds.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

// Switches the C and C++ global locales to one with a comma decimal point,
// generating one under `scratch` when the system has none installed.
bool useCommaDecimalLocale(const fs::path& scratch) {
    // On success the locale stays installed for both C and C++. Each failing path puts the classic
    // one back, so the next name starts from a known state. The C call comes first because it
    // reports an unknown name by returning null, where std::locale throws.
    auto tryLocale = [](const char* name) {
        if (std::setlocale(LC_ALL, name) == nullptr)
            return false;
        try {
            std::locale::global(std::locale(name));
        } catch (const std::exception&) {
            std::setlocale(LC_ALL, "C");
            return false;
        }
        // A locale can load and still use a point, so the separator itself is checked.
        if (std::strcmp(std::localeconv()->decimal_point, ",") == 0)
            return true;
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        return false;
    };
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (tryLocale(name))
            return true;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (scratch / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    // glibc looks in LOCPATH for the generated locale. The variable is needed only while loading
    // and is removed right after, so later lookups use the system folders again.
    setenv("LOCPATH", scratch.c_str(), 1);
    const bool ok = tryLocale("de_DE.UTF-8");
    unsetenv("LOCPATH");
    return ok;
}

}  // namespace

TEST_F(PresetFileTest, CommaDecimalLocaleChangesNothing) {
    if (!useCommaDecimalLocale(dir_))
        GTEST_SKIP() << "no comma-decimal locale available";
    Vector v = defaultsVector();
    v[kMix] = 12.5f;
    v[kLowMidFreq] = 1234.5f;  // would be grouped as 1.234,5 by a careless writer
    // Runs with the comma locale active, as do the calls below up to the reset. Results are only
    // collected here and checked later.
    const std::string line = writtenLine(0.35f);
    const fs::path p = dir_ / "comma.tuvopreset";
    const bool written = writePresetFile(p, v.data());
    Vector read;
    read.fill(kSentinel);
    const bool readBack = readPresetFile(p, read.data());
    const std::string comma = v2("mix", "mix 1,5\n");
    // Reuses `read` on purpose: the rejected text must leave it alone, and the checks on kMix and
    // kLowMidFreq below still expect the values from the file.
    const bool commaAccepted = readPresetText(comma.data(), comma.size(), read.data());
    // The reset comes before the first assertion, because a failing ASSERT returns at once and
    // would leave the comma locale to later tests.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(line, "mix 0.349999994");
    ASSERT_TRUE(written);
    const std::string text = slurp(p);
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_NE(text.find("\nlow_mid_freq 1234.5\n"), std::string::npos);
    EXPECT_TRUE(readBack);
    EXPECT_EQ(read[kMix], 12.5f);
    EXPECT_EQ(read[kLowMidFreq], 1234.5f);
    EXPECT_FALSE(commaAccepted);
}
#endif

// Works on paths alone and creates no files. The name mixes two-byte and three-byte UTF-8
// sequences with spaces, which must come back byte for byte.
TEST(PresetPaths, Utf8NamesSurviveTheRoundTrip) {
    const std::string name = "Stimme \xc3\xa9t\xc3\xa9 \xe2\x99\xaa.tuvopreset";
    const fs::path p = presetPathFromUtf8(name);
    EXPECT_EQ(presetPathToUtf8(p.filename()), name);
    EXPECT_EQ(presetPathToUtf8(presetPathFromUtf8("a/b.tuvopreset").filename()), "b.tuvopreset");
}
