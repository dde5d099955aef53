#pragma once

#include "EditorTestSupport.h"
#include "support/ProcessorResources.h"
#include "ui/resources/ResourceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace overlaytest
{

/** A press on the component itself at a point of its own. */
inline juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> position)
{
    const auto p = position.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

inline juce::KeyPress key (int code, int modifiers = 0) { return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0); }

/** A processor and a plain window-sized host with an anchor inside it: no editor around. */
struct PlainHost
{
    PlainHost (int width = 1130, int height = 683)
    {
        host.setSize (width, height);
        anchor.setBounds (10, 10, 50, 20);
        host.addAndMakeVisible (anchor);
    }

    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    juce::Component host, anchor;
    /** What the callbacks heard, in order. */
    std::vector<std::string> log;
};

/** A copy of the shipped resources in a temporary folder, editable before it is loaded. */
struct ResourceCopy
{
    ResourceCopy()
    {
        const auto shipped = juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");
        shipped.copyDirectoryTo (folder.get().getChildFile ("Resources"));
    }

    juce::File file (const char* path) const { return folder.get().getChildFile ("Resources").getChildFile (path); }

    /** Prepares the copy and commits it into the processor's resource manager. */
    bool commitInto (CorvaneAudioProcessor& processor) const
    {
        auto& manager = testsupport::resourcesOf (processor);
        auto prepared = ResourceManager::prepareResources (folder.get().getChildFile ("Resources"),
                                                           manager.getActiveNamespaces(), manager.getCurrentLocale(), {});
        return manager.commitPrepared (prepared);
    }

    testsupport::TempFolder folder;
};

} // namespace overlaytest
