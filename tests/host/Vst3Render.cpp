// tuvo_vst3_render MODULE RATE OUT.wav
// Renders a fixed two-second test signal through the VST3 module with every
// module on, and writes the stereo result as a 32-bit float WAV. The Windows
// build's output is compared with the Linux build's this way.
#include "Configurations.hpp"
#include "RenderSignal.hpp"
#include "Vst3Host.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tuvo_vst3_render MODULE RATE OUT.wav\n");
        return 2;
    }
    try {
        const double rate = std::atof(argv[2]);
        tuvo::vst3host::Module module(argv[1]);
        std::vector<std::pair<std::string, float>> parameters;
        for (const auto& s : tuvo::bench::everyModuleOn())
            parameters.emplace_back(s.first, s.second);
        tuvo::vst3host::ProcessSetup setup;
        setup.sampleRate = rate;
        const auto out = tuvo::vst3host::renderInterleaved(
            module, tuvo::test::testSignal(rate, static_cast<size_t>(2 * rate)), parameters, setup);
        return tuvo::test::finishRender("tuvo_vst3_render", argv[3], out, rate);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tuvo_vst3_render: %s\n", e.what());
        return 1;
    }
}
