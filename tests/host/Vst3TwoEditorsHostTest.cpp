// Two instances of the built module in one host, both editors open: closing one must leave the
// other working. The hosted editors are only seen from outside, as a user sees them: their
// pixels on the screen and the pointer's clicks through the X server.

#include "HostedEditor.h"
#include "HostedInstrument.h"
#include "XScreen.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"

#include "ui/editor/ApplicationToolbarComponent.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/LevelMeter.h"
#include "ui/widgets/ButtonWidget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vst3twoeditorshosttest
{
using hostedinstrument::HostedInstrument;
using hostedinstrument::LocalInstrument;
using hostededitor::closeEditor;
using hostededitor::largestDifference;
using hostededitor::openEditor;
using hostededitor::settledPicture;
using hostededitor::toolbarPlaces;

bool settingsSayPlayIsOn (const testsupport::ScopedUserDataFolder& home)
{
    return home.get()
        .getChildFile ("TarnwickPlugins/Fellmoor/System/CorvaneUserPaths.settings")
        .loadFileAsString()
        .contains ("name=\"toolbarPlayEnabled\" val=\"1\"");
}

TEST (Vst3TwoEditors, ClosingOneEditorLeavesTheOtherRepaintingClickableAndLit)
{
    testsupport::ScopedUserDataFolder home;
    xscreen::Screen screen;
    ASSERT_TRUE (screen.isOpen()) << "no X display";

    // The local instance stores the toolbar's Play off for this user, so opening an editor
    // starts no test note; its own editor shows where the toolbar's controls are.
    LocalInstrument local;
    ASSERT_TRUE (local.ok);
    const auto places = toolbarPlaces (*local.processor);
    ASSERT_FALSE (places.play.isEmpty());
    ASSERT_FALSE (places.light.isEmpty());

    juce::VST3PluginFormat format;
    HostedInstrument a (format, juce::AudioChannelSet::stereo()), b (format, juce::AudioChannelSet::stereo());
    ASSERT_TRUE (a.ready() && b.ready());

    auto editorA = openEditor (a, { 0, 0 });
    ASSERT_NE (editorA, nullptr);
    auto* windowA = editorA->getPeer()->getNativeHandle();
    screen.keepContents (windowA);

    // A shows its toolbar; the picture is kept for later.
    const auto shownByA = settledPicture (screen, windowA, places.play);
    ASSERT_TRUE (shownByA.isValid()) << "editor A never drew its toolbar";

    // B's editor overlaps A's, fully on the screen so both can be captured.
    const juce::Point<int> placeOfB (100, 300);
    auto editorB = openEditor (b, placeOfB);
    ASSERT_NE (editorB, nullptr);
    auto* windowB = editorB->getPeer()->getNativeHandle();
    screen.keepContents (windowB);
    const auto shownByB = settledPicture (screen, windowB, places.play);
    ASSERT_TRUE (shownByB.isValid()) << "editor B never drew its toolbar";
    EXPECT_EQ (largestDifference (shownByB, shownByA, places.play), 0);


    closeEditor (editorB);

    // Each check below needs A to handle events after B went: repaints its timers ask for, a
    // click from the X server.

    // Notes light A's MIDI light. Every look at it comes after a block with a note, so its
    // fading never hides it.
    const auto unlit = screen.capture (windowA, places.light);
    const auto lit = [&]
    {
        auto midi = hostedinstrument::noteOn (64);
        midi.addEvent (juce::MidiMessage::noteOff (1, 64), hostedinstrument::blockSize / 2);
        a.render (1, midi);
        testsupport::pumpMessagesFor (40);

        const auto now = screen.capture (windowA, places.light);
        const auto centre = now.getPixelAt (now.getWidth() / 2, now.getHeight() / 2);
        return largestDifference (now, unlit, now.getBounds()) > 40 && centre.getGreen() > centre.getRed() + 40;
    };
    EXPECT_TRUE (testsupport::pumpMessagesUntil (lit, 3000)) << "editor A's MIDI light did not light";

    // A click on A's Play button latches it: the button shows it and the setting is stored.
    ASSERT_FALSE (settingsSayPlayIsOn (home));
    const auto beforeClick = screen.capture (windowA, places.play);
    screen.click (windowA, places.play.getCentre());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return settingsSayPlayIsOn (home); }, 3000))
        << "editor A did not react to the click";

    // Away from the pointer the button shows latched.
    screen.movePointer (windowA, { 600, 400 });
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
    {
        const auto now = screen.capture (windowA, places.play);
        return largestDifference (now, beforeClick, now.getBounds().reduced (2)) > 40;
    }, 3000)) << "editor A's Play button does not show latched";

    closeEditor (editorA);
}
} // namespace
