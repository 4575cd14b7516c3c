// Audio file input for the command-line renderer (libsndfile), read a block
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sf_private_tag;

namespace tuvo {
namespace cli {

// libsndfile tells why an open failed through one global: opens from several
// threads (a batch's jobs) hold this lock, so each reads its own reason.
std::mutex& sndfileOpenLock();

// A text tag of a file (title, artist, album, date, comment and the like):
// libsndfile's string type (SF_STR_TITLE ...) and its text.
struct AudioTag {
    int type;
    std::string text;
};

// Reads WAV, FLAC, AIFF, W64, RF64, CAF (8/16/24/32-bit integer, u-law, A-law
// or 32-bit float samples), Ogg Vorbis, Ogg Opus or MP3 of one or two
// channels; "-" reads standard input. A mono file comes back as two identical
// channels.
class AudioReader {
public:
    AudioReader();
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // On failure returns false with `error` set, in our words (the library's
    // text after them where it helps).
    bool open(const std::string& path, std::string& error);
    int sampleRate() const { return sampleRate_; }
    int format() const { return format_; }  // libsndfile container | sample format
    // The text tags the file carries, as libsndfile reads them.
    const std::vector<AudioTag>& tags() const { return tags_; }
    // Frames the header promises; -1 when unknown (a stream).
    int64_t expectedFrames() const { return expected_; }

    // Up to `frames` frames; fewer only at the end of the audio (or where it
    // stops decoding), 0 after it.
    uint32_t read(float* left, float* right, uint32_t frames);
    int64_t framesRead() const { return read_; }
    // Where an integer file's scale ends, as read: a sample at or beyond one
    // of these sits on a rail (+32767 reads 32767/32768, -32768 reads -1);
    // +-1 for float and lossy files. Thresholds halfway to the next code in.
    float upperRail() const { return upperRail_; }
    float lowerRail() const { return lowerRail_; }
    // Samples read so far on a rail (every channel of the file): the input
    // was clipped before it came here.
    int64_t railSamples() const { return rails_; }
    // After the end: a warning when fewer frames decoded than the header
    // promised (a file cut short or damaged), else "".
    std::string shortfall() const;

private:
    struct Pipe;
    std::unique_ptr<Pipe> pipe_;
    sf_private_tag* file_ = nullptr;
    std::string path_;
    int sampleRate_ = 0;
    int channels_ = 0;
    int format_ = 0;
    std::vector<AudioTag> tags_;
    int64_t expected_ = -1;
    int64_t read_ = 0;
    bool ended_ = false;
    float upperRail_ = 1.0f, lowerRail_ = -1.0f;
    int64_t rails_ = 0;
    std::vector<float> chunk_;
};

}  // namespace cli
}  // namespace tuvo
