// Tuvo: the framework shell around the processing engine.
#include "AnalyzeRequestFilter.hpp"
#include "DistrhoPlugin.hpp"
#include "Engine.hpp"
#include "FactoryPresets.hpp"
#include "HostPresets.hpp"
#include "HostValueText.hpp"
#include "Parameters.hpp"

#include <cmath>

START_NAMESPACE_DISTRHO

class Tuvo : public Plugin {
public:
    // The base class is constructed before engine_, so getSampleRate() already answers when the
    // engine is built. The two zeros are the program and state counts, in step with the
    // WANT_PROGRAMS and WANT_STATE switches in DistrhoPluginInfo.h.
    Tuvo() : Plugin(tuvo::kParameterCount, 0, 0), engine_(getSampleRate()) {}

protected:
    const char* getLabel() const override { return "Tuvo"; }
    const char* getMaker() const override { return "Tuvo Audio"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override {
        return d_version(TUVO_VERSION_MAJOR, TUVO_VERSION_MINOR, TUVO_VERSION_PATCH);
    }
    int64_t getUniqueId() const override { return d_cconst('S', 't', 'V', '1'); }

    // Hints are passed on unconverted, so the bits in the parameter table must be the framework's
    // own.
    void initParameter(uint32_t index, Parameter& parameter) override {
        const tuvo::ParameterInfo& info = tuvo::parameterInfo(index);
        parameter.hints = info.hints;
        parameter.name = info.name;
        parameter.symbol = info.symbol;
        parameter.unit = info.unit;
        parameter.ranges.def = info.def;
        parameter.ranges.min = info.min;
        parameter.ranges.max = info.max;
    }

    float getParameterValue(uint32_t index) const override { return engine_.getParameterValue(index); }
    void setParameterValue(uint32_t index, float value) override {
        // Only analyze_vocal goes through the request filter: && leaves accept() uncalled for
        // every other index, so those values reach the engine unconditionally.
        if (index == tuvo::kAnalyzeVocal && !requests_.accept(value))
            return;  // no new request value: a value restored or sent again
        engine_.setParameterValue(index, value);
    }

    // Hosts' generic editors and automation lanes show the knob cards' text, with the unit.
    bool getParameterValueText(uint32_t index, float value, char* text, uint32_t size) const override {
        tuvo::ui::formatHostValue(index, value, text, size);
        return true;
    }
    ParameterTextReading readParameterValueText(uint32_t index, const char* text, float& value) const override {
        return tuvo::ui::readHostValue(index, text, value) ? kParameterTextRead : kParameterTextRefused;
    }

    // How long the output rings after the input falls silent, for the current settings.
    uint32_t getTailSamples() const override {
        // Rounded up so that a fraction of a sample still counts: 0.5 s at 44100 Hz gives 22050,
        // while 0.50001 s gives 22050.441 and so 22051.
        return static_cast<uint32_t>(std::ceil(engine_.tailSeconds() * getSampleRate()));
    }

    // The factory chains in CLAP hosts' preset browsers (they are not programs): the values
    // the editor's Preset Bank applies, in its two groups.
    uint32_t getHostPresetCount() const override { return tuvo::kFactoryPresetCount; }
    const char* getHostPresetName(uint32_t preset) const override { return shown(tuvo::factoryPresetName(preset)); }
    const char* getHostPresetCollection(uint32_t preset) const override {
        return shown(tuvo::factoryPresetGroup(preset));
    }
    const char* getHostPresetDescription(uint32_t preset) const override {
        return shown(tuvo::factoryPresetDescription(preset));
    }
    bool getHostPresetValue(uint32_t preset, uint32_t index, float& value) const override {
        // Checked here because factoryPresetValue answers 0 for an unknown preset, which would
        // pass for a real value. Outputs and analyze_vocal belong to no chain, so they are refused
        // and value stays untouched.
        if (preset >= tuvo::kFactoryPresetCount || !tuvo::isPresetParameter(index))
            return false;
        value = tuvo::factoryPresetValue(preset, index);
        return true;
    }

    void activate() override {
        requests_.activate();
        engine_.activate();
    }
    void deactivate() override {}
    // Nothing to pass on: the engine receives the length of each block through run().
    void bufferSizeChanged(uint32_t) override {}
    void sampleRateChanged(double newSampleRate) override { engine_.prepare(newSampleRate); }

    void run(const float** inputs, float** outputs, uint32_t frames) override {
        engine_.run(inputs, outputs, frames);
        // Comes after engine_.run, so the filter hears of a block's end only once the engine has
        // processed it.
        requests_.blockDone();
    }

private:
    // The factory text functions return nullptr for an unknown preset number; hosts get an empty
    // string instead.
    static const char* shown(const char* text) { return text != nullptr ? text : ""; }

    tuvo::Engine engine_;
    tuvo::AnalyzeRequestFilter requests_;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tuvo)
};

// Called by the framework, which owns the returned object and deletes it.
Plugin* createPlugin() { return new Tuvo(); }

END_NAMESPACE_DISTRHO
