// tuvo_clap_render MODULE RATE OUT.wav
// The render of tuvo_vst3_render through the CLAP module: the same signal and
// settings, the values flushed before activation, 512-frame blocks. The Windows
// build's output is compared with the Linux build's this way.
#include "ClapHost.hpp"
#include "Configurations.hpp"
#include "Parameters.hpp"
#include "RenderSignal.hpp"
#include "clap/ext/params.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// Returns 2 for wrong usage and 1 when loading, starting or processing fails; otherwise the status
// is finishRender's.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tuvo_clap_render MODULE RATE OUT.wav\n");
        return 2;
    }
    const double rate = std::atof(argv[2]);
    tuvo::test::ClapModuleHandle module = tuvo::test::loadClapModule(argv[1]);
    if (module.factory == nullptr) {
        std::fprintf(stderr, "tuvo_clap_render: %s\n", module.error.c_str());
        return 1;
    }
    const clap_plugin_descriptor_t* d = module.factory->get_plugin_descriptor(module.factory, 0);
    const clap_plugin_t* p =
        d != nullptr ? module.factory->create_plugin(module.factory, &tuvo::test::kClapHost, d->id) : nullptr;
    if (p == nullptr || !p->init(p)) {
        std::fprintf(stderr, "tuvo_clap_render: no plug-in\n");
        return 1;
    }
    tuvo::test::ParamEvents settings;
    // The index found for each symbol serves directly as the CLAP parameter id.
    for (const auto& [symbol, value] : tuvo::bench::everyModuleOn())
        settings.add(static_cast<clap_id>(tuvo::findParameter(symbol)), value);
    const clap_output_events_t drop{nullptr, tuvo::test::clapDropEvent};
    auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    // Flush delivers values without processing audio, so all settings are in place before the
    // first block is rendered.
    params->flush(p, &settings.list, &drop);

    constexpr uint32_t kBlock = 512;
    // Blocks of 1 to 512 frames are announced, so a block shorter than kBlock is allowed too.
    if (!p->activate(p, rate, 1, kBlock) || !p->start_processing(p)) {
        std::fprintf(stderr, "tuvo_clap_render: the plug-in did not start\n");
        return 1;
    }
    // Two seconds of signal: at a rate of 48000 that is 96000 frames, or 187 full blocks and 256
    // frames over.
    const std::vector<float> output = tuvo::test::renderInBlocks(
        tuvo::test::testSignal(rate, static_cast<size_t>(2 * rate)), kBlock, [&](float** in, float** out, size_t n) {
            // Only CLAP_PROCESS_ERROR counts as failure; a plug-in that reports it could sleep is
            // still rendered on.
            return tuvo::test::processStereo(p, in, out, static_cast<uint32_t>(n)) != CLAP_PROCESS_ERROR;
        });
    if (output.empty()) {
        std::fprintf(stderr, "tuvo_clap_render: the plug-in failed to process\n");
        return 1;
    }
    // Shutdown mirrors the start: stop processing, deactivate, destroy, and only then unload the
    // code these calls run in. The output is the host's own vector, so it can still be written
    // afterwards.
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
    tuvo::test::unloadClapModule(module);
    return tuvo::test::finishRender("tuvo_clap_render", argv[3], output, rate);
}
