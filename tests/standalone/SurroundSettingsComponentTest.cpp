/*
 * Checks the output format list in the audio settings against a fake device: which formats it
 * offers, what choosing one does to the processor, the device and the settings, and how its state
 * is reported while the dialog is open. A test sets up the device and processor first and then
 * builds the panel, whose list reflects them from the start.
 */
#include "standalone/SurroundSettingsComponent.h"

#include "StandaloneTestSupport.h"
#include "standalone/OutputFormats.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using juce::corvane_standalone::SurroundSettingsComponent;

namespace surroundsettingscomponenttest
{
std::vector<bool> enabledItems (juce::ComboBox& list)
{
    // Goes by position and looks up the ID for each, as the two differ: stereo is at index 1 but
    // has ID 2.
    std::vector<bool> enabled;
    for (int i = 0; i < list.getNumItems(); ++i)
        enabled.push_back (list.isItemEnabled (list.getItemId (i)));
    return enabled;
}

struct SurroundSettingsTest : testing::Test
{
    // The holder is given no settings, so the property set below holds only what the panel stores.
    juce::StandalonePluginHolder holder { nullptr, false };
    juce::PropertySet settings;
};

TEST_F (SurroundSettingsTest, StereoDeviceEnablesOnlyMonoAndStereo)
{
    standalonetest::useFakeDevice (holder, 2, 2);
    SurroundSettingsComponent panel (holder, &settings);

    // Parentheses make 27 entries of false; braces would be read as a list of values.
    auto expected = std::vector<bool> (27, false);
    expected[0] = expected[1] = true;

    EXPECT_EQ (panel.getFormatList().getNumItems(), 27);
    EXPECT_EQ (enabledItems (panel.getFormatList()), expected);
    EXPECT_EQ (panel.getFormatList().getSelectedId(), 2) << "follows the processor's stereo output";
    EXPECT_FALSE (panel.getNoDeviceLabel().isVisible());
}

TEST_F (SurroundSettingsTest, WithoutADeviceEveryItemIsDisabledButTheListIsNot)
{
    holder.deviceManager.closeAudioDevice();
    SurroundSettingsComponent panel (holder, &settings);

    EXPECT_EQ (enabledItems (panel.getFormatList()), std::vector<bool> (27, false));
    EXPECT_TRUE (panel.getFormatList().isEnabled());
    EXPECT_TRUE (panel.getNoDeviceLabel().isVisible());
}

TEST_F (SurroundSettingsTest, ChoosingAFormatAppliesItWidensTheDeviceAndRemembersIt)
{
    standalonetest::useFakeDevice (holder, 8, 2);
    SurroundSettingsComponent panel (holder, &settings);

    // The synchronous notification runs the change handler inside this call, so the checks can
    // follow without pumping messages.
    panel.getFormatList().setSelectedId (9, juce::sendNotificationSync); // "5.1"

    EXPECT_EQ (holder.processor->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::create5point1());
    // The device starts with 2 of its 8 outputs active, and 5.1 needs 6.
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 6);
    // The key ends in the number of channels, here 6, and the key without a number stays
    // unwritten.
    EXPECT_EQ (settings.getValue ("corvaneOutputLayout_6"), juce::String ("5.1"));
    EXPECT_FALSE (settings.containsKey ("corvaneOutputLayout"));
}

TEST_F (SurroundSettingsTest, RefusedFormatRevertsTheListAndStoresNothing)
{
    standalonetest::useFakeDevice (holder, 8, 2);
    // Playback stops before the swap because assigning the new processor destroys the old one,
    // which the player would otherwise still be using.
    holder.stopPlaying();
    holder.processor = std::make_unique<standalonetest::StereoOnlyProcessor>();
    holder.startPlaying();

    SurroundSettingsComponent panel (holder, &settings);
    ASSERT_EQ (panel.getFormatList().getSelectedId(), 2);

    panel.getFormatList().setSelectedId (18, juce::sendNotificationSync); // "7.1"

    EXPECT_EQ (panel.getFormatList().getSelectedId(), 2);
    EXPECT_EQ (holder.processor->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    // An empty set shows that nothing was stored under any key.
    EXPECT_EQ (settings.getAllProperties().size(), 0);
}

TEST_F (SurroundSettingsTest, ListShowsNoSelectionForAnUnnamedLayout)
{
    standalonetest::useFakeDevice (holder, 8, 2);
    ASSERT_TRUE (applyOutputLayoutToProcessor (*holder.processor, juce::AudioChannelSet::discreteChannels (3)));

    SurroundSettingsComponent panel (holder, &settings);
    // An ID of 0 is how a ComboBox reports that nothing is selected.
    EXPECT_EQ (panel.getFormatList().getSelectedId(), 0);
}

TEST_F (SurroundSettingsTest, LayoutPutsTheListAtThirtyFivePercentBelowTheSelector)
{
    standalonetest::useFakeDevice (holder, 2, 2);
    SurroundSettingsComponent panel (holder, &settings);
    panel.setSize (500, 400);

    const auto item = panel.getDeviceSelector().getItemHeight();
    // The list starts at 35 percent of the width, 500 * 0.35 = 175, and takes the remaining 325.
    // It is one item high at the bottom edge, so an item height of 24 would put its top at 376.
    EXPECT_EQ (panel.getFormatList().getBounds(), juce::Rectangle<int> (175, 400 - item, 325, item));
    // The selector then fits its own height to its controls, so only its top edge and width stay.
    const auto selector = panel.getDeviceSelector().getBounds();
    EXPECT_EQ (selector.getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (selector.getWidth(), 500);
}

TEST_F (SurroundSettingsTest, PickerStateFollowsTheNewestOpenDialog)
{
    using juce::corvane_standalone::getOutputFormatPickerState;
    EXPECT_EQ (juce::JSON::toString (getOutputFormatPickerState(), true), juce::String ("{\"open\": false}"));

    standalonetest::useFakeDevice (holder, 2, 2);
    juce::corvane_standalone::showAudioSettingsDialog (holder, &settings);

    // This is a snapshot, so the state has to be fetched again to see the dialog close.
    auto state = getOutputFormatPickerState();
    EXPECT_TRUE ((bool) state["open"]);
    EXPECT_TRUE ((bool) state["enabled"]);
    EXPECT_TRUE ((bool) state["visible"]);
    EXPECT_EQ (state["selected_text"].toString(), juce::String ("Stereo (2 of 2 channels used)"));
    ASSERT_EQ (state["items"].size(), 27);
    EXPECT_EQ (state["items"][0]["text"].toString(), juce::String ("Mono (1 of 1 channels used)"));
    EXPECT_TRUE ((bool) state["items"][1]["enabled"]);
    EXPECT_FALSE ((bool) state["items"][2]["enabled"]);

    // Closing finishes in the message loop, hence the wait. It also keeps the dialog from
    // outliving the holder and settings it was given.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (standalonetest::pumpMessagesUntil ([&] { return ! (bool) getOutputFormatPickerState()["open"]; }));
}
} // namespace
