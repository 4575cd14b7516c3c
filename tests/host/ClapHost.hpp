// A small CLAP host for the module tests and the render: loading the module
// through its entry, parameter value events and one stereo block of processing.
#pragma once

#include "Library.hpp"
#include "clap/entry.h"
#include "clap/events.h"
#include "clap/plugin-factory.h"
#include "clap/process.h"

#include <string>
#include <vector>

namespace tuvo::test {

// Answers null for every extension id, so a plug-in loaded here has to work with the CLAP core
// alone.
inline const void* clapHostExtension(const clap_host_t*, const char*) { return nullptr; }
inline void clapHostNothing(const clap_host_t*) {}

// The last three entries are the restart, process and callback requests. All do nothing, so a
// plug-in that asks for a main-thread callback never gets one from this host.
inline const clap_host_t kClapHost = {CLAP_VERSION,      nullptr,         "tuvo-test-host", "Tuvo",         "", "1.0",
                                      clapHostExtension, clapHostNothing, clapHostNothing,  clapHostNothing};

// The module's library, its initialised entry and the plug-in factory; `error`
// says why `factory` is null.
struct ClapModuleHandle {
    void* library = nullptr;
    // Non-null only after a successful init, which makes it the mark that a deinit is still owed.
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string error;
};

inline ClapModuleHandle loadClapModule(const std::string& path) {
    ClapModuleHandle m;
    m.library = openLibrary(path, m.error);
    if (m.library == nullptr)
        return m;
    m.entry = static_cast<const clap_plugin_entry_t*>(findSymbol(m.library, "clap_entry"));
    if (m.entry == nullptr || !m.entry->init(path.c_str())) {
        m.error = m.entry == nullptr ? "no clap_entry" : "the entry's init failed";
        // A failed init must not be paired with a deinit. Clearing the entry makes
        // unloadClapModule skip it, while the library stays set and is still closed.
        m.entry = nullptr;
        return m;
    }
    m.factory = static_cast<const clap_plugin_factory_t*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (m.factory == nullptr)
        m.error = "no plug-in factory";
    return m;
}

// Destroy every plug-in first, since its code lives in the library. The entry's deinit does too,
// so it runs before the close. The final reset makes a second call on the same handle do nothing.
inline void unloadClapModule(ClapModuleHandle& m) {
    if (m.entry != nullptr)
        m.entry->deinit();
    if (m.library != nullptr)
        closeLibrary(m.library);
    m = ClapModuleHandle{};
}

inline uint32_t clapNoEvents(const clap_input_events_t*) { return 0; }
inline const clap_event_header_t* clapNoEvent(const clap_input_events_t*, uint32_t) { return nullptr; }
// True tells the plug-in its event was accepted, so dropping it does not look like a full queue.
inline bool clapDropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// Parameter value events at the start of a block, in the order given.
struct ParamEvents {
    // The list holds this object's address, so a copied or moved ParamEvents would still read the
    // original's events. Keep it in place while the list is in use.
    clap_input_events_t list{this, size, get};
    std::vector<clap_event_param_value_t> events;
    void add(clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        // In CLAP, -1 is the wildcard: the value applies to the whole parameter, not to one note,
        // port, channel or key.
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
    static uint32_t size(const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const ParamEvents*>(l->ctx)->events.size());
    }
    // The header is the event's first member, so the plug-in can cast the pointer back to the full
    // event. The pointer lasts only until the next add, which may reallocate the vector; i must be
    // below size.
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<const ParamEvents*>(l->ctx)->events[i].header;
    }
};

// One block through the main stereo ports; output events are dropped.
inline clap_process_status processStereo(const clap_plugin_t* p, float* in[2], float* out[2], uint32_t frames,
                                         const clap_input_events_t* events = nullptr) {
    static const clap_input_events_t kNone{nullptr, clapNoEvents, clapNoEvent};
    static const clap_output_events_t kDrop{nullptr, clapDropEvent};
    clap_audio_buffer_t inBuf{in, nullptr, 2, 0, 0};
    clap_audio_buffer_t outBuf{out, nullptr, 2, 0, 0};
    clap_process_t proc{};
    proc.frames_count = frames;
    // -1 means that no steady sample clock is available.
    proc.steady_time = -1;
    proc.audio_inputs = &inBuf;
    proc.audio_outputs = &outBuf;
    proc.audio_inputs_count = 1;
    proc.audio_outputs_count = 1;
    // CLAP expects an event list even when there are no events, so null is replaced by an empty
    // one.
    proc.in_events = events != nullptr ? events : &kNone;
    proc.out_events = &kDrop;
    return p->process(p, &proc);
}

}  // namespace tuvo::test
