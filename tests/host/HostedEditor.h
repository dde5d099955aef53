#pragma once

// A hosted editor on the screen, seen from outside as a user sees it.

#include "HostedInstrument.h"
#include "XScreen.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"

#include "ui/editor/ApplicationToolbarComponent.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/LevelMeter.h"
#include "ui/widgets/ButtonWidget.h"

#include <cstdlib>
#include <memory>

namespace hostededitor
{
/** Where the toolbar's Play button, MIDI light and menu button sit in an editor at its default
    size: an editor of the same build in this process is laid out from the same resources. */
struct ToolbarPlaces
{
    juce::Rectangle<int> play, light, menu;
};

inline ToolbarPlaces toolbarPlaces (CorvaneAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* editor = dynamic_cast<CorvaneAudioProcessorEditor*> (created.get());
    if (editor == nullptr || editor->getToolbar() == nullptr)
        return {};

    ToolbarPlaces places;
    if (auto* play = editor->getToolbar()->getPlayButton())
        places.play = editor->getLocalArea (play, play->getLocalBounds());
    if (auto* light = testsupport::findChild<MidiActivityIndicator> (*editor))
        places.light = editor->getLocalArea (light, light->getLocalBounds());
    if (auto* menu = editor->getToolbar()->getBurgerButton())
        places.menu = editor->getLocalArea (menu, menu->getLocalBounds());
    return places;
}

/** The largest difference of one colour channel between two images over an area. */
inline int largestDifference (const juce::Image& x, const juce::Image& y, juce::Rectangle<int> area)
{
    if (! x.getBounds().contains (area) || ! y.getBounds().contains (area))
        return 256;

    int largest = 0;
    for (int py = area.getY(); py < area.getBottom(); ++py)
        for (int px = area.getX(); px < area.getRight(); ++px)
        {
            const auto a = x.getPixelAt (px, py), b = y.getPixelAt (px, py);
            largest = juce::jmax (largest, std::abs ((int) a.getRed() - (int) b.getRed()),
                                  std::abs ((int) a.getGreen() - (int) b.getGreen()),
                                  std::abs ((int) a.getBlue() - (int) b.getBlue()));
        }
    return largest;
}

/** The window's picture once the Play button is drawn and the toolbar's row stays the same
    for 200 ms; an invalid image if that does not happen within ten seconds. Only the toolbar
    counts: the tab below may animate (an empty layer's record and load buttons pulse). */
inline juce::Image settledPicture (const xscreen::Screen& screen, void* window, juce::Rectangle<int> play)
{
    juce::Image last;
    auto lastChange = juce::Time::getMillisecondCounter();

    const auto settled = testsupport::pumpMessagesUntil ([&]
    {
        auto picture = screen.capture (window);
        if (! picture.isValid())
            return false;

        const auto toolbarRow = picture.getBounds().withHeight (play.getBottom() + 2);
        if (! last.isValid() || largestDifference (picture, last, toolbarRow) != 0)
        {
            last = picture;
            lastChange = juce::Time::getMillisecondCounter();
            return false;
        }

        const auto drawn = picture.getPixelAt (play.getCentreX(), play.getCentreY()) != picture.getPixelAt (play.getX() - 2, play.getCentreY());
        return drawn && juce::Time::getMillisecondCounter() - lastChange >= 200;
    }, 10000);

    return settled ? last : juce::Image();
}

/** A hosted editor on the screen with its top left corner at the given position. */
inline std::unique_ptr<juce::AudioProcessorEditor> openEditor (hostedinstrument::HostedInstrument& instrument, juce::Point<int> at)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instrument.plugin->createEditor());
    if (editor == nullptr)
        return {};
    editor->setTopLeftPosition (at);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

/** Takes a hosted editor off the screen and deletes it; the framework's embedding posts work
    of its own from its X event handling, which runs first (see Vst3HostTest.cpp). */
inline void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    editor->removeFromDesktop();
    testsupport::pumpMessagesFor (50);
    editor.reset();
    testsupport::pumpMessagesFor (20);
}
} // namespace hostededitor
