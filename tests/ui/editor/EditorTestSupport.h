#pragma once

#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include <array>
#include <atomic>
#include <memory>

namespace editortest
{

/** Plain components in place of the main tabs, counting the tab-shown calls each receives.
    The seams go back to what they were when the object goes. */
class ScopedPlainTabs
{
public:
    /** Installs the tabs whose bit (1 << MainTabId) is set. */
    explicit ScopedPlainTabs (unsigned mask = 0x3f) : previous (CorvaneAudioProcessorEditor::tabSeams())
    {
        auto& seams = CorvaneAudioProcessorEditor::tabSeams();

        for (size_t id = 0; id < seams.size(); ++id)
        {
            seams[id] = {};
            if ((mask & (1u << id)) == 0)
                continue;

            seams[id].create = [id] (CorvaneAudioProcessor&, WidgetWireRegistry&)
            {
                auto tab = std::make_unique<juce::Component>();
                tab->setComponentID ("tab" + juce::String ((int) id));
                return tab;
            };
            seams[id].resumeRefresh = [this, id] (juce::Component&) { ++resumed[id]; };
        }
    }

    ~ScopedPlainTabs() { CorvaneAudioProcessorEditor::tabSeams() = previous; }

    /** Puts the program's own tab back in one place (the audition needs the real "Presets" tab). */
    void useBuiltIn (MainTabId id) { CorvaneAudioProcessorEditor::tabSeams()[(size_t) id] = previous[(size_t) id]; }

    std::array<int, 6> resumed {};
    const std::array<CorvaneAudioProcessorEditor::TabSeam, 6> previous;
};

/** A processor in a fresh per-user folder; the folder outlives the processor. */
struct ProcessorInFreshHome
{
    ProcessorInFreshHome()
        : owned (createPluginFilter()), processor (dynamic_cast<CorvaneAudioProcessor&> (*owned))
    {
    }

    juce::PropertiesFile& settings() { return *processor.getUiSettings().getUserFile(); }

    std::unique_ptr<CorvaneAudioProcessorEditor> openEditor()
    {
        return std::unique_ptr<CorvaneAudioProcessorEditor> (
            dynamic_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    }

    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> owned;
    CorvaneAudioProcessor& processor;
};

/** The gestures and changes the host hears, as "begin id", "change id", "end id". */
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return parameter != nullptr ? parameter->paramID : juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + idOf (index)); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + idOf (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

/** Counts the processor's UI-reload notifications while it lives. */
struct ReloadCounter
{
    explicit ReloadCounter (CorvaneAudioProcessor& p) : processor (p)
    {
        id = processor.addUiReloadListener ([this] { ++count; });
    }
    ~ReloadCounter() { processor.removeUiReloadListener (id); }

    CorvaneAudioProcessor& processor;
    int id = 0;
    std::atomic<int> count { 0 };
};

} // namespace editortest
