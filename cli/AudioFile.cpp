#include "AudioFile.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuvo {
namespace cli {
namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr sf_count_t kChunkFrames = 65536;

bool supportedFormat(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    const int sub = format & SF_FORMAT_SUBMASK;
    const bool container = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_FLAC ||
                           major == SF_FORMAT_AIFF || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64;
    const bool sample = sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 ||
                        sub == SF_FORMAT_FLOAT;
    return container && sample;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool readAudioFile(const std::string& path, AudioData& out, std::string& error, std::string& warning) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open input '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "input '" + path + "' is not a regular file";
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read input '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    auto fail = [&](const std::string& message) {
        sf_close(file);
        error = message;
        return false;
    };
    if (!supportedFormat(info.format))
        return fail("unsupported input format in '" + path +
                    "' (WAV, FLAC or AIFF with 16/24/32-bit integer or 32-bit float samples)");
    if (info.channels < 1 || info.channels > 2)
        return fail("input '" + path + "' has " + std::to_string(info.channels) +
                    " channels; only mono and stereo are supported");
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
        return fail("input '" + path + "' has an unsupported sample rate of " + std::to_string(info.samplerate) +
                    " Hz (8000 to 384000)");

    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.format = info.format;
    out.left.clear();
    out.right.clear();
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * info.channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), kChunkFrames);
        if (got < 0)
            return fail("error reading '" + path + "'");
        for (sf_count_t i = 0; i < got; ++i) {
            const float l = chunk[static_cast<size_t>(i * info.channels)];
            const float r = info.channels == 2 ? chunk[static_cast<size_t>(i * 2 + 1)] : l;
            out.left.push_back(l);
            out.right.push_back(r);
        }
        if (got < kChunkFrames)
            break;
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        return fail("error reading '" + path + "': " + sf_strerror(file));
    if (info.frames > 0 && static_cast<sf_count_t>(out.left.size()) < info.frames)
        return fail("input '" + path + "' is truncated");
    // A data chunk cut short (an interrupted recording or copy) is read as far
    // as it goes; say so, since the header promised more.
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log) - 1);
    if (std::strstr(log, "data : ") != nullptr && std::strstr(std::strstr(log, "data : "), "(should be") != nullptr)
        warning = "input '" + path + "' is shorter than its header says; using the " +
                  std::to_string(out.left.size()) + " frames present";
    sf_close(file);
    return true;
}

bool writeAudioFileAtomic(const std::string& path, int sampleRate, int format, const std::vector<float>& left,
                          const std::vector<float>& right, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "output '" + path + "' is a folder";
        return false;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        error = "cannot write output '" + path + "': " + std::strerror(errno) +
                (errno == ENOENT ? " (missing folder " + directoryOf(path) + ")" : "");
        return false;
    }
    fchmod(fd, 0644);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    auto fail = [&](const std::string& message) {
        if (file != nullptr)
            sf_close(file);
        close(fd);
        unlink(temp.c_str());
        error = message;
        return false;
    };
    if (file == nullptr)
        return fail("cannot write output '" + path + "': " + sf_strerror(nullptr));
    // Integer formats: clip at full scale rather than wrap.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * 2);
    const size_t total = left.size();
    for (size_t start = 0; start < total; start += kChunkFrames) {
        const size_t count = std::min(total - start, static_cast<size_t>(kChunkFrames));
        for (size_t i = 0; i < count; ++i) {
            chunk[2 * i] = left[start + i];
            chunk[2 * i + 1] = right[start + i];
        }
        if (sf_writef_float(file, chunk.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            return fail("error writing output '" + path + "': " + sf_strerror(file));
    }
    sf_write_sync(file);
    if (sf_close(file) != 0) {
        file = nullptr;
        return fail("error writing output '" + path + "'");
    }
    file = nullptr;
    if (fsync(fd) != 0)
        return fail("error writing output '" + path + "': " + std::strerror(errno));
    close(fd);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        error = "cannot write output '" + path + "': " + std::strerror(e);
        return false;
    }
    return true;
}

}  // namespace cli
}  // namespace tuvo
