/*
 * Tests the surround commands against a real editor and processor: selecting a layer or delay,
 * clicking a record button, and computing speaker gains for a named layout. Requests go through
 * the editor's own CommandInterface, and their effect is then read back from the tab, its
 * controller or the processor, not from the reply alone. Commands count layers and delays from 1
 * while the C++ calls count from 0, so layer 2 in a request is index 1 in a check. The record
 * tests must first bring the Editor tab to the front and select a layer, since that choice decides
 * which strip accepts a click.
 */
#include "automation/CommandInterface.h"
#include "automation/SurroundTools.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SurroundScene.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"

#include "automation/PipeTestSupport.h"
#include "automation/ToolRequests.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace surroundtoolstest
{
juce::StringArray keyOrder (const juce::var& reply)
{
    return toolrequests::keyOrder (reply);
}

/** The real editor over a prepared processor; its own interface answers. */
class SurroundTools : public ::testing::Test
{
protected:
    SurroundTools()
    {
        processor.prepareToPlay (48000.0, 256);
        // The cast leaves editor null if the processor creates another type. commands() and run()
        // dereference it unchecked, so a test has to rely on it being there or assert it first.
        editor.reset (dynamic_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    }

    // JUCE expects an editor to be deleted before the processor it belongs to.
    ~SurroundTools() override { editor.reset(); }

    CommandInterface& commands() { return *editor->getCommandInterface(); }
    juce::var run (const juce::String& command, const toolrequests::Keys& entries = {})
    {
        return toolrequests::dispatch (commands(), command, entries);
    }

    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    CorvaneAudioProcessor processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

TEST_F (SurroundTools, SelectionToolsWithoutTheTabSayWhy)
{
    PresetBrowserModel model;
    std::string folder;
    WidgetWireRegistry registry;
    juce::Component bare;
    // A plain component stands where the editor would be, so the interface finds no surround tab.
    // The keys sent below name an existing layer, which leaves the missing tab as the only reason
    // to refuse.
    CommandInterface ci (bare, processor, model, folder, registry);

    EXPECT_EQ (surroundtools::getSharedSurroundTab (ci), nullptr);
    for (const auto* command : { "select_shared_surround_target", "get_shared_surround_selection" })
        EXPECT_EQ (toolrequests::dispatch (ci, command, toolrequests::Keys { { "kind", "layer" }, { "index", 1 } })["error"].toString(),
                   "Shared surround tab not available");
}

TEST_F (SurroundTools, TargetsAreCheckedInOrderAndSelectedLikeAClick)
{
    ASSERT_NE (editor, nullptr);
    auto* tab = surroundtools::getSharedSurroundTab (commands());
    ASSERT_EQ (tab, editor->getSurroundTab());
    auto* controller = tab->getMainController();
    ASSERT_NE (controller, nullptr);
    // Clears the selection in row 0, so the first reply and the check after the refusals both
    // start from a known -1.
    controller->selectDot (0, -1);

    auto reply = run ("get_shared_surround_selection");
    // With nothing selected the reply leaves out the layer and delay keys instead of sending a
    // placeholder.
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "selected_dot_index" }));
    EXPECT_EQ ((int) reply["selected_dot_index"], -1);

    struct Case
    {
        juce::var kind, index;
        const char* error;
    };
    // The limit depends on the kind: 5 is a good layer but too high for a delay. The last two rows
    // use an index valid for both kinds, so only the kind can be at fault.
    const Case refused[] = {
        { "layer", 0, "Invalid layer (must be 1-8)" },
        { "layer", 9, "Invalid layer (must be 1-8)" },
        { "delay", 5, "Invalid delay (must be 1-4)" },
        { "delay", 0, "Invalid delay (must be 1-4)" },
        { "dot", 1, "Invalid kind (must be 'layer' or 'delay')" },
        { juce::var(), 1, "Invalid kind (must be 'layer' or 'delay')" },
    };
    for (const auto& c : refused)
    {
        reply = run ("select_shared_surround_target", { { "kind", c.kind }, { "index", c.index } });
        EXPECT_FALSE ((bool) reply["success"]);
        EXPECT_EQ (reply["error"].toString(), c.error);
    }
    // No refused request may have touched the selection.
    EXPECT_EQ (controller->getRowState (0).selectedDot, -1);

    // The kind is trimmed and lower-cased before it is compared, and the reply carries the cleaned
    // form.
    reply = run ("select_shared_surround_target", { { "kind", " Delay " }, { "index", 2 } });
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "kind", "index", "dot_index" }));
    EXPECT_EQ (reply["kind"].toString(), "delay");
    EXPECT_EQ ((int) reply["index"], 2);
    // Layers take dots 0 to 7 and delays follow from 8, so delay 2 is dot 8 + 2 - 1 = 9.
    EXPECT_EQ ((int) reply["dot_index"], 9);
    EXPECT_EQ (tab->getSelectedDelay(), 1) << "the tab shows delay b's editor";

    reply = run ("get_shared_surround_selection");
    // Only the key of the selected kind is present: selected_delay here, selected_layer further
    // down.
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "selected_dot_index", "selected_delay" }));
    EXPECT_EQ ((int) reply["selected_delay"], 2);

    // The index may also come as text; "3" is read as layer 3, which is dot 2.
    reply = run ("select_shared_surround_target", { { "kind", "layer" }, { "index", "3" } });
    EXPECT_EQ ((int) reply["dot_index"], 2);
    reply = run ("get_shared_surround_selection");
    EXPECT_EQ ((int) reply["selected_dot_index"], 2);
    EXPECT_EQ ((int) reply["selected_layer"], 3);
    EXPECT_EQ (tab->getSelectedLayer(), 2);
}
}

namespace surroundtoolstest
{
// The record click reaches the Editor tab's button through the simulated mouse; the tab takes
// presses only on the strip of the layer it shows.
TEST_F (SurroundTools, AnUnlatchedRecordClickPressesTheEditorTabsRecordButton)
{
    ASSERT_NE (editor, nullptr);
    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::editor));
    auto* tab = editor->getSurroundTab();
    ASSERT_NE (editor->getWireRegistry().find ("ss_layer_2_record_btn"), nullptr);
    ASSERT_TRUE ((bool) run ("select_shared_surround_target", { { "kind", "layer" }, { "index", 2 } })["success"]);
    // Layer 2 is index 1 here. The value is compared before and after, so the test does not depend
    // on where the counter starts.
    const auto before = tab->getRecordGeneration (1);

    const auto reply = run ("click_record", { { "layer", 2 } });
    EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layer_recording" }));
    EXPECT_TRUE ((bool) reply["success"]);
    EXPECT_GT (tab->getRecordGeneration (1), before) << "press and release reached the tab";
    // The test does not demand that recording has begun, only that the reply agrees with the
    // processor's state after the click.
    EXPECT_EQ ((bool) reply["layer_recording"], processor.isLayerRecording (1));
}
}

namespace surroundtoolstest
{
// A strip the tab does not show greys its buttons out: a click there would press nothing.
TEST_F (SurroundTools, ARecordClickOnAStripThatIsNotShownIsRefused)
{
    ASSERT_NE (editor, nullptr);
    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::editor));
    auto* tab = editor->getSurroundTab();
    ASSERT_TRUE ((bool) run ("select_shared_surround_target", { { "kind", "layer" }, { "index", 2 } })["success"]);
    // The registry knows the button even while its strip is hidden, so the refusal below comes
    // from the disabled state and not from a failed lookup.
    auto* strip = editor->getWireRegistry().find ("ss_layer_5_record_btn");
    ASSERT_NE (strip, nullptr);
    ASSERT_FALSE (strip->isEnabled());
    const auto before = tab->getRecordGeneration (4);

    const auto reply = run ("click_record", { { "layer", 5 } });
    EXPECT_FALSE ((bool) reply["success"]);
    EXPECT_EQ (reply["error"].toString(), "Record button for layer 5 is disabled");
    // The refusal must come before any mouse event is sent: neither the tab's counter nor the
    // processor may change.
    EXPECT_EQ (tab->getRecordGeneration (4), before);
    EXPECT_FALSE (processor.isLayerRecording (4));
}
}

namespace surroundtoolstest
{
TEST_F (SurroundTools, GainsFollowTheMasterPannerForExactlyNamedLayouts)
{
    const juce::String names = ". Use: stereo, quad, 5.1, 7.1, 5.1.2, 7.1.4";
    // Layout names must match exactly, unlike the kind of a selection: case, a leading space and
    // an empty name are all refused, and the name is quoted back as it was given.
    for (const auto* name : { "Stereo", " stereo", "", "5.1.4" })
        EXPECT_EQ (run ("get_surround_gains", { { "layout", name }, { "layer", 1 } })["error"].toString(),
                   "Unknown layout: " + juce::String (name) + names);
    // "Stereo" is itself an unknown layout, yet the layer error is the one returned, so the layer
    // is checked before the name.
    for (const auto& layer : { juce::var (0), juce::var (9), juce::var() })
        EXPECT_EQ (run ("get_surround_gains", { { "layout", "Stereo" }, { "layer", layer } })["error"].toString(), "Layer must be 1-8");

    auto& tree = processor.getParameters();
    std::vector<float> before;
    // The processor's own getParameters returns the parameter tree and hides the JUCE method of
    // that name; the cast reaches the plain list. The values are kept to show that asking for
    // gains changes no parameter.
    for (auto* parameter : static_cast<juce::AudioProcessor&> (processor).getParameters())
        before.push_back (parameter->getValue());
    const auto engineGains = processor.getSurroundScene().getPanner()->getInputGains (0);

    struct Expected
    {
        const char* name;
        int channels, mainSpeakers;
        bool height;
    };
    // Layouts with an LFE have one channel more than main speakers, because that channel is not
    // panned: 7.1.4 has 12 channels and 11 speakers. Stereo and quad have no such channel, so
    // their counts are equal.
    for (const auto& e : { Expected { "stereo", 2, 2, false }, Expected { "quad", 4, 4, false }, Expected { "5.1", 6, 5, false },
                           Expected { "7.1", 8, 7, false }, Expected { "5.1.2", 8, 7, true }, Expected { "7.1.4", 12, 11, true } })
    {
        const auto reply = run ("get_surround_gains", { { "layout", e.name }, { "layer", 3 } });
        ASSERT_TRUE ((bool) reply["success"]) << e.name;
        EXPECT_EQ (keyOrder (reply), juce::StringArray ({ "success", "layout", "num_channels", "num_main_speakers", "has_height",
                                                          "pan_x", "pan_y", "pan_z", "width_x", "width_y", "width_z",
                                                          "dbap_gains", "dbap_gain_count" }));
        EXPECT_EQ (reply["layout"].toString(), e.name);
        EXPECT_EQ ((int) reply["num_channels"], e.channels) << e.name;
        EXPECT_EQ ((int) reply["num_main_speakers"], e.mainSpeakers) << e.name;
        EXPECT_EQ ((bool) reply["has_height"], e.height) << e.name;

        const auto gains = reply["dbap_gains"];
        EXPECT_EQ ((int) reply["dbap_gain_count"], gains.size());
        EXPECT_LE (gains.size(), e.mainSpeakers);
        EXPECT_GT (gains.size(), 0) << e.name;
        double power = 0.0;
        for (int i = 0; i < gains.size(); ++i)
            power += (double) gains[i] * (double) gains[i];
        // The gains keep constant power, so their squares add up to 1; two equal stereo gains of
        // about 0.7071 give 0.5 + 0.5. A speaker missing from the list would take its share away
        // and pull the sum below 1.
        EXPECT_NEAR (power, 1.0, 1.0e-3) << e.name << ": every speaker of the layout takes part";

        for (const auto& [key, id] : { std::pair { "pan_x", "master_panner_x" }, std::pair { "width_y", "master_panner_extent_y" } })
        {
            auto* parameter = tree.getParameter (id);
            // No parameter has been moved yet, so the reply must hold the defaults, converted from
            // the 0 to 1 form to real units. They are the master panner's, although layer 3 was
            // asked for.
            EXPECT_FLOAT_EQ ((float) (double) reply[key], parameter->convertFrom0to1 (parameter->getDefaultValue())) << key;
        }
    }

    std::vector<float> after;
    for (auto* parameter : static_cast<juce::AudioProcessor&> (processor).getParameters())
        after.push_back (parameter->getValue());
    EXPECT_EQ (before, after);
    const auto engineAfter = processor.getSurroundScene().getPanner()->getInputGains (0);
    EXPECT_EQ (engineAfter.count, engineGains.count);

    // A source moved to the right is louder on the right.
    auto* x = tree.getParameter ("master_panner_x");
    // setValueNotifyingHost takes a value from 0 to 1, so the end of the real range is converted
    // first.
    x->setValueNotifyingHost (x->convertTo0to1 (x->getNormalisableRange().end));
    const auto right = run ("get_surround_gains", { { "layout", "stereo" }, { "layer", 1 } });
    EXPECT_FLOAT_EQ ((float) (double) right["pan_x"], x->getNormalisableRange().end);
    // In stereo, gain 0 is the left speaker and gain 1 the right.
    EXPECT_GT ((double) right["dbap_gains"][1], (double) right["dbap_gains"][0]);
}
}
