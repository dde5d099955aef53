/*
 * Shared helpers for tests that drive a curve panel without real dialogs or the system clipboard.
 * ScriptedPlatform replaces the global dialog launcher and clipboard hooks, records each request
 * and holds the completion until the test answers. PanelRig builds a panel around its own editor
 * and configuration and counts the panel's callbacks. A ScriptedPlatform must exist before the
 * panel action that needs it, and stay in place until that action is answered.
 */
#pragma once

#include "../editor/OverlayTestSupport.h"
#include "ui/curves/CurveEditorPanel.h"
#include "ui/curves/CurvePanelPlatform.h"
#include "ui/widgets/FileDialogLauncher.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/SliderWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace curvepaneltest
{
using Panel = ControllersTabComponent::CurveEditorPanel;

/** File dialogs and clipboard that the test answers; the real ones come back when it goes. */
struct ScriptedPlatform
{
    // The launcher is copied before the body overwrites it, so the destructor can put it back. The
    // new hooks capture this object's address, so it must stay where it is while they are
    // installed.
    ScriptedPlatform() : previousLauncher (filedialogs::launcher())
    {
        filedialogs::launcher() = [this] (juce::FileChooser&, const filedialogs::Request& request,
                                          filedialogs::Completion done)
        {
            requests.push_back (request);
            // Only one completion is held. A second dialog replaces an unanswered first one,
            // although both requests stay recorded.
            pending = std::move (done);
        };
        auto& platform = CurvePanelPlatform::get();
        platform.copyText = [this] (const juce::String& text) { clipboard = text; };
        platform.pasteText = [this] { return clipboard; };
    }

    ~ScriptedPlatform()
    {
        CurvePanelPlatform::get() = CurvePanelPlatform::makeDefault();
        filedialogs::launcher() = previousLauncher;
    }

    /** Answers the open dialog (an empty File cancels it). */
    void answer (const juce::File& chosen)
    {
        ASSERT_TRUE (pending != nullptr) << "no dialog open";
        // The completion is taken out and cleared before it runs, so a dialog opened from inside
        // it keeps its own pending entry.
        auto done = std::move (pending);
        pending = nullptr;
        done (chosen);
    }

    filedialogs::Launcher previousLauncher;
    std::vector<filedialogs::Request> requests;
    std::function<void (const juce::File&)> pending;
    juce::String clipboard;
};

/** One curve's editor, configuration and panel on a processor with the shipped resources. */
struct PanelRig
{
    explicit PanelRig (CorvaneAudioProcessor& p, int curve = 0, bool withResources = true)
        : processor (p), curveIndex (curve)
    {
        config.inputSource = CurveInputSourceType::modWheel;
        // Without resources the pointer stays null, and make() then passes a null choice cache
        // too.
        if (withResources)
            resources = processor.getEditorSide().getResourceManager();
        make();
    }

    void make()
    {
        panel = std::make_unique<Panel> (editor, curveIndex, config, processor, resources,
                                         resources != nullptr ? CurveChoiceCache::build (resources->getPropertyResolver())
                                                              : nullptr);
        // Hooked up after construction, so the counters see only what happens later.
        panel->onEdited = [this] { ++pushes; };
        panel->onInputSourceChanged = [this] { ++sourceChanges; };
        panel->setSize (1000, 600);
    }

    CorvaneAudioProcessor& processor;
    int curveIndex;
    std::shared_ptr<ResourceManager> resources;
    CurveEditor editor;
    CurveConfigSettings config;
    // Declared after the editor and configuration it works on, so it is destroyed before them.
    std::unique_ptr<Panel> panel;
    int pushes = 0;
    int sourceChanges = 0;
};

/** A click at the centre of a component: press and release. */
inline void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre();
    c.mouseDown (overlaytest::pressAt (c, centre));
    c.mouseUp (overlaytest::pressAt (c, centre));
}

/** Sends MIDI through the processor's block processing, as a host does. */
inline void processMidi (CorvaneAudioProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    // At least two channels are provided, even if the processor reports fewer outputs. All
    // messages share sample 0 of one block and keep their order.
    juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    processor.processBlock (buffer, midi);
}
} // namespace curvepaneltest
