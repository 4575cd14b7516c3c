// A small VST3 host over the plain C interface headers that DPF ships (travesty).
//
// It loads a module, reads its factory, creates the audio component and its edit
// controller, connects them and drives bus setup, processing, parameter queues and
// state the way a host application does. The module tests use it, and
// renderInterleaved() gives a platform-neutral render for output comparisons.
//
// Host-side objects handed to the plug-in (host context, streams, parameter queues)
// are plain C++ objects whose first member points to their interface table, which
// is the layout the ABI expects. Their lifetime is owned by the C++ side; the
// reference counts are kept for the plug-in's benefit only.
#pragma once

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/host.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tuvo::vst3host {

// UTF-16 text of at most maxLength units (stops at the first 0) as UTF-8.
std::string toUtf8(const int16_t* text, size_t maxLength);
// UTF-8 text (characters of up to three bytes) as null-terminated UTF-16.
std::vector<int16_t> toUtf16(const std::string& text);

// A class id as hosts print it and store it in projects: 32 upper-case hex digits.
// On Windows (COM-compatible) the first 8 bytes print as a GUID's little-endian
// Data1, Data2 and Data3; elsewhere, and for bytes 8 to 15, the bytes print in order.
std::string printedId(const v3_tuid id);

// Common head of every host-side object: the interface table pointer, then a count.
class HostObject {
public:
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    uint32_t references() const { return refs_.load(); }

protected:
    explicit HostObject(const void* table) : table_(table) {}
    ~HostObject() = default;

private:
    const void* table_;  // must stay the first member
    std::atomic<uint32_t> refs_{1};
    friend struct HostObjectCalls;
};

// v3_host_application: the context passed to initialize() and to the factory.
// Its name is "tuvo-test-host"; it creates no objects for the plug-in.
class HostApplication : public HostObject {
public:
    HostApplication();
    v3_funknown** context() { return reinterpret_cast<v3_funknown**>(this); }
};

// v3_component_handler: records what the edit controller reports to the host.
class ComponentHandler : public HostObject {
public:
    ComponentHandler();
    v3_component_handler** handler() { return reinterpret_cast<v3_component_handler**>(this); }

    int32_t restartFlags = 0;  // OR of every restart_component() request
    // restart_component() requests that arrived while the host was inside a state
    // load (set_state or set_component_state): a host that holds its own lock there
    // would never return from them.
    int32_t restartsInsideStateLoad = 0;
    bool loadingState = false;
    int32_t editCount = 0;  // perform_edit() calls
    // Every begin/perform/end edit in order: "begin ID", "perform ID VALUE", "end ID"
    // (the value normalised, as the controller reports it).
    std::vector<std::string> edits;
};

// v3_bstream over a byte string. Reads and writes may move fewer bytes than asked,
// as some hosts' streams do: call k moves at most limits[k] bytes, calls past the
// end of the list use its last entry, and 0 means no limit (so {} never limits,
// {7} always gives 7, {0, 24} fills the first request and then gives 24).
class MemoryStream : public HostObject {
public:
    explicit MemoryStream(std::string bytes = {}, std::vector<int32_t> limits = {});
    v3_bstream** stream() { return reinterpret_cast<v3_bstream**>(this); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int64_t position_ = 0;
    std::vector<int32_t> limits_;
    size_t calls_ = 0;
    friend struct MemoryStreamCalls;
};

// v3_param_value_queue: the points of one parameter within one block.
class ParameterValueQueue : public HostObject {
public:
    explicit ParameterValueQueue(v3_param_id id);
    v3_param_value_queue** queue() { return reinterpret_cast<v3_param_value_queue**>(this); }
    v3_param_id id() const { return id_; }
    // (sample offset, normalised value), in the order added
    const std::vector<std::pair<int32_t, double>>& points() const { return points_; }
    void add(int32_t sampleOffset, double normalised) { points_.emplace_back(sampleOffset, normalised); }

private:
    v3_param_id id_;
    std::vector<std::pair<int32_t, double>> points_;
    friend struct ParameterValueQueueCalls;
};

// v3_param_changes: the input or output parameter changes of one block.
class ParameterChanges : public HostObject {
public:
    ParameterChanges();
    v3_param_changes** changes() { return reinterpret_cast<v3_param_changes**>(this); }
    // The queue of this parameter, added if it has none yet.
    ParameterValueQueue& queue(v3_param_id id);
    // The queue of this parameter, or null.
    const ParameterValueQueue* find(v3_param_id id) const;
    size_t size() const { return queues_.size(); }

private:
    std::vector<std::unique_ptr<ParameterValueQueue>> queues_;
    friend struct ParameterChangesCalls;
};

// One class of the module's factory.
struct ClassInfo {
    v3_tuid id{};
    std::string printedId;  // as hosts print and store it (printedId above)
    std::string category, name, subCategories, vendor, version;
    uint32_t flags = 0;
};

// A loaded module: library, entry call, factory (with this host as its context).
// Throws std::runtime_error when any step fails.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    v3_plugin_factory** factory() const { return factory_; }
    const v3_factory_info& factoryInfo() const { return factoryInfo_; }
    const std::vector<ClassInfo>& classes() const { return classes_; }
    // The first class of this category ("Audio Module Class"), or null.
    const ClassInfo* findClass(const std::string& category) const;
    HostApplication& host() { return host_; }

private:
    HostApplication host_;
    void* library_ = nullptr;
    v3_plugin_factory** factory_ = nullptr;
    v3_factory_info factoryInfo_{};
    std::vector<ClassInfo> classes_;
};

struct ProcessSetup {
    double sampleRate = 48000.0;
    int32_t maxBlockSize = 512;
    int32_t processMode = V3_REALTIME;
};

// One plug-in instance: the audio component, its processor interface and its edit
// controller, initialised with the module's host context and connected to each
// other. Throws std::runtime_error when creation fails. Stereo in, stereo out.
class Instance {
public:
    explicit Instance(Module& module);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    v3_component** component() const { return component_; }
    v3_audio_processor** processor() const { return processor_; }
    v3_edit_controller** controller() const { return controller_; }
    ComponentHandler& handler() { return handler_; }

    // setup_processing (32-bit float), stereo arrangement on both buses, both buses
    // switched on. Returns the first failing result, or V3_OK.
    v3_result setupProcessing(const ProcessSetup& setup = {});
    // set_active(true) then set_processing(true); stop() undoes both.
    v3_result start();
    void stop();

    // Processes one block of two channels. Either parameter set may be null (no queue).
    v3_result process(const float* const* inputs, float* const* outputs, int32_t frames,
                      ParameterChanges* inputChanges = nullptr, ParameterChanges* outputChanges = nullptr);

    // The component's state, written through a stream with these per-call limits.
    std::string getState(const std::vector<int32_t>& writeLimits = {}, v3_result* result = nullptr);
    // Loads a state as hosts do when opening a project: into the component, then
    // into the controller (set_component_state), each through a stream with these
    // per-call limits. Returns the component's result.
    v3_result setState(const std::string& bytes, const std::vector<int32_t>& readLimits = {});

    // Plain <-> normalised through the controller.
    double toNormalised(v3_param_id id, double plain) const;
    double toPlain(v3_param_id id, double normalised) const;

private:
    ComponentHandler handler_;
    v3_component** component_ = nullptr;
    v3_audio_processor** processor_ = nullptr;
    v3_edit_controller** controller_ = nullptr;
    v3_connection_point** componentPoint_ = nullptr;
    v3_connection_point** controllerPoint_ = nullptr;
    bool componentReady_ = false, controllerReady_ = false, active_ = false, processing_ = false;
    ProcessSetup setup_;
    v3_process_context context_{};

    void release();
};

// DPF's parameter state: "__dpf_parameters_begin__", NUL, symbol/value pairs each
// followed by NUL, "__dpf_parameters_end__", NUL, 0xFE, NUL. Parsing accepts exactly
// that layout and returns false for anything else.
using StatePairs = std::vector<std::pair<std::string, std::string>>;
bool parseParameterState(const std::string& bytes, StatePairs& pairs);
std::string makeParameterState(const StatePairs& pairs);

// Shortest text that reads back to the same float, in the classic number format
// whatever the process locale; integral values print without a decimal point.
std::string formatValue(float value);
// Reads a whole text written by formatValue (or "%.12g" / "%d"); false on any junk.
bool parseValue(const std::string& text, float& value);

// Renders interleaved stereo input through a fresh instance of the module's audio
// class and returns the interleaved output. The plain values of `parameters` (by
// symbol) are written into the instance's state before it is activated, so they
// hold from the first sample without a smoothing ramp; integer parameters take
// integral values. Throws std::invalid_argument for an odd sample count or an
// unknown symbol, std::runtime_error when the plug-in fails.
std::vector<float> renderInterleaved(Module& module, const std::vector<float>& input,
                                     const std::vector<std::pair<std::string, float>>& parameters,
                                     const ProcessSetup& setup = {});

}  // namespace tuvo::vst3host
