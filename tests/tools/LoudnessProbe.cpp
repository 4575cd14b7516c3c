// loudness_probe FILE
// Reads FILE with libsndfile as its samples are stored and measures it with
// libebur128 on its own, for checking tuvo's report: prints one JSON object
// with the integrated loudness (LUFS), the loudness range (LU), the largest
// short-term loudness (LUFS, read every 100 ms and at the end), and per
// channel the sample peak (dBFS), true peak (dBTP) and the samples at full
// scale (the format's largest magnitude, or |x| >= 1 in float). Silence's
// -infinity is null.
#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

static void number(const char* key, double v, bool last = false) {
    if (std::isfinite(v))
        std::printf("\"%s\": %.6f%s", key, v, last ? "" : ", ");
    else
        std::printf("\"%s\": null%s", key, last ? "" : ", ");
}

static double db(double linear) { return 20.0 * std::log10(linear); }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: loudness_probe FILE\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(argv[1], SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "loudness_probe: cannot read %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const int channels = info.channels;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const int bits = sub == SF_FORMAT_PCM_16 ? 16 : sub == SF_FORMAT_PCM_24 ? 24 : sub == SF_FORMAT_PCM_32 ? 32 : 0;
    const double fullScale = bits == 0 ? 1.0 : (std::ldexp(1.0, bits - 1) - 1.0) / std::ldexp(1.0, bits - 1);
    ebur128_state* st = ebur128_init(
        static_cast<unsigned>(channels), static_cast<unsigned long>(info.samplerate),
        EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    const sf_count_t window = info.samplerate / 10;
    std::vector<double> frames(static_cast<size_t>(window * channels));
    std::vector<long long> atFullScale(channels, 0);
    double shortTermMax = -HUGE_VAL, s = 0;
    for (sf_count_t got; (got = sf_readf_double(f, frames.data(), window)) > 0;) {
        for (sf_count_t i = 0; i < got * channels; ++i)
            atFullScale[i % channels] += std::fabs(frames[i]) >= fullScale;
        ebur128_add_frames_double(st, frames.data(), static_cast<size_t>(got));
        if (ebur128_loudness_shortterm(st, &s) == EBUR128_SUCCESS)
            shortTermMax = std::max(shortTermMax, s);
    }
    sf_close(f);
    double integrated = 0, range = 0;
    ebur128_loudness_global(st, &integrated);
    ebur128_loudness_range(st, &range);
    std::printf("{");
    number("integrated_lufs", integrated);
    number("loudness_range_lu", range);
    number("short_term_max_lufs", shortTermMax);
    std::printf("\"channels\": [");
    for (int c = 0; c < channels; ++c) {
        double sample = 0, truePeak = 0;
        ebur128_sample_peak(st, static_cast<unsigned>(c), &sample);
        ebur128_true_peak(st, static_cast<unsigned>(c), &truePeak);
        std::printf("%s{", c == 0 ? "" : ", ");
        number("sample_peak_dbfs", db(sample));
        number("true_peak_dbtp", db(truePeak));
        std::printf("\"clipped_samples\": %lld}", atFullScale[c]);
    }
    std::printf("]}\n");
    ebur128_destroy(&st);
    return 0;
}
