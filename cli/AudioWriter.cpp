/*
 * Turns blocks of left and right float samples into an encoded audio file or stream through
 * libsndfile. The free functions map a name or path to a format code, with 0 for failure, and
 * open() takes the finished code. A seekable output goes to its descriptor directly, while a
 * streamed one passes through callbacks that share the writer's Stream state, where system errors
 * are kept for later messages. write() dithers, measures and encodes in that order, and close()
 * reports errors that surface late. The calls must run open, write, close, since write() and
 * close() use the handle without testing it.
 */
#include "AudioWriter.hpp"

#include "AudioFile.hpp"
#include "RenderMeter.hpp"

#include <sndfile.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tuvo {
namespace cli {
namespace {

constexpr uint32_t kMaxChunk = 16384;  // frames interleaved per libsndfile call

struct Container {
    const char* name;
    int format;  // container, with the codec for the lossy ones
    const char* title;
};

// Lossless entries leave the subtype bits zero, which containerIsLossy() and outputFormat() depend
// on. Where two names share a format, as aiff and aif do, title lookup takes the first.
const Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, "WAV"},
    {"flac", SF_FORMAT_FLAC, "FLAC"},
    {"aiff", SF_FORMAT_AIFF, "AIFF"},
    {"aif", SF_FORMAT_AIFF, "AIFF"},
    {"w64", SF_FORMAT_W64, "W64"},
    {"rf64", SF_FORMAT_RF64, "RF64"},
    {"caf", SF_FORMAT_CAF, "CAF"},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "Ogg Opus"},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MP3"},
};


// Asks the linked libsndfile whether it can encode this container, since codec support varies by
// build. The probe uses 48 kHz stereo, which Opus and MP3 both accept, and adds 16-bit PCM where
// the container brings no codec of its own.
bool writable(int container) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = containerIsLossy(container) ? container : container | SF_FORMAT_PCM_16;
    return sf_format_check(&info) == SF_TRUE;
}

std::string lower(std::string s) {
    // The cast matters because tolower is undefined for negative char values, such as bytes of
    // UTF-8 text.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The I/O of a streamed output: plain writes to the fd. A seek anywhere but
// the current position is refused, and what libsndfile writes after that (a
// header it would rewrite at the start) is dropped.
sf_count_t streamLength(void* user) { return static_cast<AudioWriter::Stream*>(user)->position; }
sf_count_t streamTell(void* user) { return static_cast<AudioWriter::Stream*>(user)->position; }
sf_count_t streamRead(void*, sf_count_t, void*) { return 0; }
sf_count_t streamSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<AudioWriter::Stream*>(user);
    // SEEK_END yields -1, which never matches a position. At position 44, an offset of 0 from
    // SEEK_CUR is accepted, while 0 from SEEK_SET is refused.
    const sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s->position + offset : -1;
    if (target == s->position)
        return target;
    s->failed = true;
    return -1;
}
sf_count_t streamWrite(const void* data, sf_count_t count, void* user) {
    auto* s = static_cast<AudioWriter::Stream*>(user);
    // Claims the full count so that libsndfile sees no write error for the bytes dropped.
    if (s->failed)
        return count;
    const char* p = static_cast<const char*>(data);
    sf_count_t done = 0;
    while (done < count) {
        // A pipe may take fewer bytes than asked, so the loop continues from where the last write
        // stopped.
        const ssize_t n = ::write(s->fd, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            s->error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    // After an error this counts the part that got out. The short return tells libsndfile of the
    // failure, and the errno stays in the stream for write() and close() to report.
    s->position += done;
    return done;
}

// Advances the caller's pointer and puts the lowest byte first whatever the host's byte order:
// 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
void putLe(unsigned char*& p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        *p++ = static_cast<unsigned char>(value >> (8 * i));
}

// xorshift32: the dither's fixed-seed generator, uniform in [0, 1).
float nextUniform(uint32_t& state) {
    // The state must start nonzero, because zero maps to itself and the generator would stay
    // there.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and rounding
    // cannot reach 1.
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

bool containerIsLossy(int container) { return (container & SF_FORMAT_SUBMASK) != 0; }

// Ignores case. An unknown name and one this libsndfile cannot write both give 0.
int containerForName(const std::string& name) {
    const std::string n = lower(name);
    for (const Container& c : kContainers)
        if (n == c.name)
            return writable(c.format) ? c.format : 0;
    return 0;
}

int containerForPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "a.b/out" has no extension, while
    // "take.final.WAV" gives wav.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return 0;
    return containerForName(path.substr(dot + 1));
}

std::string containerNames() {
    std::string names;
    for (const Container& c : kContainers)
        if (writable(c.format))
            names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

bool containerStreams(int container) {
    const int major = container & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
}

std::string containerTitle(int container) {
    for (const Container& c : kContainers)
        if (c.format == container)
            return c.title;
    return "this format";
}

// An empty result means no objection. Opus and MP3 are checked against fixed lists; Opus at 44100
// Hz, for one, is turned down with its five rates named.
std::string rateError(int container, int sampleRate) {
    static const int kOpus[] = {8000, 12000, 16000, 24000, 48000};
    static const int kMpeg[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    const bool opus = container == (SF_FORMAT_OGG | SF_FORMAT_OPUS);
    const bool mpeg = (container & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (!opus && !mpeg)
        return {};
    const int* begin = opus ? std::begin(kOpus) : std::begin(kMpeg);
    const int* end = opus ? std::end(kOpus) : std::end(kMpeg);
    if (std::find(begin, end, sampleRate) != end)
        return {};
    std::string rates;
    for (const int* r = begin; r != end; ++r)
        rates += (rates.empty() ? "" : ", ") + std::to_string(*r);
    return containerTitle(container) + " holds " + rates + " Hz audio, not " + std::to_string(sampleRate) + " Hz";
}

// For lossless containers, bits is 16, 24, 32 or 0 for float; other values, -1 among them, follow
// the input's format. Returns 0 with the error set when the pairing is impossible.
int outputFormat(int container, int bits, int inputFormat, std::string& error) {
    if (containerIsLossy(container)) {
        if (bits != -1) {
            error = "--bits does not apply to " + containerTitle(container) + " (a lossy format)";
            return 0;
        }
        return container;
    }
    const bool flac = container == SF_FORMAT_FLAC;
    int sub = 0;
    switch (bits) {
    case 16: sub = SF_FORMAT_PCM_16; break;
    case 24: sub = SF_FORMAT_PCM_24; break;
    case 32: sub = SF_FORMAT_PCM_32; break;
    case 0: sub = SF_FORMAT_FLOAT; break;
    default: {
        // The input's own sample format; a lossy input is written as float,
        // an 8-bit or companded (u-law, A-law) one as 16 bits, and FLAC,
        // which holds no 32-bit or float samples, as 24 bits.
        const int in = inputFormat & SF_FORMAT_SUBMASK;
        const bool pcm = in == SF_FORMAT_PCM_16 || in == SF_FORMAT_PCM_24 || in == SF_FORMAT_PCM_32;
        const bool narrow =
            in == SF_FORMAT_PCM_U8 || in == SF_FORMAT_PCM_S8 || in == SF_FORMAT_ULAW || in == SF_FORMAT_ALAW;
        // A u-law input gives 16 bits and an MP3 gives float, which the next step turns into 24
        // bits for FLAC.
        sub = pcm || in == SF_FORMAT_FLOAT ? in : narrow ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT;
        if (flac && sub != SF_FORMAT_PCM_16)
            sub = SF_FORMAT_PCM_24;
    }
    }
    // Reached just for an explicit 32 or 0, since the default case has already narrowed FLAC to 16
    // or 24 bits.
    if (flac && (sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT)) {
        error = "FLAC holds 16 or 24-bit samples; --bits " + std::string(bits == 0 ? "float" : "32") +
                " needs another format";
        return 0;
    }
    return container | sub;
}

// Covers a writer dropped without close(), which clears the handle; errors at this point go
// unreported.
AudioWriter::~AudioWriter() {
    if (file_ != nullptr)
        sf_close(file_);
}

bool AudioWriter::writeWavStreamHeader(int format, int sampleRate) {
    // RIFF and data sizes 0xFFFFFFFF: unknown length, read to the end.
    const int sub = format & SF_FORMAT_SUBMASK;
    // 32-bit integer and float samples both take 4 bytes. For 24-bit stereo at 48000 Hz the fields
    // below become 288000 bytes per second, 6 bytes per frame and 24 bits.
    const uint32_t bytes = sub == SF_FORMAT_PCM_16 ? 2 : sub == SF_FORMAT_PCM_24 ? 3 : 4;
    unsigned char header[44];
    unsigned char* p = header;
    std::memcpy(p, "RIFF", 4), p += 4;
    putLe(p, 0xFFFFFFFFu, 4);
    std::memcpy(p, "WAVEfmt ", 8), p += 8;
    putLe(p, 16, 4);
    putLe(p, sub == SF_FORMAT_FLOAT ? 3 : 1, 2);  // IEEE float or PCM
    const uint32_t channels = static_cast<uint32_t>(channels_);
    putLe(p, channels, 2);
    putLe(p, static_cast<uint32_t>(sampleRate), 4);
    putLe(p, static_cast<uint32_t>(sampleRate) * channels * bytes, 4);
    putLe(p, channels * bytes, 2);
    putLe(p, 8 * bytes, 2);
    std::memcpy(p, "data", 4), p += 4;
    putLe(p, 0xFFFFFFFFu, 4);
    // Going through streamWrite() leaves the position at 44 and keeps the errno for open()'s
    // message.
    return streamWrite(header, sizeof(header), &stream_) == static_cast<sf_count_t>(sizeof(header));
}

bool AudioWriter::open(int fd, bool streaming, int format, int sampleRate, bool dither, const std::string& name,
                       std::string& error) {
    name_ = name;
    const int major = format & SF_FORMAT_TYPEMASK;
    const int sub = format & SF_FORMAT_SUBMASK;
    integer_ = sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32;
    // The dither step is one code of the target: 1/32768 for 16 bits, 1/8388608 for 24. Float and
    // 32-bit output stay undithered.
    if (dither && (sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24))
        ditherLsb_ = sub == SF_FORMAT_PCM_16 ? 1.0f / 32768.0f : 1.0f / 8388608.0f;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels_;
    info.format = format;
    SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, streamWrite, streamTell};
    if (streaming) {
        stream_.fd = fd;
        if (major == SF_FORMAT_WAV) {
            if (!writeWavStreamHeader(format, sampleRate)) {
                error = "error writing " + name + ": " + std::strerror(stream_.error);
                return false;
            }
            // The header is already out, so libsndfile is asked for bare samples, little-endian as
            // WAV requires.
            info.format = SF_FORMAT_RAW | sub | SF_ENDIAN_LITTLE;
        }
    }
    // Held until return, so the sf_strerror(nullptr) text below belongs to this open.
    const std::lock_guard<std::mutex> lock(sndfileOpenLock());
    // libsndfile keeps the pointer to stream_, so the writer must stay at the same address while
    // the file is open.
    if (streaming)
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, &stream_);
    else
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        error = "cannot write " + name + " as " + containerTitle(containerIsLossy(format) ? format : major) + " at " +
                std::to_string(sampleRate) + " Hz (" + sf_strerror(nullptr) + ")";
        return false;
    }
    // Integer formats clip at full scale rather than wrap.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (quality_ >= 0 && containerIsLossy(format)) {
        double level = 1.0 - quality_ / 10.0;  // the library's compression level: 0 best, 1 smallest
        sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
    }
    // Tags go into the file's header; a streamed WAV's header is written already.
    if (!(streaming && major == SF_FORMAT_WAV))
        for (const AudioTag& t : tags_)
            sf_set_string(file_, t.type, t.text.c_str());
    // Sized for two channels even when writing mono; write() fills it without checking.
    interleaved_.resize(2 * kMaxChunk);
    return true;
}

bool AudioWriter::write(const float* left, const float* right, uint32_t frames, std::string& error) {
    // 40000 frames go out as 16384, 16384 and 7232.
    for (uint32_t start = 0; start < frames; start += kMaxChunk) {
        const uint32_t count = std::min(frames - start, kMaxChunk);
        float* out = interleaved_.data();
        for (uint32_t f = 0; f < count; ++f) {
            // With one channel just the left sample is used; the right is not mixed in.
            const float pair[2] = {left[start + f], right[start + f]};
            for (int c = 0; c < channels_; ++c) {  // interleaved: left, then right
                float x = pair[c];
                // The difference of two uniform values has a triangular distribution around zero,
                // within one step either way.
                if (ditherLsb_ != 0.0f)
                    x += (nextUniform(seed_) - nextUniform(seed_)) * ditherLsb_;
                const float magnitude = std::fabs(x);
                // Taken after dither, so peak and clip count describe what is handed to the
                // encoder. A NaN leaves the peak unchanged.
                peak_ = std::max(peak_, magnitude);
                // Exactly 1.0 does not count as clipped, and float or lossy output is never
                // counted.
                clipped_ += integer_ && magnitude > 1.0f;
                out[channels_ * f + c] = x;
            }
        }
        // Mono is doubled into both channels because the meter is fed interleaved stereo.
        if (meter_ != nullptr && channels_ == 1) {
            stereo_.resize(2 * kMaxChunk);
            for (uint32_t f = 0; f < count; ++f)
                stereo_[2 * f] = stereo_[2 * f + 1] = out[f];
            meter_->add(stereo_.data(), count, integer_);
        } else if (meter_ != nullptr) {
            meter_->add(out, count, integer_);
        }
        // The meter has already counted this chunk if the write fails. A stored system error is
        // preferred to libsndfile's text because it names the cause.
        if (sf_writef_float(file_, out, count) != count) {
            error = "error writing " + name_ + ": " +
                    (stream_.error != 0 ? std::strerror(stream_.error) : sf_strerror(file_));
            return false;
        }
    }
    return true;
}

bool AudioWriter::close(std::string& error) {
    sf_write_sync(file_);
    // Closing can still write buffered data or a header, so the stream error is examined
    // afterwards.
    const int result = sf_close(file_);
    // Keeps the destructor from closing the handle twice.
    file_ = nullptr;
    // A refused seek can make sf_close() fail although the audio went out, so its result is
    // ignored once failed is set. A real write error still counts.
    if (stream_.error != 0 || (result != 0 && !stream_.failed)) {
        error = "error writing " + name_ + (stream_.error != 0 ? std::string(": ") + std::strerror(stream_.error) : "");
        return false;
    }
    return true;
}

}  // namespace cli
}  // namespace tuvo
