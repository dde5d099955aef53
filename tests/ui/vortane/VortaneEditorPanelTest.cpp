/*
 * Exercises the panel that edits one vortane unit, from text fields, sliders, toggles and combos
 * down to the unit's data and the plugin parameters. Data flows both ways: a control callback
 * writes the unit and raises the rig's edit and routing counts, while refreshControls copies the
 * unit into the controls and must leave those counts alone. Tests that change a unit directly
 * therefore call refreshControls before they look at the controls. Two plain tests cover the
 * helpers for speed texts and destination positions.
 */
#include "VortaneTabSupport.h"

#include "params/ModulationDestinationKeys.h"
#include "support/RunInResourceCopy.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/ValueFormatting.h"

#include <cmath>

namespace vortaneeditorpaneltest
{
using vortanetabtest::Panel;
using vortanetabtest::TabRig;

/** Counts the gestures and value changes of one parameter. */
struct ParameterProbe : juce::AudioProcessorParameter::Listener
{
    // Registers for the probe's whole lifetime and unregisters in the destructor, so the parameter
    // must outlive the probe.
    explicit ParameterProbe (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterProbe() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    // Counts starts only, so a matching begin and end make one gesture.
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, gestures = 0;
};

class VortanePanel : public testing::Test
{
protected:
    VortanePanel() { rig.make(); }

    Panel& panel() { return rig.panel (0); }
    VortaneData& unit() { return rig.unit (0); }
    TextEditWidget& speedField() { return *rig.wired<TextEditWidget> (0, "vort_edit_beats_input"); }
    SliderWidget& speedSlider() { return *rig.wired<SliderWidget> (0, "vort_edit_beats_slider"); }

    // Writes the flag straight into the unit and refreshes, which switches the controls without
    // going through the toggle or counting as an edit.
    void setSync (bool sync)
    {
        unit().sync = sync;
        panel().refreshControls();
    }

    /** Types a whole text into the speed field, as one edit. */
    void typeSpeed (const juce::String& text)
    {
        // Calls the field's own callback, so the parsing code runs as it does for typed input,
        // without keyboard focus.
        auto& field = speedField();
        ASSERT_TRUE (field.onTextChange != nullptr);
        field.onTextChange (text);
    }

    TabRig rig;
};

//==============================================================================
TEST (VortaneSpeedText, FormatsBeatsSecondsAndMinutes)
{
    struct Case
    {
        float value;
        bool sync;
        const char* text;
    };
    // The format is picked before rounding, so 59.999 stays in seconds as "60.00s". From a minute
    // on, halves round to the even second: 90.5 gives 1:30 and 91.5 gives 1:32.
    const Case cases[] = {
        { 16.0f, true, "16.0" }, { 8.0f, false, "8.00s" },   { 59.999f, false, "60.00s" }, { 60.0f, false, "1:00" },
        { 90.5f, false, "1:30" }, { 91.5f, false, "1:32" }, { 300.0f, false, "5:00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatVortaneSpeedText (c.value, c.sync), c.text) << c.value;
}

TEST (VortaneDestinations, PositionsAndChoicesMeetInTheCatalogue)
{
    const auto* entry = getModulationDestinationByIndex (2);
    ASSERT_NE (entry, nullptr);
    ASSERT_EQ (entry->mode, 1);

    EXPECT_EQ (destinationPositionForTap ("__select_destination__", 0), 0);
    EXPECT_EQ (destinationPositionForTap ("", 0), 1);
    // Position 0 is the prompt and 1 is None, so an entry is at its index + 1: index 2 is position
    // 3.
    EXPECT_EQ (destinationPositionForTap (entry->key, 1), 3);
    EXPECT_EQ (destinationPositionForTap (entry->key, 0), 1) << "the key with another mode matches nothing";
    EXPECT_EQ (destinationPositionForTap ("dest:99999", 0), 1);

    // An older parameter id finds the entry its key names.
    const auto key = modulationDestinationKeyFromId ("level_1", 1);
    const auto* level = findModulationDestination (key, 1);
    ASSERT_NE (level, nullptr);
    // The old id and the key made from it must lead to the same entry, otherwise taps stored with
    // an id would show None.
    EXPECT_EQ (destinationPositionForTap ("level_1", 1), level->index + 1);

    EXPECT_EQ (destinationChoiceForPosition (0).destination, "__select_destination__");
    EXPECT_EQ (destinationChoiceForPosition (1).destination, "");
    EXPECT_EQ (destinationChoiceForPosition (3).destination, entry->key);
    EXPECT_EQ (destinationChoiceForPosition (3).mode, 1);
    // A position outside the list falls back to None and not to the prompt.
    EXPECT_EQ (destinationChoiceForPosition (100000).destination, "");
}

//==============================================================================
TEST_F (VortanePanel, TypedSpeedTextsSetTheSpeedOrChangeNothing)
{
    struct Case
    {
        bool sync;
        const char* typed;
        float expected; // 0: nothing changes
        const char* shown;
    };
    // A colon means minutes and seconds only when sync is off; with sync on, "1:30" is read up to
    // the colon as 1 beat. A number out of range is refused and not clamped: 5:01 is 301 seconds
    // against a limit of 300, and 129 beats exceed 128. Trailing units are ignored.
    const Case cases[] = {
        { false, "1:30", 90.0f, "1:30" },  { true, "1:30", 1.0f, "1.0" },    { false, ":30", 0.0f, ":30" },
        { false, "0:00", 0.0f, "0:00" },   { false, "5:01", 0.0f, "5:01" },  { false, "5:00", 300.0f, "5:00" },
        { true, "128s", 128.0f, "128.0" }, { true, "129", 0.0f, "129" },     { false, "8.004s", 8.004f, "8.00s" },
        { true, " 2.5 beats", 2.5f, "2.5" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same two speeds, so a refused text can be recognised by the
        // old value.
        unit().beats = 16.0f;
        unit().timeSeconds = 8.0f;
        setSync (c.sync);
        // Reset after setSync so that the count covers the typed text alone.
        rig.edits = 0;

        typeSpeed (c.typed);
        // The field shows what the user typed until a valid value rewrites it.
        speedField().setText (speedField().getText());

        const auto stored = c.sync ? unit().beats : unit().timeSeconds;
        const auto before = c.sync ? 16.0f : 8.0f;
        // "8.004s" is stored as 8.004 although the field shows 8.00s, so the readout must not be
        // parsed back into the unit.
        EXPECT_NEAR (stored, c.expected > 0.0f ? c.expected : before, 1.0e-5f) << c.typed;
        EXPECT_EQ (rig.edits, c.expected > 0.0f ? 1 : 0) << c.typed;
        if (c.expected > 0.0f)
        {
            EXPECT_EQ (speedField().getText(), c.shown) << c.typed;
            EXPECT_NEAR (speedSlider().getValue(), c.expected, 1.0e-3f) << c.typed;
        }
    }
}

TEST_F (VortanePanel, TempoTextsSetTheStandaloneTempoInQuarterSteps)
{
    auto* tempoField = rig.wired<TextEditWidget> (0, "vort_edit_tempo_input");
    ASSERT_NE (tempoField, nullptr);
    auto* bpm = rig.processor.getParameters().getParameter ("standalone_bpm");
    ASSERT_NE (bpm, nullptr);
    EXPECT_EQ (tempoField->getText(), "120.0");

    const auto tempo = [&] { return bpm->convertFrom0to1 (bpm->getValue()); };

    struct Case
    {
        const char* typed;
        float expected;
        const char* rewritten;
    };
    // Here values out of range are clamped, to 20 and 300, and others go to the nearest quarter:
    // 120.4 is 0.15 from 120.25 but 0.1 from 120.5.
    const Case cases[] = {
        { "19", 20.0f, "20.0" }, { "500", 300.0f, "300.0" }, { "120.1", 120.0f, "120.0" }, { "120.4", 120.5f, "120.5" },
    };

    for (const auto& c : cases)
    {
        bpm->setValueNotifyingHost (bpm->convertTo0to1 (90.0f));
        tempoField->onTextChange (c.typed);
        EXPECT_NEAR (tempo(), c.expected, 0.01f) << c.typed;

        // Back to 90 before the second route, so that Return has to set the tempo by itself and
        // cannot pass on the result of onTextChange.
        bpm->setValueNotifyingHost (bpm->convertTo0to1 (90.0f));
        tempoField->setText (c.typed);
        EXPECT_FALSE (tempoField->onReturnPressed()) << "the field gives up the focus";
        EXPECT_NEAR (tempo(), c.expected, 0.01f) << c.typed;
        EXPECT_EQ (tempoField->getText(), c.rewritten) << c.typed;
    }

    // Zero, negative and unreadable texts are ignored and not clamped to 20, and the field keeps
    // what was typed.
    for (const auto* ignored : { "0", "abc", "-5" })
    {
        bpm->setValueNotifyingHost (bpm->convertTo0to1 (90.0f));
        tempoField->setText (ignored);
        tempoField->onReturnPressed();
        EXPECT_NEAR (tempo(), 90.0f, 0.01f) << ignored;
        EXPECT_EQ (tempoField->getText(), ignored);
    }
}

TEST_F (VortanePanel, SpeedParametersAreWrittenOnlyWhenTheyDifferInAGesture)
{
    auto& parameters = rig.processor.getParameters();
    ParameterProbe sync (*parameters.getParameter ("vortane_1_sync"));
    ParameterProbe beats (*parameters.getParameter ("vortane_1_beats"));
    ParameterProbe time (*parameters.getParameter ("vortane_1_time"));

    // The push compares the unit with its three parameters and writes just those that differ, so
    // the host sees no needless automation. Changing the beats must leave sync and time alone.
    panel().pushSpeedParameters();
    EXPECT_EQ (sync.changes + beats.changes + time.changes, 0) << "the fresh unit matches its parameters";

    unit().beats = 32.0f;
    panel().pushSpeedParameters();
    EXPECT_EQ (beats.changes, 1);
    EXPECT_EQ (beats.gestures, 1);
    EXPECT_EQ (sync.changes + time.changes, 0);
    EXPECT_NEAR (parameters.getParameter ("vortane_1_beats")->convertFrom0to1 (beats.parameter.getValue()), 32.0f, 0.01f);

    panel().pushSpeedParameters();
    EXPECT_EQ (beats.changes, 1) << "the same value again writes nothing";
}

TEST_F (VortanePanel, SyncSwitchesTheSpeedRangeAndReadout)
{
    auto* toggle = rig.wired<ToggleWidget> (0, "vort_edit_sync_toggle");
    ASSERT_NE (toggle, nullptr);
    auto* display = speedSlider().getValueDisplay();
    ASSERT_NE (display, nullptr);

    // The two speeds get different values, so the slider shows which one it was switched to.
    unit().beats = 16.0f;
    unit().timeSeconds = 42.0f;
    toggle->setToggleState (true);
    EXPECT_TRUE (unit().sync);
    EXPECT_EQ (speedSlider().getValue(), 16.0f);
    EXPECT_EQ (speedSlider().getRange().start, 0.125f);
    EXPECT_EQ (speedSlider().getRange().end, 128.0f);
    // The slider is skewed: on a linear range from 0.125 to 128, 16 beats would sit at about 0.12.
    EXPECT_NEAR (speedSlider().normaliseValue (16.0f), 0.5f, 1.0e-3f) << "16 beats sit at the centre";
    EXPECT_EQ (display->format, "Beats: %g beats");
    EXPECT_EQ (speedField().getText(), "16.0");
    EXPECT_EQ (rig.edits, 1) << "one edit, one mark";
    EXPECT_EQ (rig.routings, 1);

    toggle->setToggleState (false);
    EXPECT_FALSE (unit().sync);
    EXPECT_EQ (speedSlider().getValue(), 42.0f);
    EXPECT_EQ (speedSlider().getRange().end, 300.0f);
    EXPECT_EQ (display->format, "Time: %.2f s");
    EXPECT_EQ (speedField().getText(), "42.00s");
    EXPECT_EQ (rig.edits, 2);

    auto* label = panel().getWires().find ("vort_edit_beats_label");
    ASSERT_NE (label, nullptr);
    auto* text = dynamic_cast<TextShape*> (label->findShape ("text"));
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText(), "Time:");
    toggle->setToggleState (true);
    EXPECT_EQ (text->getText(), "Beats:");
}

TEST_F (VortanePanel, LaysTheColumnsAndStripsOutFromTheBottomUp)
{
    auto& p = panel();
    p.setBounds (0, 0, 1130, 600);
    ASSERT_NE (p.getClearStrip(), nullptr);
    ASSERT_NE (p.getMainStrip(), nullptr);
    // Strips are stacked from the bottom: 600 - 48 = 552, 2 for a separator gives 550, 42 for the
    // main strip gives 508, and 2 more give 506.
    EXPECT_EQ (p.getClearStrip()->getBounds(), juce::Rectangle<int> (0, 552, 1130, 48));
    EXPECT_EQ (p.getLowerSeparator(), juce::Rectangle<int> (0, 550, 1130, 2));
    EXPECT_EQ (p.getMainStrip()->getBounds(), juce::Rectangle<int> (0, 508, 1130, 42));
    EXPECT_EQ (p.getUpperSeparator(), juce::Rectangle<int> (0, 506, 1130, 2));
    // Height is 506 less a margin of 10 above and below, so 486. Width is 1130 less two tap
    // columns of 300, the outer margins and two gaps of 10, so 490.
    EXPECT_EQ (p.getWidget().getBounds(), juce::Rectangle<int> (320, 10, 490, 486));
    ASSERT_NE (p.getTapGroup (0), nullptr);
    // Rows of a quarter of the column less the spacing, at most the groups' own height (104 or more).
    const auto row = std::min ((486 - 3 * 8) / 4, std::max (104, p.getTapGroup (0)->getConstraints().preferredHeight.value_or (0)));
    // Integer division gives (486 - 24) / 4 = 115 as the upper limit of a row.
    EXPECT_EQ (p.getTapGroup (0)->getBounds(), juce::Rectangle<int> (10, 10, 300, row));
    // Group 5 is the second row of the right column, since each column holds four groups.
    EXPECT_EQ (p.getTapGroup (5)->getBounds(), juce::Rectangle<int> (820, 10 + row + 8, 300, row));

    p.setBounds (0, 0, 300, 600);
    // 300 less the two margins is 280. Nothing is left for the editor, whose width must become 0
    // and not negative.
    EXPECT_EQ (p.getTapGroup (0)->getWidth(), 280) << "the left column takes the whole content width";
    EXPECT_EQ (p.getWidget().getWidth(), 0);
}

TEST_F (VortanePanel, APanelWithoutTheClearStripStillBindsTheMainStrip)
{
    if (testsupport::ranInCopyWithResources ([] (const juce::File& resources)
        {
            auto yaml = resources.getChildFile ("vortane_panel.yaml");
            // The leading line break ties the match to a key at the start of a line, so that strip
            // is no longer found under its name.
            ASSERT_TRUE (yaml.replaceWithText (
                yaml.loadFileAsString().replace ("\nvortane_clear_transform_strip:", "\nunused_clear_transform_strip:")));
        }))
        return;

    auto& p = panel();
    EXPECT_EQ (p.getClearStrip(), nullptr);
    ASSERT_NE (p.getMainStrip(), nullptr);
    p.setBounds (0, 0, 1130, 600);
    // The main strip drops into the freed 48 pixels but keeps its separator below: 600 - 2 - 42 =
    // 556. The editor gains the same 48.
    EXPECT_EQ (p.getMainStrip()->getBounds(), juce::Rectangle<int> (0, 556, 1130, 42));
    EXPECT_EQ (p.getWidget().getHeight(), 486 + 48);

    rig.wired<ToggleWidget> (0, "vort_edit_scope_toggle")->setToggleState (true);
    EXPECT_EQ (unit().scope, 1);
    EXPECT_EQ (rig.edits, 1);
}

//==============================================================================
TEST_F (VortanePanel, TapGroupsShowTheUnitsTapsAndWriteThem)
{
    auto& data = rig.unit (1);
    data.clearTaps();
    // The taps get angles 0, 0.5 and 1 and depths 0.25, 0.5 and 0.75, so each group can be told
    // apart by its values.
    for (int t = 0; t < 3; ++t)
        ASSERT_TRUE (data.addTap (ModulationTap (0.5f * (float) t, 0.25f * (float) (t + 1), "", 0)));
    auto& p = rig.panel (1);
    p.refreshControls();

    for (int g = 0; g < Panel::numTapGroups; ++g)
    {
        ASSERT_NE (p.getTapGroup (g), nullptr) << g;
        EXPECT_EQ (p.getTapGroup (g)->isVisible(), g < 3) << g;
    }
    EXPECT_EQ (p.getAmountSlider (2)->getValue(), 0.75f);
    const auto* readout = p.getAmountSlider (2)->getValueDisplay();
    ASSERT_NE (readout, nullptr);
    EXPECT_EQ (formatValue (0.75, readout->format, readout->formatter), "Modulation Tap Amount: +75%");
    readout = p.getFineSlider (2)->getValueDisplay();
    ASSERT_NE (readout, nullptr);
    EXPECT_EQ (formatValue (-0.025, readout->format, readout->formatter), "Modulation Tap Fine Trim: -2.5%");
    EXPECT_EQ (p.getDestinationCombo (0)->getSelectedIndex(), 1) << "an empty key is None";
    // A group without a tap has no selection at all, which differs from None at position 1.
    EXPECT_EQ (p.getDestinationCombo (4)->getSelectedIndex(), -1);
    EXPECT_EQ (rig.edits, 0) << "a refresh writes nothing";
    EXPECT_EQ (rig.routings, 0);

    // Coarse and fine add up, limited to the depth range; the fine trim reads 0 afterwards.
    p.getAmountSlider (0)->setValue (0.9f);
    p.getFineSlider (0)->setValue (0.2f);
    // 0.9 + 0.2 is limited to 1, and below -0.95 - 0.1 is limited to -1.
    EXPECT_FLOAT_EQ (data.getTap (0).depth, 1.0f);
    p.getAmountSlider (1)->setValue (-0.95f);
    p.getFineSlider (1)->setValue (-0.1f);
    EXPECT_FLOAT_EQ (data.getTap (1).depth, -1.0f);
    // One edit and one routing change for each of the four slider moves, even where the limit cut
    // the value.
    EXPECT_EQ (rig.edits, 4);
    EXPECT_EQ (rig.routings, 4);
    p.refreshControls();
    // The depth is stored as one number, so after a refresh the coarse slider shows all of it and
    // the trim starts again from 0.
    EXPECT_EQ (p.getFineSlider (0)->getValue(), 0.0f);
    EXPECT_EQ (p.getAmountSlider (0)->getValue(), 1.0f);
    EXPECT_EQ (p.getFineAmount (0), 0.0f);

    // Prompt and None store different keys.
    p.getDestinationCombo (0)->setSelectedIndex (0);
    EXPECT_EQ (data.getTap (0).destinationHandle, "__select_destination__");
    EXPECT_EQ (data.getTap (0).mode, 0);
    p.getDestinationCombo (0)->setSelectedIndex (1);
    EXPECT_EQ (data.getTap (0).destinationHandle, "");
    p.getDestinationCombo (0)->setSelectedIndex (3);
    EXPECT_EQ (data.getTap (0).destinationHandle, getModulationDestinationByIndex (2)->key);
    EXPECT_EQ (data.getTap (0).mode, 1);
    EXPECT_FLOAT_EQ (data.getTap (0).depth, 1.0f) << "the destination keeps the depth";

    p.getSourceCombo (2)->setSelectedIndex (4);
    EXPECT_EQ (data.getTap (2).sourceSlot, 4);
    // Changing the source must not rebuild the tap: its angle of 1 stays.
    EXPECT_FLOAT_EQ (data.getTap (2).angle, 1.0f);

    // Removing tap 2 leaves two groups, showing the former taps 1 and 3.
    ASSERT_TRUE (data.removeTap (1));
    p.refreshControls();
    EXPECT_TRUE (p.getTapGroup (1)->isVisible());
    EXPECT_FALSE (p.getTapGroup (2)->isVisible());
    // The former third tap, whose source was set to 4 above, has moved into the second group.
    // Groups follow the current tap index, not a particular tap.
    EXPECT_EQ (p.getSourceCombo (1)->getSelectedIndex(), 4);

    // A late answer for a tap that is gone changes nothing.
    const auto before = rig.edits;
    // The callbacks are called directly, because group 2 is hidden but its controls still exist.
    // Each has to check the tap index before it writes.
    p.getDestinationCombo (2)->onSelectionChanged (5);
    p.getSourceCombo (2)->onSelectionChanged (5);
    p.getAmountSlider (2)->onValueChange (0.5f);
    EXPECT_EQ (data.getNumTaps(), 2);
    EXPECT_EQ (rig.edits, before);
}

TEST_F (VortanePanel, SourceListsNameTheCurvesThatHaveAnInputSource)
{
    rig.processor.setCurveInputSourceType (2, 1);
    rig.processor.setCurveInputSourceType (3, 0);
    panel().refreshControls();

    const auto& items = panel().getSourceCombo (0)->getItems();
    ASSERT_EQ (items.size(), 10);
    EXPECT_EQ (items[0], "None");
    // Item 0 is None, so curve index 2 is item 3. It has a source type and shows its name, while
    // index 3 has type 0 and shows its number, counted from 1.
    EXPECT_EQ (items[3], "Modwheel");
    EXPECT_EQ (items[4], "Curve 4");
}

TEST_F (VortanePanel, TheTransformDialsLockPathEditingAndRefreshingWritesNothing)
{
    auto* scale = rig.wired<DialWidget> (0, "vort_edit_scale_dial");
    ASSERT_NE (scale, nullptr);
    scale->setValue (1.5f);
    EXPECT_FLOAT_EQ (unit().scale, 1.5f);
    EXPECT_EQ (rig.edits, 1);
    EXPECT_EQ (rig.routings, 1);
    ASSERT_NE (panel().getWidget().getEditor(), nullptr);
    // A scale other than 1 means the points are drawn away from where they are stored, so path
    // editing is locked.
    EXPECT_TRUE (panel().getWidget().getEditor()->isTransformLocked());

    // Changing the unit behind the controls leaves the dial and the lock out of date until the
    // refresh, which must correct both without counting an edit.
    unit().scale = 1.0f;
    panel().refreshControls();
    EXPECT_FALSE (panel().getWidget().getEditor()->isTransformLocked()) << "the refresh still sets the lock";
    EXPECT_EQ (rig.edits, 1);
    EXPECT_EQ (rig.routings, 1);
}
} // namespace vortaneeditorpaneltest
