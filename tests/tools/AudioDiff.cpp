// audio_diff A B [--skip SECONDS] [--tolerance T] [--prefix]
// Compares two audio files sample by sample (same rate, channels and length;
// with --prefix, B may go on after A's end) and prints the largest absolute
// difference; exits 1 when it exceeds T (default 0: bit-identical) or the
// files do not match in shape.
// audio_diff --info FILE
// Prints what libsndfile reads in FILE: container and sample format names,
// rate, channels and the frames it decodes.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static bool load(const char* path, SF_INFO& info, std::vector<float>& data) {
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "audio_diff: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    // Read to the end: a stream written to a pipe does not know its length.
    std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
    data.clear();
    for (sf_count_t got; (got = sf_readf_float(f, chunk.data(), 4096)) > 0;)
        data.insert(data.end(), chunk.begin(), chunk.begin() + got * info.channels);
    sf_close(f);
    info.frames = static_cast<sf_count_t>(data.size() / info.channels);
    return true;
}

static int info(const char* path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "audio_diff: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
    long long frames = 0;
    for (sf_count_t got; (got = sf_readf_float(f, chunk.data(), 4096)) > 0;)
        frames += got;
    sf_close(f);
    SF_FORMAT_INFO major{info.format & SF_FORMAT_TYPEMASK, nullptr, nullptr};
    SF_FORMAT_INFO sub{info.format & SF_FORMAT_SUBMASK, nullptr, nullptr};
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof(major));
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof(sub));
    std::printf("%s|%s|%d|%d|%lld\n", major.name, sub.name, info.samplerate, info.channels, frames);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--info") == 0)
        return info(argv[2]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: audio_diff A B [--skip SECONDS] [--tolerance T]\n");
        return 2;
    }
    double skip = 0, tolerance = 0;
    bool prefix = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--prefix") == 0)
            prefix = true;
        else if (std::strcmp(argv[i], "--skip") == 0 && i + 1 < argc)
            skip = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc)
            tolerance = std::atof(argv[++i]);
    }
    SF_INFO ia{}, ib{};
    std::vector<float> a, b;
    if (!load(argv[1], ia, a) || !load(argv[2], ib, b))
        return 1;
    if (prefix && ia.frames <= ib.frames) {
        b.resize(a.size());
        ib.frames = ia.frames;
    }
    if (ia.samplerate != ib.samplerate || ia.channels != ib.channels || ia.frames != ib.frames) {
        std::fprintf(stderr, "audio_diff: shape differs: %d Hz %d ch %lld frames vs %d Hz %d ch %lld frames\n",
                     ia.samplerate, ia.channels, static_cast<long long>(ia.frames), ib.samplerate, ib.channels,
                     static_cast<long long>(ib.frames));
        return 1;
    }
    const size_t first = static_cast<size_t>(skip * ia.samplerate) * ia.channels;
    double worst = 0;
    size_t where = 0, differing = 0;
    for (size_t i = first; i < a.size(); ++i) {
        const double d = std::fabs(static_cast<double>(a[i]) - b[i]);
        if (!(d <= worst) || std::isnan(d)) {
            worst = std::isnan(d) ? INFINITY : d;
            where = i;
        }
        differing += a[i] != b[i];
    }
    std::printf("max |difference| %.9g at frame %zu, %zu of %zu samples differ\n", worst, where / ia.channels,
                differing, a.size() - std::min(first, a.size()));
    return worst <= tolerance ? 0 : 1;
}
