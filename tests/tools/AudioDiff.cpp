// audio_diff A B [--skip SECONDS] [--tolerance T]
// Compares two audio files sample by sample (same rate, channels and length)
// and prints the largest absolute difference; exits 1 when it exceeds T
// (default 0: bit-identical) or the files do not match in shape.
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
    data.resize(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    return got == info.frames;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: audio_diff A B [--skip SECONDS] [--tolerance T]\n");
        return 2;
    }
    double skip = 0, tolerance = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--skip") == 0)
            skip = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--tolerance") == 0)
            tolerance = std::atof(argv[i + 1]);
    }
    SF_INFO ia{}, ib{};
    std::vector<float> a, b;
    if (!load(argv[1], ia, a) || !load(argv[2], ib, b))
        return 1;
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
