#include "AudioFile.hpp"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tuvo {
namespace cli {
namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr uint32_t kChunkFrames = 16384;

bool supportedFormat(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    const int sub = format & SF_FORMAT_SUBMASK;
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_CAF:
        return sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 ||
               sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 ||
               sub == SF_FORMAT_ULAW || sub == SF_FORMAT_ALAW;
    case SF_FORMAT_OGG: return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS;
    case SF_FORMAT_MPEG:
        return sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
    default: return false;
    }
}

// Bytes a sample of an uncompressed subtype takes in the file.
int64_t sampleBytes(int sub) {
    switch (sub) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    default: return 4;
    }
}

// The largest codes of a subtype's scale, up and down, over the scale read
// as 1; 0 for float and lossy subtypes (full scale is 1).
struct Scale {
    double top, bottom, unit;
};
Scale integerScale(int sub) {
    switch (sub) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8: return {127, 128, 128};
    case SF_FORMAT_PCM_16: return {32767, 32768, 32768};
    case SF_FORMAT_PCM_24: return {8388607, 8388608, 8388608};
    case SF_FORMAT_PCM_32: return {2147483647.0, 2147483648.0, 2147483648.0};
    case SF_FORMAT_ULAW: return {32124, 32124, 32768};  // the companded scales' largest steps
    case SF_FORMAT_ALAW: return {32256, 32256, 32768};
    default: return {0, 0, 0};
    }
}

// The number after `key` in libsndfile's header log, or -1.
int64_t logNumber(const char* log, const char* key) {
    const char* at = std::strstr(log, key);
    return at == nullptr ? -1 : std::strtoll(at + std::strlen(key), nullptr, 10);
}

// Frames the header promises where libsndfile trims its count to the data
// present: the WAV family's data chunk, AIFF's COMM chunk.
int64_t promisedFrames(SNDFILE* file, const SF_INFO& info) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log) - 1);
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_AIFF) {
        const int64_t frames = logNumber(log, "Frames      : ");
        return frames > info.frames ? frames : info.frames;
    }
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64 || major == SF_FORMAT_RF64) {
        const int sub = info.format & SF_FORMAT_SUBMASK;
        const int64_t bytes = sampleBytes(sub);
        const int64_t data = logNumber(log, "data : ");
        // 0xFFFFFFFF: a streamed WAV, whose length was unknown when written.
        if (data > 0 && data != 0xFFFFFFFF && data / (bytes * info.channels) > info.frames)
            return data / (bytes * info.channels);
    }
    return info.frames;
}

// The library's reason, in our words, for a file it would not open.
std::string openFailure(const std::string& quoted, int code) {
    const std::string library = sf_error_number(code);
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return quoted + " is not an audio file tuvo reads (WAV, FLAC, AIFF, W64, RF64, CAF, Ogg, MP3)";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return quoted + " holds audio in an encoding tuvo does not read (" + library + ")";
    case SF_ERR_SYSTEM: return "cannot read " + quoted + " (" + library + ")";
    default: return quoted + " is damaged or incomplete: its header cannot be read (" + library + ")";
    }
}

}  // namespace

// FLAC from a pipe on standard input, for libsndfile, which reads FLAC only
// from what it can seek: it seeks back over what it sniffed (the first 64 KiB
// are kept here), never forward.
struct AudioReader::Pipe {
    static constexpr sf_count_t kHead = 65536;
    char head[kHead];
    sf_count_t position = 0;
    sf_count_t received = 0;  // bytes taken from the pipe

    static sf_count_t length(void*) { return sf_count_t{1} << 62; }  // unknown: as long as it goes
    static sf_count_t tell(void* user) { return static_cast<Pipe*>(user)->position; }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        auto* p = static_cast<Pipe*>(user);
        const sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? p->position + offset : -1;
        if (target != p->position && (target < 0 || target > p->received || p->received > kHead))
            return -1;
        p->position = target;
        return target;
    }
    static sf_count_t read(void* data, sf_count_t count, void* user) {
        auto* p = static_cast<Pipe*>(user);
        char* out = static_cast<char*>(data);
        sf_count_t done = 0;
        if (p->position < p->received) {  // again, from the kept head
            done = std::min(count, p->received - p->position);
            std::memcpy(out, p->head + p->position, static_cast<size_t>(done));
        }
        while (done < count) {
            const ssize_t n = ::read(STDIN_FILENO, out + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (p->received < kHead)
                std::memcpy(p->head + p->received, out + done,
                            static_cast<size_t>(std::min<sf_count_t>(n, kHead - p->received)));
            p->received += n;
            done += n;
        }
        p->position += done;
        return done;
    }
};

// Whether the pipe on standard input starts with FLAC's marker, looked at with
// tee(2), which copies from a pipe without consuming.
bool pipeHoldsFlac() {
    int copy[2];
    if (pipe(copy) != 0)
        return false;
    char magic[4] = {};
    ssize_t n = 0;
    for (int tries = 0; tries < 5000; ++tries) {  // until 4 bytes are there, the end, or 5 s
        n = tee(STDIN_FILENO, copy[1], sizeof(magic), 0);
        if (n > 0 && ::read(copy[0], magic, static_cast<size_t>(n)) != n)
            n = -1;
        if (n <= 0 || n == static_cast<ssize_t>(sizeof(magic)))
            break;
        usleep(1000);
    }
    close(copy[0]);
    close(copy[1]);
    return n == 4 && std::memcmp(magic, "fLaC", 4) == 0;
}

std::mutex& sndfileOpenLock() {
    static std::mutex lock;
    return lock;
}

AudioReader::AudioReader() = default;

AudioReader::~AudioReader() {
    if (file_ != nullptr)
        sf_close(file_);
}

bool AudioReader::open(const std::string& path, std::string& error) {
    path_ = path;
    const std::string quoted = path == "-" ? "standard input" : "input '" + path + "'";
    struct stat st {};
    if (path == "-") {
        if (isatty(STDIN_FILENO)) {
            error = "standard input is a terminal; pipe audio into it or name an INPUT file";
            return false;
        }
    } else if (stat(path.c_str(), &st) != 0) {
        error = "cannot open " + quoted + ": " + std::strerror(errno);
        return false;
    } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        error = quoted + " is not a file";
        return false;
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        error = quoted + " is empty";
        return false;
    }
    // A file that cannot be opened is named with the system's reason
    // ("Permission denied"), which libsndfile reports only as "System error.".
    if (path != "-" && S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open " + quoted + ": " + std::strerror(errno);
            return false;
        }
        ::close(fd);
    }
    SF_INFO info{};
    const std::lock_guard<std::mutex> lock(sndfileOpenLock());
    const bool stream = path == "-" && (fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode));
    if (stream && pipeHoldsFlac()) {
        pipe_ = std::make_unique<Pipe>();
        SF_VIRTUAL_IO io{Pipe::length, Pipe::seek, Pipe::read, Pipe::write, Pipe::tell};
        file_ = sf_open_virtual(&io, SFM_READ, &info, pipe_.get());
    } else {
        file_ =
            path == "-" ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE) : sf_open(path.c_str(), SFM_READ, &info);
    }
    if (file_ == nullptr) {
        error = openFailure(quoted, sf_error(nullptr));
        return false;
    }
    if (!supportedFormat(info.format)) {
        error = quoted +
                " is in a format tuvo does not read (WAV, FLAC, AIFF, W64, RF64 or CAF with 8/16/24/32-bit "
                "integer, u-law, A-law or 32-bit float samples; Ogg Vorbis, Ogg Opus, MP3)";
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        error = quoted + " has " + std::to_string(info.channels) + " channels; only mono and stereo are supported";
        return false;
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        error =
            quoted + " has an unsupported sample rate of " + std::to_string(info.samplerate) + " Hz (8000 to 384000)";
        return false;
    }
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    format_ = info.format;
    // A FLAC or Ogg stream written to a pipe does not know its length.
    expected_ = stream || info.frames == SF_COUNT_MAX ? -1 : promisedFrames(file_, info);
    if (expected_ == 0) {
        error = quoted + " holds no audio";
        return false;
    }
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char* text = sf_get_string(file_, type); text != nullptr && *text != '\0')
            tags_.push_back({type, text});
    const Scale scale = integerScale(info.format & SF_FORMAT_SUBMASK);
    if (scale.unit > 0) {
        upperRail_ = static_cast<float>((scale.top - 0.5) / scale.unit);
        lowerRail_ = static_cast<float>(-(scale.bottom - 0.5) / scale.unit);
    }
    chunk_.resize(static_cast<size_t>(kChunkFrames) * channels_);
    return true;
}

uint32_t AudioReader::read(float* left, float* right, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames && !ended_) {
        const sf_count_t want = std::min<sf_count_t>(frames - done, kChunkFrames);
        const sf_count_t got = sf_readf_float(file_, chunk_.data(), want);
        // A read error (a FLAC cut short loses sync) ends the audio where it stops decoding.
        if (got <= 0) {
            ended_ = true;
            break;
        }
        int64_t rails = 0;
        for (sf_count_t i = 0; i < got * channels_; ++i)
            rails += chunk_[static_cast<size_t>(i)] >= upperRail_ || chunk_[static_cast<size_t>(i)] <= lowerRail_;
        rails_ += rails;
        for (sf_count_t i = 0; i < got; ++i) {
            left[done + i] = chunk_[static_cast<size_t>(i * channels_)];
            right[done + i] = chunk_[static_cast<size_t>(i * channels_ + channels_ - 1)];
        }
        done += static_cast<uint32_t>(got);
    }
    read_ += done;
    return done;
}

std::string AudioReader::shortfall() const {
    if (!ended_ || expected_ < 0 || read_ >= expected_)
        return {};
    const std::string quoted = path_ == "-" ? "standard input" : "input '" + path_ + "'";
    return quoted + " is shorter than its header says: " + std::to_string(expected_ - read_) + " frames missing, the " +
           std::to_string(read_) + " frames present were used";
}

}  // namespace cli
}  // namespace tuvo
