/*
 * Plays and draws controller curves through the real processor with its editor open, so a curve is
 * checked as a user meets it: seen as pixels, dragged with the mouse, heard as a level and saved
 * with the state. The fixture opens the editor on its Controllers tab. The tests change a curve
 * there, render audio from MIDI messages and judge the sound by comparing peaks measured in the
 * same test. A second instance with its own editor then takes the saved state, which shows that
 * the curve and its sound travel together.
 */
#include "../editor/EditorTestSupport.h"
#include "../widgets/ControlTestSupport.h"

#include "support/LayerSignal.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/curves/CurveEditorPanel.h"
#include "ui/curves/CurveOverviewCell.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <vector>

namespace controllerstabeditortest
{
constexpr int blockSize = 128;

/** The real processor and editor, with the editor's Controllers tab current. */
class ControllersInEditor : public testing::Test
{
protected:
    ControllersInEditor()
    {
        processor.prepareToPlay (48000.0, blockSize);
        editor = fixture.openEditor();
        // A component counts as showing once it is visible inside a window on the desktop, and the
        // isShowing checks below depend on that.
        editor->addToDesktop (0);
        editor->setVisible (true);
        tab = controllersOf (*editor);
    }

    ~ControllersInEditor() override
    {
        editor->removeFromDesktop();
        // The editor goes before the processor it was opened on is released. The tab pointer
        // refers into the editor, so it must not be used from here on.
        editor.reset();
        processor.releaseResources();
    }

    // Makes the Controllers tab current before fetching its component, so the caller gets the page
    // that is shown. Gives null when the editor has no such tab or the page has another type,
    // which is why the tests assert on the result first.
    static ControllersTabComponent* controllersOf (CorvaneAudioProcessorEditor& e)
    {
        const auto index = e.findTabIndex ((int) MainTabId::controllers);
        if (index < 0)
            return nullptr;
        e.getMainTabs()->setCurrentTabIndex (index);
        return dynamic_cast<ControllersTabComponent*> (e.getTab ((int) MainTabId::controllers));
    }

    static void fillLayer (CorvaneAudioProcessor& p) { testsupport::recordSineInLayerOne (p, blockSize); }

    static void setNormalised (CorvaneAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getParameters().getParameter (id);
        // A failed assertion leaves this function only. The calling test is marked as failed but
        // carries on with the parameter unchanged.
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (value);
    }

    static float render (CorvaneAudioProcessor& p, std::initializer_list<juce::MidiMessage> messages)
    {
        // With 128-sample blocks at 48 kHz, the first 50 blocks (6400 samples, about 133 ms) pass
        // unmeasured and the peak comes from the 1280 samples after them.
        return testsupport::renderPeak (p, messages, blockSize);
    }

    static juce::MidiMessage modWheel (int value) { return juce::MidiMessage::controllerEvent (1, 1, value); }

    /** A fresh note with the mod wheel at the value: the peak once it has settled. A new note
        each time, so that every reading starts alike. */
    static float playNote (CorvaneAudioProcessor& p, int wheel)
    {
        // This render runs its full 60 blocks as well, so the previous note has 160 ms to fade
        // before the next one starts.
        render (p, { juce::MidiMessage::allNotesOff (1) });
        // Both messages fall on sample 0 and a MIDI buffer keeps the order of equal times, so the
        // wheel is in place before the note begins.
        return render (p, { modWheel (wheel), juce::MidiMessage::noteOn (1, 60, 0.8f) });
    }

    /** Drags the right end point of the curve's editor to output y with the mouse. */
    static void dragRightEnd (CurveEditor& curve, float y)
    {
        // The grab point is computed from the curve's present output at input 1, so the press
        // lands on the end point wherever an earlier drag left it.
        const auto from = curve.curveToScreen (1.0f, curve.evaluate (1.0f));
        const auto to = curve.curveToScreen (1.0f, y);
        curve.mouseDown (testsupport::pointerAt (curve, from.x, from.y));
        curve.mouseDrag (testsupport::pointerAt (curve, to.x, to.y));
        curve.mouseUp (testsupport::pointerAt (curve, to.x, to.y));
    }

    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
    ControllersTabComponent* tab = nullptr;
};

TEST_F (ControllersInEditor, TheOverviewOfAFreshInstrument)
{
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (editor->getWidth(), 1130);
    EXPECT_EQ (editor->getMainTabs()->getCurrentContentComponent(), tab);

    auto& subTabs = *tab->getSubTabs();
    EXPECT_EQ (subTabs.getTabNames(), juce::StringArray ({ "Overview", "1", "2", "3", "4", "5", "6", "7", "8", "9" }));
    // Index 0 is the overview, so index 1 is the page of curve 1.
    EXPECT_EQ (subTabs.getCurrentTabIndex(), 1);

    subTabs.setCurrentTabIndex (0);
    // At scale 1 a pixel of the snapshot is a point of the editor, so the positions computed below
    // can be looked up in it directly.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    {
        const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("controllers-overview.png");
        // A file output stream appends to an existing file, so an image from an earlier run has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (snapshot, out);
    }

    // Curve 5 is the note curve: a straight line from 0.1875 to 0.849, drawn where it runs.
    auto& thumbnail = *tab->getThumbnail (4);
    EXPECT_NEAR (thumbnail.evaluate (0.0f), 0.1875f, 1.0e-6f);
    EXPECT_NEAR (thumbnail.evaluate (1.0f), 0.849f, 1.0e-3f);
    // Halfway along a straight line the output is the mean of its ends: (0.1875 + 0.849) / 2 =
    // 0.51825.
    EXPECT_NEAR (thumbnail.evaluate (0.5f), (0.1875f + 0.849f) / 2.0f, 1.0e-3f);
    ASSERT_TRUE (thumbnail.isShowing());
    ASSERT_GT (thumbnail.getWidth(), 60);
    ASSERT_GT (thumbnail.getHeight(), 40);

    const auto curveColour = thumbnail.style.curve;
    for (const auto x : { 0.25f, 0.5f, 0.75f })
    {
        const auto local = thumbnail.curveToScreen (x, thumbnail.evaluate (x));
        // The position goes from the thumbnail's coordinates to the editor's, in which the
        // snapshot was taken. Rounding and smoothed line edges can shift or blend the colour, so a
        // 5 by 5 pixel square is searched with a tolerance of 40 per channel.
        const auto at = editor->getLocalPoint (&thumbnail, local).roundToInt();
        bool found = false;
        for (int dy = -2; dy <= 2 && ! found; ++dy)
            for (int dx = -2; dx <= 2 && ! found; ++dx)
            {
                const auto pixel = snapshot.getPixelAt (at.x + dx, at.y + dy);
                found = std::abs (pixel.getRed() - curveColour.getRed()) < 40
                        && std::abs (pixel.getGreen() - curveColour.getGreen()) < 40
                        && std::abs (pixel.getBlue() - curveColour.getBlue()) < 40;
            }
        EXPECT_TRUE (found) << "the curve at input " << x << ", pixel (" << at.x << ", " << at.y << ")";
    }

    const char* const labels[] = { "Modwheel", "Pitchbend", "Velocity (Note On)", "Channel Aftertouch", "Note" };
    for (int n = 0; n < 9; ++n)
    {
        const auto label = tab->getCell (n)->labelProvider();
        EXPECT_EQ (label, n < 5 ? juce::String (labels[n]) : juce::String ("(not currently in use)")) << n;
        if (n >= 5)
            EXPECT_TRUE (label.containsChar ('(')) << "drawn in italics";
        // A component keeps its alpha in eight bits, so 0.3 comes back as about 76 / 255 = 0.298.
        // The tolerance covers that step.
        EXPECT_NEAR (tab->getGridSlot (n)->getAlpha(), n < 5 ? 1.0f : 0.3f, 0.005f) << n;
        EXPECT_TRUE (tab->getCell (n)->isShowing()) << n;
    }
}

TEST_F (ControllersInEditor, ADrawnCurveShapesTheLevelTheModWheelPlays)
{
    ASSERT_NE (tab, nullptr);
    fillLayer (processor);
    for (int u = 0; u < 9; ++u)
        processor.getModulationHub().getVortaneDefinitions()[u].clearTaps();
    // Clearing the taps and rebuilding the routing leaves the route to level_1, added below, as
    // the one this test listens to.
    processor.getModulationHub().rebuildModulationRouting();

    // Curve 1 (the mod wheel) is drawn down to 0.75 at full input and sent to level_1, which
    // stays at 0.2: from there the curve raises it.
    setNormalised (processor, "level_1", 0.2f);
    // The page is made current so that its editor is laid out. Without a plot area the mouse
    // positions of the drag would mean nothing.
    tab->getSubTabs()->setCurrentTabIndex (1);
    auto& curve = *tab->getEditor (0);
    ASSERT_FALSE (curve.getPlotArea().isEmpty());
    dragRightEnd (curve, 0.75f);
    EXPECT_NEAR (curve.evaluate (1.0f), 0.75f, 0.01f);

    auto& config = *tab->getConfig (0);
    config.outputs[0].outputParameterId = "level_1";
    config.outputs[0].outputMode = 0;
    config.outputs[0].amount = 1.0f;
    // The output was written straight into the tab's settings, so it has to be pushed before the
    // processor can play it.
    tab->getPanel (0)->pushToProcessor();

    const auto full = playNote (processor, 127);
    const auto part = playNote (processor, 90);
    const auto rest = playNote (processor, 0);
    // With a silent instrument the near comparisons further down would hold for any curve, so the
    // test stops here if nothing sounds.
    ASSERT_GT (full, 1.0e-3f);
    EXPECT_LT (part, full * 0.9f);
    EXPECT_LT (rest, part * 0.9f);

    // What plays depends on the curve alone: drawn down to what it gave at 90, full input
    // plays what 90 did; drawn to 0, what 0 did.
    const auto at90 = curve.evaluate (90.0f / 127.0f);
    dragRightEnd (curve, at90);
    ASSERT_NEAR (curve.evaluate (1.0f), at90, 0.005f);
    EXPECT_NEAR (playNote (processor, 127), part, part * 0.03f);
    dragRightEnd (curve, 0.0f);
    // The small constant keeps the tolerance above zero should the resting level be silence.
    EXPECT_NEAR (playNote (processor, 127), rest, rest * 0.03f + 1.0e-7f);
    // Brings back the first shape, so the state saved below holds the curve that produced the full
    // peak.
    dragRightEnd (curve, 0.75f);
    EXPECT_NEAR (playNote (processor, 127), full, full * 0.03f);

    // The state, restored into a fresh instance with its editor: the same curve shows and plays.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto shownBefore = tab->getCurveEditorState (0).toXmlString();
    const auto playedBefore = processor.getCurveTable (0).read();

    std::unique_ptr<juce::AudioProcessor> ownedOther (createPluginFilter());
    auto& other = dynamic_cast<CorvaneAudioProcessor&> (*ownedOther);
    other.prepareToPlay (48000.0, blockSize);
    // The second editor is open before the state arrives, so the restore has to reach a tab that
    // already exists.
    std::unique_ptr<CorvaneAudioProcessorEditor> otherEditor (dynamic_cast<CorvaneAudioProcessorEditor*> (other.createEditor()));
    auto* otherTab = controllersOf (*otherEditor);
    ASSERT_NE (otherTab, nullptr);

    other.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (otherTab->getCurveEditorState (0).toXmlString(), shownBefore);
    EXPECT_EQ (otherTab->getThumbnail (0)->toValueTree().toXmlString(), shownBefore);
    EXPECT_EQ (otherTab->getConfig (0)->outputs[0].outputParameterId, "level_1");
    const auto playedAfter = other.getCurveTable (0).read();
    EXPECT_TRUE (playedAfter.valid);
    // Exact equality is meant: the same curve sampled at the same inputs gives the same floats.
    for (int k = 0; k < ControlCurveTable::numSamples; ++k)
        ASSERT_EQ (playedAfter.samples[k], playedBefore.samples[k]) << k;

    other.getModulationHub().getVortaneDefinitions()[0].clearTaps();
    other.getModulationHub().rebuildModulationRouting();
    // This instance was never filled with a sine or given a level by the test, so what it plays
    // comes from the restored state.
    EXPECT_NEAR (playNote (other, 127), full, full * 0.03f);

    // As in the fixture, the editor is closed before its processor is released.
    otherEditor.reset();
    other.releaseResources();
}

TEST_F (ControllersInEditor, CurveEditsMarkThePresetModifiedAndASaveTakesTheCurves)
{
    ASSERT_NE (tab, nullptr);
    auto* audition = editor->getAuditionManager();
    ASSERT_NE (audition, nullptr);
    // The flag has to start clear, or the check after the drag would prove nothing.
    ASSERT_FALSE (audition->isPresetModified());

    dragRightEnd (*tab->getEditor (3), 0.5f);
    EXPECT_TRUE (audition->isPresetModified());

    // A change the tab holds but has not stored reaches the saved state.
    tab->getConfig (6)->inputSource = CurveInputSourceType::firstController + 30;
    juce::MemoryBlock state;
    // Saving makes the tab hand over what it holds. The source was set without any notification,
    // yet both the processor's source number and its stored tree have it afterwards.
    processor.getStateInformation (state);
    EXPECT_EQ (processor.getCurveInputSourceType (6), CurveInputSourceType::firstController + 30);
    EXPECT_EQ (CurveConfigSettings::fromValueTree (processor.getCurveConfigTree (6)).inputSource,
               CurveInputSourceType::firstController + 30);
}
} // namespace controllerstabeditortest
