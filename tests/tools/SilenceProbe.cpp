// Drives every whole-chain configuration through loud material and then a long
// silence, at 44.1, 96 and 192 kHz (where decays are slowest per sample), and
// calls probeInspect() after each, where subnormal_state_test.sh has a debugger
// print the engine's whole state by its types.
//   tuvo_silence_probe [SILENCE_SECONDS]
#include "TestSignals.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tuvo;
using namespace tuvo::test;

// The debugger stops here; the engine's core is read through `engine`.
extern "C" __attribute__((noinline, used)) void probeInspect(const char* label, const Engine* engine) {
    asm volatile("" : : "r"(label), "r"(engine) : "memory");
}

int main(int argc, char** argv) {
    const double silenceSeconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    constexpr size_t kBlock = 512;
    for (const double fs : {44100.0, 96000.0, 192000.0}) {
        const size_t loudFrames = static_cast<size_t>(2.0 * fs);
        const Buffer loud = sine(fs, 220.0, 0.5, loudFrames) + noise(0.4f, loudFrames, 11);
        const Buffer quiet(kBlock);
        for (const Configuration& c : chainConfigurations()) {
            Engine e(fs);
            c.apply(e);
            e.activate();
            render(e, loud, kBlock);
            Buffer out(kBlock);
            const float* in[2] = {quiet.ch[0].data(), quiet.ch[1].data()};
            float* o[2] = {out.ch[0].data(), out.ch[1].data()};
            for (size_t n = 0; n < static_cast<size_t>(silenceSeconds * fs); n += kBlock)
                e.run(in, o, kBlock);
            const std::string label = c.name + " at " + std::to_string(static_cast<int>(fs)) + " Hz";
            probeInspect(label.c_str(), &e);
            std::printf("%s: %.0f s of silence after loud input\n", label.c_str(), silenceSeconds);
        }
    }
    return 0;
}
