// Stereo audio output for the command-line renderer (libsndfile): container
// by name, sample format, optional dither, clip counting and the streaming
// forms written to pipes and devices.
#pragma once

#include "AudioFile.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sf_private_tag;

namespace tuvo {
namespace cli {

class RenderMeter;

// Containers by name: wav, flac, aiff (aif), w64, rf64, caf, ogg (Vorbis),
// opus and mp3. Returns the libsndfile container (with the codec for the lossy
// ones), or 0 for an unknown name or one this libsndfile cannot write.
int containerForName(const std::string& name);
// The container for a file name's extension (case-insensitive), or 0.
int containerForPath(const std::string& path);
// "wav, flac, ..." for messages.
std::string containerNames();
// Whether the container can be written to a pipe or a device, where the
// header cannot be completed at the end (WAV, FLAC, Ogg, MP3).
bool containerStreams(int container);
// Whether the container is a lossy one (Ogg Vorbis, Opus, MP3).
bool containerIsLossy(int container);
// The container's name for messages ("AIFF").
std::string containerTitle(int container);

// Why the container cannot hold audio at this rate (Opus, MP3), or "".
std::string rateError(int container, int sampleRate);

// The sample format written: `bits` 16, 24, 32 or 0 for float, -1 for the
// input's own (`inputFormat`, a libsndfile format) where the container holds
// it, else the nearest one. Returns the full libsndfile format, or 0 with
// `error` set when the container cannot hold the bits asked for.
int outputFormat(int container, int bits, int inputFormat, std::string& error);

class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Opens `fd` for writing `format` at `sampleRate`. `streaming`: the fd
    // cannot seek (a pipe, a FIFO, a device), so the container's streaming
    // form is written (WAV with unknown sizes, FLAC without the final
    // STREAMINFO rewrite) or the container is refused. `dither`: triangular,
    // one LSB peak, for 16 and 24 bits, from a fixed seed.
    bool open(int fd, bool streaming, int format, int sampleRate, bool dither, const std::string& name,
              std::string& error);
    // Before open: text tags to write where the container holds them (WAV,
    // FLAC, Ogg, MP3 and the like; a container without a place for a tag
    // drops it), and the encoder quality of a lossy format, 0 (smallest) to
    // 10 (best), or -1 for the library's default.
    void tag(std::vector<AudioTag> tags) { tags_ = std::move(tags); }
    void quality(int quality) { quality_ = quality; }
    // Before open: 1 writes the left channel alone (the render's mono mix
    // arrives as two equal channels), 2 both.
    void channels(int channels) { channels_ = channels; }
    bool write(const float* left, const float* right, uint32_t frames, std::string& error);
    bool close(std::string& error);
    // Measures every sample as it goes to the file (after dither; clamped to
    // full scale where the format is integer, as the file holds it).
    void measure(RenderMeter* meter) { meter_ = meter; }

    // Samples beyond full scale written to an integer format, and the largest
    // magnitude written.
    int64_t clipped() const { return clipped_; }
    float peak() const { return peak_; }
    // The largest magnitude as the file holds it (clamped to full scale in an
    // integer format).
    float writtenPeak() const { return integer_ ? std::min(peak_, 1.0f) : peak_; }

    // What a streamed output writes to the fd (public for the I/O callbacks).
    struct Stream {
        int fd = -1;
        int64_t position = 0;
        bool failed = false;  // a seek was refused: what follows is a header rewrite
        int error = 0;
    };

private:
    bool writeWavStreamHeader(int format, int sampleRate);

    sf_private_tag* file_ = nullptr;
    std::string name_;
    Stream stream_;
    std::vector<float> interleaved_;
    bool integer_ = false;
    float ditherLsb_ = 0.0f;  // 0: no dither
    uint32_t seed_ = 0x9e3779b9u;
    int64_t clipped_ = 0;
    float peak_ = 0.0f;
    RenderMeter* meter_ = nullptr;
    std::vector<AudioTag> tags_;
    int quality_ = -1;
    int channels_ = 2;
    std::vector<float> stereo_;  // a mono file's samples on both channels, for the meter
};

}  // namespace cli
}  // namespace tuvo
