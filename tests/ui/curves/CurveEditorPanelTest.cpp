/*
 * Operates the curve panel the way a user would, by choosing list items, setting sliders and
 * clicking buttons, then compares three places that have to agree: the rig's configuration, its
 * curve editor and the trees held by the processor. The tests built on the fixture start from a
 * fresh processor and rig, whose push counter shows whether an action published its result once or
 * not at all. Values written straight into the configuration reach the controls through a sync or
 * a rebuild, while a control's own handler writes the configuration first and then pushes. The
 * last tests check layout arithmetic, missing resources and drawn pixels.
 */
#include "CurvePanelTestSupport.h"

#include "params/ModulationDestinationKeys.h"
#include "support/RunInResourceCopy.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"

#include <cmath>

using namespace curvepaneltest;

namespace curveeditorpaneltest
{
class CurvePanel : public testing::Test
{
protected:
    // The body runs after the rig member has been constructed, so this changes the stored menu
    // position and does not itself touch a control.
    CurvePanel() { rig.config.inputSourceMenuIndex = inputSourceTypeToMenuIndex (CurveInputSourceType::modWheel); }

    // Compares the processor's trees for curve 0 with trees made from the live objects at this
    // moment, so a push sent before the handler had finished writing would fail here. The label
    // names the action in a failure message.
    void expectOnePushOfBothTrees (const char* what)
    {
        EXPECT_EQ (rig.pushes, 1) << what;
        EXPECT_TRUE (processor.getCurveConfigTree (0).isEquivalentTo (rig.config.toValueTree())) << what;
        EXPECT_TRUE (processor.getCurveEditorTree (0).isEquivalentTo (rig.editor.toValueTree())) << what;
        // Resetting the counter lets a test check several actions in a row. Without it the second
        // call would see 2 pushes.
        rig.pushes = 0;
    }

    /** The first listed multiplying destination with a parameter id. */
    static const ModulationDestination& vcaDestination()
    {
        // The entry has to be listed and not hidden because a test selects it through the
        // destination combo. The parameter id must exist because the test compares it with the one
        // stored in the output.
        for (const auto& entry : getModulationDestinationCatalogue())
            if (entry.mode == 1 && entry.listed && ! entry.hidden
                && parameterIdFromModulationDestinationKey (entry.key).isNotEmpty())
                return entry;
        // Throwing ends the test as a failure; there is no entry that a reference could be
        // returned to.
        throw std::runtime_error ("no (VCA) destination");
    }

    // Declaration order matters: the reference binds to the processor inside the fixture, and the
    // rig is built on that reference. Destruction runs in reverse, so the rig goes while the
    // processor still exists.
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    PanelRig rig { processor };
};

TEST_F (CurvePanel, BuildsEveryControlFromTheShippedTemplates)
{
    auto& panel = *rig.panel;
    ASSERT_NE (panel.getInputSourceCombo(), nullptr);
    ASSERT_NE (panel.getRightPanel(), nullptr);
    // Two mode buttons, two flips and the four file buttons for copy, paste, load and save. The
    // ids checked below carry the curve index 0, which keeps the controls of different curves
    // apart.
    EXPECT_EQ (panel.getNumButtons(), 8u);
    EXPECT_EQ (panel.getInputSourceCombo()->getQualifiedId(), "curve_panel_0.input_source_combo");
    EXPECT_EQ (panel.getFlipXButton()->getQualifiedId(), "curve_panel_0.flip_x");
    EXPECT_EQ (panel.getPasteButton()->getQualifiedId(), "curve_panel_0.file_paste");
    EXPECT_TRUE (panel.getLinearButton()->isLatching());
    EXPECT_TRUE (panel.getSmoothButton()->isLatching());
    EXPECT_FALSE (panel.getFlipXButton()->isLatching());
    EXPECT_EQ (panel.getFlipXButton()->getLabelText(), "Flip-X");
    EXPECT_EQ (panel.getSmoothButton()->getLabelText(), "Smooth");

    // A curve has four outputs, and the row of each has its own extra input, destination, amount
    // and fine trim.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NE (panel.getExtraInputCombo (k), nullptr) << k;
        EXPECT_NE (panel.getDestinationCombo (k), nullptr) << k;
        EXPECT_NE (panel.getAmountSlider (k), nullptr) << k;
        EXPECT_NE (panel.getFineTrimSlider (k), nullptr) << k;
    }

    EXPECT_EQ (panel.getInputSourceCombo()->getItems().size(), numInputSourceItems);
    EXPECT_EQ (panel.getInputSourceCombo()->getSelectedText(), "Modwheel");
    EXPECT_EQ (panel.getDestinationCombo (0)->getItems().size(), numModulationDestinationNames);
    EXPECT_EQ (panel.getExtraInputCombo (0)->getItems()[0], "<extra mod>");
    EXPECT_EQ (processor.getCurveInputSourceType (0), CurveInputSourceType::modWheel);
}

TEST_F (CurvePanel, EveryHandlerWritesTheConfigurationAndPushesBothTreesOnce)
{
    auto& panel = *rig.panel;
    ASSERT_NE (panel.getRightPanel(), nullptr);
    // Filling the controls with their first values must not look like user input, otherwise
    // opening the panel would already republish the curve.
    EXPECT_EQ (rig.pushes, 0) << "building pushes nothing";

    // One selection has to update the source type, the menu position, the processor and the
    // editor's bipolar flag, with a single push at the end rather than one for each value.
    panel.getInputSourceCombo()->setSelectedIndex (inputSourceTypeToMenuIndex (CurveInputSourceType::pitchBend));
    EXPECT_EQ (rig.config.inputSource, CurveInputSourceType::pitchBend);
    EXPECT_EQ (rig.config.inputSourceMenuIndex, inputSourceTypeToMenuIndex (CurveInputSourceType::pitchBend));
    EXPECT_EQ (processor.getCurveInputSourceType (0), CurveInputSourceType::pitchBend);
    EXPECT_TRUE (rig.editor.isBipolarInput());
    EXPECT_EQ (rig.sourceChanges, 1);
    expectOnePushOfBothTrees ("input source");

    panel.getInputSourceCombo()->setSelectedIndex (inputSourceTypeToMenuIndex (CurveInputSourceType::channelAftertouch));
    EXPECT_FALSE (rig.editor.isBipolarInput()) << "any other source is unipolar again";
    expectOnePushOfBothTrees ("input source back");

    // Menu positions and source types are different numberings: position 14 stands for
    // firstController + 7. The output keeps both, so a change to the list order has to keep the
    // mapping in step.
    panel.getExtraInputCombo (2)->setSelectedIndex (14);
    EXPECT_EQ (rig.config.outputs[2].inputSourceMenuIndex, 14);
    EXPECT_EQ (rig.config.outputs[2].extraInputSource, CurveInputSourceType::firstController + 7);
    expectOnePushOfBothTrees ("extra input");

    panel.getAmountSlider (1)->setValue (1.0f);
    EXPECT_EQ (rig.config.outputs[1].amount, 1.0f);
    expectOnePushOfBothTrees ("amount");

    // Amount 1.0 and fine trim 0.25 add up to 1.25. The configuration keeps the two values as set,
    // and the limit of 1 applies to the amount the processor reports.
    panel.getFineTrimSlider (1)->setValue (0.25f);
    EXPECT_EQ (rig.config.outputs[1].fineAmount, 0.25f);
    expectOnePushOfBothTrees ("fine trim");
    EXPECT_EQ (processor.getCurveOutputAmount (0, 1), 1.0f) << "the processor limits the sum to 1";

    const auto& vca = vcaDestination();
    // Positions 0 and 1 of the list are the prompt and None, so a catalogue index has to be
    // converted to a list position before it is selected.
    panel.getDestinationCombo (3)->setSelectedIndex (destinationIndexToItemId (vca.index));
    EXPECT_EQ (rig.config.outputs[3].outputMode, 1);
    EXPECT_EQ (rig.config.outputs[3].outputParameterId, parameterIdFromModulationDestinationKey (vca.key));
    EXPECT_FALSE (rig.config.outputs[3].outputSelectPrompt);
    expectOnePushOfBothTrees ("(VCA) destination");

    // Going back to the prompt must also clear the mode and parameter id of the earlier choice, or
    // the output would keep modulating its old destination.
    panel.getDestinationCombo (3)->setSelectedIndex (0);
    EXPECT_TRUE (rig.config.outputs[3].outputSelectPrompt);
    EXPECT_EQ (rig.config.outputs[3].outputMode, 0);
    EXPECT_TRUE (rig.config.outputs[3].outputParameterId.isEmpty());
    expectOnePushOfBothTrees ("prompt");

    // None and the prompt both leave the parameter id empty; the prompt flag alone tells them
    // apart.
    panel.getDestinationCombo (3)->setSelectedIndex (1);
    EXPECT_FALSE (rig.config.outputs[3].outputSelectPrompt);
    EXPECT_TRUE (rig.config.outputs[3].outputParameterId.isEmpty());
    expectOnePushOfBothTrees ("None");

    // Flips go through the editor's own change callback, which the tab publishes.
    int editorChanges = 0;
    // This assignment replaces the editor's previous change handler. The zero pushes below
    // therefore show that the flip button changes the editor and leaves publishing to whoever
    // listens to it.
    rig.editor.onChange = [&] { ++editorChanges; };
    click (*panel.getFlipYButton());
    EXPECT_EQ (editorChanges, 1);
    EXPECT_EQ (rig.pushes, 0);
}

TEST_F (CurvePanel, BuildingRebuildingAndReTextingPushNothing)
{
    auto& panel = *rig.panel;
    // These values go straight into the configuration and are states the controls cannot show as
    // they are: an extra input without a position and a destination id that the catalogue does not
    // know.
    rig.config.outputs[1].inputSourceMenuIndex = -1;
    rig.config.outputs[2].amount = 0.5f;
    rig.config.outputs[2].outputParameterId = "no_such_parameter";

    // A real selection gives the processor a known tree. The counter is cleared and the tree is
    // captured after it, so what follows is measured from this point.
    panel.getInputSourceCombo()->setSelectedIndex (5);
    rig.pushes = 0;
    const auto configBefore = processor.getCurveConfigTree (0);

    panel.createInputSourceCombo();
    panel.buildRightPanel();
    panel.buildButtons();
    panel.refreshTexts();
    panel.syncControlsFromConfig();
    panel.buildButtons();

    EXPECT_EQ (rig.pushes, 0);
    // The comparison uses the processor's tree and not the rig's configuration, because the panel
    // itself replaces the unset -1 of output 1 by 0 without publishing it.
    EXPECT_TRUE (processor.getCurveConfigTree (0).isEquivalentTo (configBefore));
    EXPECT_EQ (panel.getInputSourceCombo()->getSelectedIndex(), 5) << "the rebuilt combo keeps what its predecessor showed";
    EXPECT_EQ (panel.getExtraInputCombo (1)->getSelectedIndex(), 0);
    EXPECT_EQ (rig.config.outputs[1].inputSourceMenuIndex, 0) << "an unset extra input is stored as the prompt";
    EXPECT_EQ (panel.getAmountSlider (2)->getValue(), 0.5f);
    EXPECT_EQ (panel.getDestinationCombo (2)->getSelectedIndex(), 1) << "an unknown id shows None";
    EXPECT_EQ (rig.config.outputs[2].outputParameterId, "no_such_parameter") << "and stays until the user chooses";
    EXPECT_EQ (panel.getNumButtons(), 8u) << "a second build replaces the first set";
}

TEST_F (CurvePanel, TheModeButtonsActAsARadioPair)
{
    auto& panel = *rig.panel;
    // The mode is set before the build because the new buttons take their latched state from the
    // editor.
    rig.editor.setInterpolationMode (CurveEditor::Linear);
    panel.buildButtons();
    // Fetched after the build, since building replaces the whole set and pointers taken earlier
    // would refer to deleted buttons.
    auto* linear = panel.getLinearButton();
    auto* smooth = panel.getSmoothButton();
    ASSERT_TRUE (linear != nullptr && smooth != nullptr);
    panel.resized();
    EXPECT_TRUE (linear->isLatched());
    EXPECT_FALSE (smooth->isLatched());

    int changes = 0;
    rig.editor.onChange = [&] { ++changes; };

    // A latching button would normally switch off on a second click, which would leave neither
    // mode selected. The panel has to latch it again, and the editor reports no change because its
    // mode stays the same.
    click (*linear);
    EXPECT_TRUE (linear->isLatched()) << "the latched mode button stays latched";
    EXPECT_EQ (rig.editor.getInterpolationMode(), CurveEditor::Linear);
    EXPECT_EQ (changes, 0);

    click (*smooth);
    EXPECT_TRUE (smooth->isLatched());
    EXPECT_FALSE (linear->isLatched());
    EXPECT_EQ (rig.editor.getInterpolationMode(), CurveEditor::Smooth);
    EXPECT_EQ (changes, 1);

    click (*linear);
    EXPECT_TRUE (linear->isLatched());
    EXPECT_FALSE (smooth->isLatched());
    EXPECT_EQ (rig.editor.getInterpolationMode(), CurveEditor::Linear);
    EXPECT_EQ (changes, 2);
}

TEST_F (CurvePanel, DestinationPositionsOfOutputs)
{
    const auto& vca = vcaDestination();
    const auto vcaId = parameterIdFromModulationDestinationKey (vca.key);

    struct Case
    {
        const char* name;
        bool prompt;
        juce::String id;
        int mode;
        int position;
    };

    // The prompt row carries a valid id and mode on purpose: position 0 shows that the flag is
    // looked at before the id. An empty id and an unknown one both fall back to position 1, None.
    const Case cases[] = {
        { "prompt", true, vcaId, 1, 0 },
        { "no id", false, {}, 0, 1 },
        { "unknown id", false, "no_such_parameter", 0, 1 },
        { "(VCA)", false, vcaId, 1, destinationIndexToItemId (vca.index) },
    };

    for (const auto& c : cases)
    {
        FixedOutputSettings output;
        output.outputSelectPrompt = c.prompt;
        output.outputParameterId = c.id;
        output.outputMode = c.mode;
        EXPECT_EQ (rig.panel->destinationItemForOutput (output), c.position) << c.name;
    }
}

TEST_F (CurvePanel, ThePromptDimsTheCurveAndItsOutputs)
{
    auto& panel = *rig.panel;
    EXPECT_EQ (rig.editor.getAlpha(), 1.0f);
    EXPECT_TRUE (rig.editor.isEnabled());

    panel.getInputSourceCombo()->setSelectedIndex (0);
    EXPECT_EQ (rig.config.inputSourceMenuIndex, 0);
    EXPECT_EQ (rig.config.inputSource, CurveInputSourceType::none);
    EXPECT_FALSE (rig.editor.isEnabled());
    // In 8 bits 0.35 becomes 89 / 255, about 0.349, so an exact comparison would fail; one step of
    // 1 / 255 is allowed.
    EXPECT_NEAR (rig.editor.getAlpha(), 0.35f, 1.0f / 255.0f); // stored in 8 bits
    EXPECT_NEAR (panel.getRightPanel()->getAlpha(), 0.4f, 1.0f / 255.0f);
    EXPECT_TRUE (panel.getAmountSlider (0)->isDisabled());

    panel.getInputSourceCombo()->setSelectedIndex (2);
    EXPECT_TRUE (rig.editor.isEnabled());
    EXPECT_EQ (panel.getRightPanel()->getAlpha(), 1.0f);
    EXPECT_FALSE (panel.getAmountSlider (0)->isDisabled());

    // A stored source without a list position counts as active and shows its position.
    rig.config = {};
    rig.config.inputSource = CurveInputSourceType::modWheel;
    rig.config.inputSourceMenuIndex = -1;
    // Writing the configuration does not notify the panel, so the sync is what carries the new
    // state to the combo and the editor.
    panel.syncControlsFromConfig();
    EXPECT_EQ (panel.getInputSourceCombo()->getSelectedIndex(), 2);
    EXPECT_TRUE (rig.editor.isEnabled());
}

TEST_F (CurvePanel, LaysOutTheWorkedExample)
{
    auto& panel = *rig.panel;
    panel.setBounds (0, 0, 1000, 600);
    // The numbers below depend on the width in the template, so the test stops here if that is no
    // longer 300.
    ASSERT_EQ (panel.getRightPanel()->getConstraints().preferredWidth.value_or (0), 300);

    using R = juce::Rectangle<int>;
    // The right panel is placed from the right edge: 1000 - 20 - 300 = 680. The editor starts at
    // 170 and ends 12 pixels before it, at 668, which gives the width 498.
    EXPECT_EQ (panel.getRightPanel()->getBounds(), R (680, 20, 300, 560));
    EXPECT_EQ (rig.editor.getBounds(), R (170, 20, 498, 560));
    EXPECT_EQ (panel.getInputSourceCombo()->getBounds(), R (40, 20, 120, 28));
    // The left column is 120 pixels wide: two buttons of 56 with a gap of 8, or four of 24 with
    // three gaps of 8. Rows are 28 high and 12 apart, so they start at 20, 60, 100 and 140.
    EXPECT_EQ (panel.getLinearButton()->getBounds(), R (40, 60, 56, 28));
    EXPECT_EQ (panel.getSmoothButton()->getBounds(), R (104, 60, 56, 28));
    EXPECT_EQ (panel.getFlipXButton()->getBounds(), R (40, 100, 56, 28));
    EXPECT_EQ (panel.getFlipYButton()->getBounds(), R (104, 100, 56, 28));
    EXPECT_EQ (panel.getCopyButton()->getBounds(), R (40, 140, 24, 28));
    EXPECT_EQ (panel.getPasteButton()->getBounds(), R (72, 140, 24, 28));
    EXPECT_EQ (panel.getLoadButton()->getBounds(), R (104, 140, 24, 28));
    EXPECT_EQ (panel.getSaveButton()->getBounds(), R (136, 140, 24, 28));

    // The left column starts at x = 40, so a panel of this width has no room for it. Sizes must
    // end at empty and not turn negative.
    panel.setBounds (0, 0, 40, 600);
    // The box of outputs is left out: the toolkit's boxes grow back to their minimum size.
    const juce::Component* controls[] = { &rig.editor, panel.getInputSourceCombo(),
                                          panel.getLinearButton(), panel.getSmoothButton(), panel.getFlipXButton(),
                                          panel.getFlipYButton(), panel.getCopyButton(), panel.getPasteButton(),
                                          panel.getLoadButton(), panel.getSaveButton() };
    for (const auto* control : controls)
        EXPECT_TRUE (control->getBounds().isEmpty()) << control->getBounds().toString();
}

TEST_F (CurvePanel, WithoutResourcesThePanelStillEditsAndPushes)
{
    // This second panel shares the processor but works on curve 3, apart from the rig on curve 0.
    // It has no templates or texts to build from.
    PanelRig bare (processor, 3, false);
    EXPECT_EQ (bare.panel->getInputSourceCombo(), nullptr);
    EXPECT_EQ (bare.panel->getRightPanel(), nullptr);
    EXPECT_EQ (bare.panel->getNumButtons(), 0u);
    EXPECT_EQ (bare.panel->localise ("$locales.control_curve.linear", "Linear"), "Linear");

    bare.panel->setBounds (0, 0, 1000, 600);
    // Without a right panel the editor takes over its space up to the margin: 1000 - 20 - 170 =
    // 810.
    EXPECT_EQ (bare.editor.getBounds(), juce::Rectangle<int> (170, 20, 810, 560));

    bare.panel->refreshTexts();
    bare.panel->syncControlsFromConfig();
    bare.panel->pushToProcessor();
    // A count of 1 belongs to the explicit push; refreshing and syncing with no controls added
    // none.
    EXPECT_EQ (bare.pushes, 1);
    EXPECT_TRUE (processor.getCurveConfigTree (3).isEquivalentTo (bare.config.toValueTree()));
}

TEST_F (CurvePanel, APanelWithoutItsComboStartsTheModeRowAtTheTop)
{
    // The lambda edits a copy of the resources, and a true result means the test has been run
    // there, so this pass returns. The definition and its references are renamed together, which
    // leaves the other combos with a template.
    if (testsupport::ranInCopyWithResources ([] (const juce::File& resources)
        {
            auto yaml = resources.getChildFile ("curve_panel.yaml");
            ASSERT_TRUE (yaml.replaceWithText (yaml.loadFileAsString().replace ("\ncurve_combobox:", "\nunused_combobox:")
                                                   .replace ("template: curve_combobox\n", "template: unused_combobox\n")));
        }))
        return;

    PanelRig bare (processor, 1);
    EXPECT_EQ (bare.panel->getInputSourceCombo(), nullptr);
    ASSERT_NE (bare.panel->getLinearButton(), nullptr);
    bare.panel->setBounds (0, 0, 1000, 600);
    // Without the combo its height of 28 drops out but the gap stays: 20 + 12 = 32 instead of 20 +
    // 28 + 12 = 60.
    EXPECT_EQ (bare.panel->getLinearButton()->getBounds(), juce::Rectangle<int> (40, 32, 56, 28));

    // Learning still ends, with nothing to select.
    bare.panel->getExtraInputCombo (0)->triggerMidiAssign();
    // The assign mode is reached through a free function and is not part of the panel, so it is
    // ended here while the panel that started it still exists.
    auto& mode = getInputSourceAssignMode();
    EXPECT_TRUE (mode.active);
    mode.end();
}

TEST_F (CurvePanel, TheScreenshotShowsTheControlsAtTheirPlaces)
{
    auto& panel = *rig.panel;
    rig.editor.setInterpolationMode (CurveEditor::Linear);
    panel.syncControlsFromConfig();
    panel.setBounds (0, 0, 1000, 600);

    const auto save = [] (const juce::Image& image, const char* name)
    {
        const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
        // An output stream on an existing file continues at its end, so the old picture has to be
        // deleted first or the new one would be appended to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    };

    const auto active = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    save (active, "curve-panel.png");

    // The combo's left edge is drawn where the layout put it, the panel's own fill around it.
    EXPECT_EQ (active.getPixelAt (5, 5), panel.getStyle().background);
    // The pixel lies 5 to the right of the combo's left edge at 40 and halfway down its height of
    // 28.
    EXPECT_NE (active.getPixelAt (45, 34), panel.getStyle().background) << "the input-source combo";
    EXPECT_NE (active.getPixelAt (700, 300), panel.getStyle().background) << "the right panel";

    panel.getInputSourceCombo()->setSelectedIndex (0);
    const auto dimmed = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    save (dimmed, "curve-panel-dimmed.png");
    // The selection of the prompt is the one change between the two snapshots, so a different
    // colour at the same pixel comes from the lowered alpha.
    EXPECT_NE (dimmed.getPixelAt (700, 300), active.getPixelAt (700, 300)) << "the right panel is dimmed";
    EXPECT_NE (dimmed.getPixelAt (400, 300), active.getPixelAt (400, 300)) << "the editor is dimmed";
}

// The live-input line and the dot where it meets the curve are seen on the plot in every
// theme; the accessible ones promise the contrast of graphics that carry meaning.
TEST_F (CurvePanel, TheLiveInputLineAndItsDotStandOutInEveryTheme)
{
    // The ratio runs from 1 for equal colours to 21 for black and white, (1 + 0.05) / (0 + 0.05).
    // Taking the larger luminance on top makes the order of the arguments irrelevant.
    const auto contrast = [] (juce::Colour a, juce::Colour b)
    {
        const auto luminance = [] (juce::Colour c)
        {
            // Colour bytes are gamma-encoded. They have to be made linear before the weighted sum,
            // or dark colours would count as far too bright.
            const auto channel = [] (juce::uint8 v)
            {
                const auto x = v / 255.0;
                return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
        };
        const auto la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    };

    auto& resources = *processor.getEditorSide().getResourceManager();
    const auto themes = resources.getThemeIds();
    // An empty theme list would let the loop pass without checking a single colour.
    ASSERT_GE (themes.size(), 5);

    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme.toStdString());
        ASSERT_TRUE (resources.activateTheme (theme));
        const auto minimum = theme.startsWith ("accessible") ? 3.0 : 1.2;

        CurveEditor editor;
        // The resolver answers for the active theme, so the style has to be read after the
        // activation above.
        editor.style = themedCurveEditorStyle (resources.getPropertyResolver());
        editor.setSize (480, 360);
        editor.inputMarker = 0.25f;
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            // The inner block destroys the graphics context before pixels are read, so drawing to
            // the image has finished by then.
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }

        // Plot (40, 40, 400, 280): the line at x = 140, the straight curve meets it at y = 250.
        const auto background = image.getPixelAt (150, 100);
        // The reference colour is taken from the same image 10 pixels to the right of the line, so
        // the ratio compares what is really drawn in this theme.
        EXPECT_GE (contrast (image.getPixelAt (140, 100), background), minimum) << "the input line";
        EXPECT_GE (contrast (image.getPixelAt (140, 250), background), minimum) << "its dot on the curve";
    }
}

} // namespace curveeditorpaneltest
