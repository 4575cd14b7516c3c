#include "PresetFile.hpp"

#include "Parameters.hpp"
#include "TemporaryFile.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>


namespace tuvo {

namespace fs = std::filesystem;

namespace {

constexpr char kHeaderWritten[] = "TUVO PRESET 2";
constexpr const char* kHeadersV1[] = {"TUVO PRESET 1", "HALCYNE PRESET 1"};
constexpr const char* kHeadersV2[] = {"TUVO PRESET 2", "HALCYNE PRESET 2"};

// Keys a file of each version must carry: every preset parameter below this
// index. The rest may be absent and then take their defaults.
constexpr uint32_t kRequiredEndV1 = kRiderAmount;  // 0..89
constexpr uint32_t kRequiredEndV2 = kCompModel;    // 0..119

testhooks::WriteFaultHook gWriteFaultHook = nullptr;

bool injectedFault(testhooks::WriteStage stage, const fs::path& temporary) {
    return gWriteFaultHook != nullptr && gWriteFaultHook(stage, temporary);
}

// ---------------------------------------------------------------- writing

// "%.9g" of the value widened to double, in the classic number format
// whatever the process locale: '.' decimal point, no grouping, exponent with
// sign and at least two digits. Nine significant digits identify every float.
void appendValue(std::string& out, float value) {
    char buf[32];
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::general, 9);
    out.append(buf, r.ptr);
}

// Absent means the status query itself reported "not found". A dangling
// symbolic link counts as present, so the rename can never replace a link.
bool pathIsAbsent(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    return st.type() == fs::file_type::not_found;
}

// ---------------------------------------------------------------- reading

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Span {
    const char* begin;
    const char* end;
    size_t size() const { return static_cast<size_t>(end - begin); }
    bool equals(const char* text) const {
        const size_t n = std::strlen(text);
        return size() == n && std::memcmp(begin, text, n) == 0;
    }
};

// Splits the text at LF; a CR directly before the LF belongs to the line end.
// A last line without LF still counts as a line.
class LineReader {
public:
    LineReader(const char* data, size_t size) : pos_(data), end_(data + size) {}

    bool next(Span& line) {
        if (pos_ == end_)
            return false;
        const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
        const char* stop = nl != nullptr ? static_cast<const char*>(nl) : end_;
        line = {pos_, stop};
        if (nl != nullptr && line.end != line.begin && line.end[-1] == '\r')
            --line.end;
        pos_ = nl != nullptr ? stop + 1 : end_;
        return true;
    }

private:
    const char* pos_;
    const char* end_;
};

// Next whitespace-delimited token at or after `p`; empty at the line's end.
Span nextToken(const char*& p, const char* end) {
    while (p != end && isSpace(*p))
        ++p;
    const char* start = p;
    while (p != end && !isSpace(*p))
        ++p;
    return {start, p};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: optional sign, digits with an optional point and
// fraction (at least one digit in all), optional exponent e/E with optional
// sign and digits. The whole token must be the number. Words such as inf and
// nan do not match; a value beyond the float range is rejected, one too small
// for it reads as zero.
bool parseValue(const Span& token, float& value) {
    const char* p = token.begin;
    const char* const end = token.end;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* const number = negative ? p - 1 : p;  // from_chars takes '-' but not '+'
    // Decimal exponent of the leading significant digit, found while scanning,
    // tells an overflow from an underflow.
    long lead = 0;
    bool significant = false;
    size_t digits = 0;
    long intDigits = 0;
    while (p != end && isDigit(*p)) {
        if (!significant && *p != '0') {
            significant = true;
            lead = -intDigits;  // completed below
        }
        ++intDigits;
        ++digits;
        ++p;
    }
    if (significant)
        lead += intDigits - 1;
    if (p != end && *p == '.') {
        ++p;
        long position = 0;
        while (p != end && isDigit(*p)) {
            ++position;
            if (!significant && *p != '0') {
                significant = true;
                lead = -position;
            }
            ++digits;
            ++p;
        }
    }
    if (digits == 0)
        return false;
    long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool expNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            expNegative = *p == '-';
            ++p;
        }
        if (p == end || !isDigit(*p))
            return false;
        while (p != end && isDigit(*p)) {
            if (exponent < 100000)  // saturate: far beyond any float exponent
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (p != end)
        return false;

    float parsed = 0.0f;
    const std::from_chars_result r = std::from_chars(number, end, parsed, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (!significant || lead + exponent >= 0)
            return false;  // beyond the float range
        parsed = negative ? -0.0f : 0.0f;
    } else if (r.ec != std::errc() || r.ptr != end) {
        return false;
    }
    if (!std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Index of the preset parameter whose symbol is exactly this token, or -1.
// Outputs and analyze_vocal are not preset keys.
int32_t findPresetKey(const Span& key) {
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (isPresetParameter(i) && key.equals(parameterInfo(i).symbol))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// 1 or 2 for an accepted header line, 0 otherwise.
int headerVersion(const Span& line) {
    for (const char* h : kHeadersV1)
        if (line.equals(h))
            return 1;
    for (const char* h : kHeadersV2)
        if (line.equals(h))
            return 2;
    return 0;
}

constexpr char kTooLarge[] = "the file is larger than the 16384 bytes a preset may take";

// Collects the reader's findings when a caller asked for them; without one
// it builds no text.
class Diagnosis {
public:
    explicit Diagnosis(PresetDiagnosis* out) : out_(out) {}

    bool fail(uint32_t line, const std::string& message) {
        if (out_ != nullptr)
            out_->error = at(line) + message;
        return false;
    }
    void warn(uint32_t line, const std::string& message) {
        if (out_ != nullptr)
            out_->warnings.push_back(at(line) + message);
    }
    // A token as the file has it, in quotes, cut short when long.
    std::string quoted(const Span& token) const {
        if (out_ == nullptr)
            return {};
        constexpr size_t kShown = 40;
        return "'" + std::string(token.begin, std::min(token.size(), kShown)) + (token.size() > kShown ? "...'" : "'");
    }

private:
    static std::string at(uint32_t line) { return line == 0 ? std::string() : "line " + std::to_string(line) + ": "; }
    PresetDiagnosis* out_;
};

}  // namespace

bool writePresetFile(const fs::path& path, const float* vector) {
    std::string text;
    text.reserve(4096);
    text += kHeaderWritten;
    text += '\n';
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (!isPresetParameter(i))
            continue;
        if (!std::isfinite(vector[i]))
            return false;  // the reader rejects such a value: refuse rather than write a dead file
        text += parameterInfo(i).symbol;
        text += ' ';
        appendValue(text, vector[i]);
        text += '\n';
    }

    TemporaryFile file;
    file.name(path, fs::path(".writing").native());
    const fs::path temporary = file.temporary();
    // Never replace an existing preset; a leftover temporary blocks the name too.
    if (!pathIsAbsent(path) || !pathIsAbsent(temporary) || !file.create())
        return false;
    const bool written = !injectedFault(testhooks::WriteStage::TemporaryCreated, temporary) &&
                         file.write(text.data(), text.size()) &&
                         !injectedFault(testhooks::WriteStage::ContentWritten, temporary);
    // The rename replaces whatever appeared at the target since the check.
    return written && file.finish() && !injectedFault(testhooks::WriteStage::BeforeRename, temporary) &&
           file.replaceTarget();
}

bool readPresetFile(const fs::path& path, float* vector) { return readPresetFile(path, vector, nullptr); }

bool readPresetText(const char* data, size_t size, float* vector) {
    return readPresetText(data, size, vector, nullptr);
}

bool readPresetFile(const fs::path& path, float* vector, PresetDiagnosis* diagnosis) {
    Diagnosis d(diagnosis);
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::is_regular_file(st))
        return d.fail(0, ec ? "cannot read the file: " + ec.message() : std::string("not a regular file"));
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kPresetFileMaxBytes)
        return d.fail(0, ec ? "cannot read the file: " + ec.message() : kTooLarge);

    std::ifstream in(path, std::ios::binary);
    if (!in)
        return d.fail(0, "cannot open the file");
    // One byte of room beyond the limit catches a file that grew since the
    // size query.
    std::string data(kPresetFileMaxBytes + 1, '\0');
    in.read(&data[0], static_cast<std::streamsize>(data.size()));
    if (in.bad())
        return d.fail(0, "cannot read the file");
    return readPresetText(data.data(), static_cast<size_t>(in.gcount()), vector, diagnosis);
}

bool readPresetText(const char* data, size_t size, float* vector, PresetDiagnosis* diagnosis) {
    Diagnosis d(diagnosis);
    if (size > kPresetFileMaxBytes)
        return d.fail(0, kTooLarge);
    LineReader lines(data, size);
    Span line{};
    if (!lines.next(line))
        return d.fail(1, "the file is empty; a preset starts with the line \"" + std::string(kHeaderWritten) + "\"");
    const int version = headerVersion(line);
    if (version == 0)
        return d.fail(1, d.quoted(line) + " is not a preset header; expected \"" + std::string(kHeaderWritten) + "\"");

    float work[kParameterCount] = {};
    uint32_t seenOn[kParameterCount] = {};  // line of each key, 0 while unseen
    const uint32_t requiredEnd = version == 1 ? kRequiredEndV1 : kRequiredEndV2;
    for (uint32_t i = requiredEnd; i < kParameterCount; ++i)
        if (isPresetParameter(i))
            work[i] = parameterInfo(i).def;

    uint32_t number = 1;
    while (lines.next(line)) {
        ++number;
        if (line.size() == 0)
            continue;  // blank lines are allowed; a line of spaces is not
        const char* p = line.begin;
        const Span key = nextToken(p, line.end);
        const Span text = nextToken(p, line.end);
        float value = 0.0f;
        if (key.size() == 0)
            return d.fail(number, "a line of spaces; expected a key and a value");
        if (text.size() == 0)
            return d.fail(number, d.quoted(key) + " has no value");
        if (!parseValue(text, value))
            return d.fail(number, "the value of " + d.quoted(key) + ", " + d.quoted(text) + ", is not a number");
        if (nextToken(p, line.end).size() != 0)
            return d.fail(number, "text after the value of " + d.quoted(key));
        const int32_t index = findPresetKey(key);
        if (index < 0) {  // unknown keys (outputs included) are ignored
            d.warn(number, "unknown key " + d.quoted(key) + " ignored");
            continue;
        }
        if (seenOn[index] != 0)  // a repeated key is ambiguous, even with the same value
            return d.fail(number,
                          d.quoted(key) + " is given twice (first on line " + std::to_string(seenOn[index]) + ")");
        seenOn[index] = number;
        work[index] = value;
    }

    for (uint32_t i = 0; i < requiredEnd; ++i)
        if (isPresetParameter(i) && seenOn[i] == 0)
            return d.fail(0, std::string("the key '") + parameterInfo(i).symbol + "' is missing (a version " +
                                 std::to_string(version) + " file holds every key up to '" +
                                 parameterInfo(requiredEnd - 1).symbol + "')");
    std::memcpy(vector, work, sizeof work);
    return true;
}

fs::path presetPathFromUtf8(const std::string& utf8) { return fs::u8path(utf8); }

std::string presetPathToUtf8(const fs::path& path) { return path.u8string(); }

namespace testhooks {
void setPresetWriteFaultHook(WriteFaultHook hook) { gWriteFaultHook = hook; }
}  // namespace testhooks

}  // namespace tuvo
