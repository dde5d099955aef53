/*
 * Checks the Controllers tab without the editor around it, on a processor with the shipped
 * resources. An edit runs from a curve's editor to its thumbnail, then to the processor as a
 * sampled table and stored trees, and last to the edit callback. A restored state runs the other
 * way and must not be reported as an edit. Further tests cover the live input markers and their
 * timer, the labels and dimming of the overview, tinting, and rebuilding the layout after a
 * reload. Each test calls make() first, and show() too where the tab must count as visible.
 */
#include "CurvePanelTestSupport.h"

#include "../widgets/ControlTestSupport.h"
#include "support/RunInResourceCopy.h"
#include "ui/resources/ColourTint.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/curves/CurveOverviewCell.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/vortane/ModulationDisplayBinder.h"
#include "ui/widgets/Widget.h"
#include "processor/ThemeTint.h"

namespace controllerstabtest
{
using curvepaneltest::processMidi;

/** A Controllers tab on a fresh processor with the shipped resources, visible in a window of
    its own so that it counts as showing. */
class ControllersTab : public testing::Test
{
protected:
    ControllersTab() { processor.prepareToPlay (48000.0, 256); }

    ~ControllersTab() override
    {
        // The assign mode is reached through a free function and outlives the fixture. Ending it
        // here keeps an assignment left waiting by one test from reaching into the next, and drops
        // a callback that refers to that test's locals.
        auto& mode = getInputSourceAssignMode();
        if (mode.active)
            mode.end();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    // Builds the tab with callbacks that count edits and source changes. It is sized but in no
    // window yet, so its editors can be dragged while nothing shows.
    ControllersTabComponent& make()
    {
        tab = std::make_unique<ControllersTabComponent> (processor, &wires);
        tab->onCurveEdited = [this] { ++edits; };
        tab->onCurveSourcesChanged = [this] { ++sourceChanges; };
        tab->setBounds (0, 0, 1130, 600);
        return *tab;
    }

    /** Puts the tab into a window on the desktop and shows it. */
    void show()
    {
        window.setSize (1130, 600);
        // The tab is added hidden and made visible last, when its window is already on the
        // desktop, so it goes from hidden to showing in one step.
        window.addChildComponent (*tab);
        window.addToDesktop (0);
        window.setVisible (true);
        tab->setVisible (true);
    }

    /** Drags curve n's right end point to output y. */
    void dragRightEnd (int n, float y)
    {
        auto& editor = *tab->getEditor (n);
        // Leaves this helper only. A test whose drag did not happen fails here and then runs on
        // with the curve unchanged.
        ASSERT_FALSE (editor.getPlotArea().isEmpty());
        const auto from = editor.curveToScreen (1.0f, editor.evaluate (1.0f));
        const auto to = editor.curveToScreen (1.0f, y);
        editor.mouseDown (testsupport::pointerAt (editor, from.x, from.y));
        editor.mouseDrag (testsupport::pointerAt (editor, to.x, to.y));
        editor.mouseUp (testsupport::pointerAt (editor, to.x, to.y));
    }

    // True if the published table is valid and holds exactly what the editor's curve gives at each
    // sampled input. Entry k belongs to input k / 256, so entry 128 is input 0.5 and the last one,
    // 256, is input 1. These inputs are exact in a float, which allows the comparison without a
    // tolerance.
    static bool tableIsTheEditors (const ControllersTabComponent& t, CorvaneAudioProcessor& p, int n)
    {
        const auto table = p.getCurveTable (n).read();
        for (int k = 0; k < ControlCurveTable::numSamples; ++k)
            if (table.samples[k] != t.getEditor (n)->evaluate ((float) k / 256.0f))
                return false;
        return table.valid;
    }

    // Members are destroyed from the last to the first. The tab therefore goes before the window
    // that shows it, the registry whose address it was given and the processor it works on.
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    WidgetWireRegistry wires;
    juce::Component window;
    std::unique_ptr<ControllersTabComponent> tab;
    int edits = 0, sourceChanges = 0;
};

TEST_F (ControllersTab, BuildsNineCurvesFromTheProcessorsTrees)
{
    auto& t = make();
    auto& subTabs = *t.getSubTabs();

    EXPECT_EQ (subTabs.getTabNames(), juce::StringArray ({ "Overview", "1", "2", "3", "4", "5", "6", "7", "8", "9" }));
    EXPECT_EQ (subTabs.getCurrentTabIndex(), 1) << "the stored sub-tab defaults to curve 1";
    ASSERT_NE (t.getOverview(), nullptr);

    // Only the note curve has a stored tree at start: it alone is published, as it is.
    EXPECT_EQ (t.getPublishCount(), 1);
    EXPECT_TRUE (tableIsTheEditors (t, processor, 4));
    EXPECT_NEAR (t.getEditor (4)->evaluate (0.0f), 0.1875f, 1.0e-6f);
    EXPECT_NEAR (t.getEditor (4)->evaluate (1.0f), 0.849f, 1.0e-3f);
    // A table that was never published reports itself as not valid, which tells the processor's
    // default from a curve sent by the tab.
    EXPECT_FALSE (processor.getCurveTable (0).isValid()) << "the processor keeps its own default table";

    for (int n = 0; n < 9; ++n)
    {
        EXPECT_EQ (t.getThumbnail (n)->toValueTree().toXmlString(), t.getEditor (n)->toValueTree().toXmlString()) << n;
        EXPECT_TRUE (t.getThumbnail (n)->readOnly);
        EXPECT_NE (t.getGridSlot (n), nullptr) << n;
        // Slots are numbered by row and column from 0, three to a row: n = 5 is row 5 / 3 = 1 and
        // column 5 % 3 = 2, so curves_r1_c2_content.
        EXPECT_EQ (t.getCell (n)->getParentComponent(), wires.find ("curves_r" + juce::String (n / 3) + "_c" + juce::String (n % 3) + "_content"));
    }
    EXPECT_EQ (t.getConfig (0)->inputSource, CurveInputSourceType::modWheel);
    EXPECT_EQ (t.getConfig (8)->inputSource, CurveInputSourceType::none);
}

TEST_F (ControllersTab, AnEditCopiesPublishesStoresAndThenReports)
{
    auto& t = make();
    const auto publishesBefore = t.getPublishCount();

    int checked = 0;
    // Replaces the counting callback of make(). The checks run inside the report itself, so they
    // see what a listener would see at that moment: thumbnail, table and both trees already agree
    // with the editor.
    t.onCurveEdited = [&]
    {
        ++checked;
        EXPECT_EQ (t.getThumbnail (2)->toValueTree().toXmlString(), t.getEditor (2)->toValueTree().toXmlString());
        EXPECT_TRUE (tableIsTheEditors (t, processor, 2)) << "published before the report";
        EXPECT_EQ (processor.getCurveEditorTree (2).toXmlString(), t.getEditor (2)->toValueTree().toXmlString());
        EXPECT_EQ (processor.getCurveConfigTree (2).toXmlString(), t.getConfig (2)->toValueTree().toXmlString());
    };

    dragRightEnd (2, 0.25f);
    // Press, drag and release together make one report and one publish.
    EXPECT_EQ (checked, 1);
    EXPECT_EQ (t.getPublishCount(), publishesBefore + 1);

    const auto table = processor.getCurveTable (2).read();
    EXPECT_EQ (table.samples[256], t.getEditor (2)->evaluate (1.0f)) << "the last entry is the curve at input 1";
    EXPECT_NEAR (table.samples[256], 0.25f, 0.01f);
    EXPECT_EQ (table.samples[128], t.getEditor (2)->evaluate (0.5f));

    // Out-of-range curve numbers are ignored.
    t.publishCurveTable (9);
    t.publishCurveTable (-1);
    EXPECT_EQ (t.getPublishCount(), publishesBefore + 1);
}

TEST_F (ControllersTab, AHostileCurveIsPublishedPlayable)
{
    auto& t = make();
    juce::ValueTree tree ("CurveEditor");
    tree.setProperty ("interpolationMode", 0, nullptr);
    // Finite points whose difference overflows: the evaluation gives infinities and NaN.
    tree.appendChild (CurveEditor::makePointTree (0.0, -3.0e38, true), nullptr);
    // The difference is 6e38, while a float ends at about 3.4e38.
    tree.appendChild (CurveEditor::makePointTree (1.0, 3.0e38, true), nullptr);
    // The tree is accepted as it stands. The limits are kept on the published table, not by
    // refusing the curve.
    ASSERT_TRUE (t.setCurveEditorState (3, tree));

    const auto table = processor.getCurveTable (3).read();
    for (int k = 0; k < ControlCurveTable::numSamples; ++k)
    {
        // Checked before the range, so that a NaN is reported as what it is and not as a failed
        // comparison.
        ASSERT_TRUE (std::isfinite (table.samples[k])) << k;
        ASSERT_GE (table.samples[k], 0.0f) << k;
        ASSERT_LE (table.samples[k], 1.0f) << k;
    }
}

TEST_F (ControllersTab, ARestoreReloadsEveryCurveOnceWithoutMarkingAnything)
{
    // A state in which curves 1, 3 and 5 carry trees and curve 7 does not.
    juce::MemoryBlock state;
    {
        // This instance lives just long enough to produce the state. The processor under test
        // shares nothing with it but those bytes.
        editortest::ProcessorInFreshHome other;
        for (int c : { 0, 2 })
        {
            CurveEditor shaped;
            shaped.loadFromValueTree (makeDefaultCurveEditorTree());
            // Flipped, the curve gives 1 at input 0, which tells it from the default when the
            // table is checked after the restore.
            shaped.flipY();
            CurveConfigSettings config;
            // Sources from firstController on stand for controller numbers, so curves 1 and 3 get
            // controllers 20 and 22.
            config.inputSource = CurveInputSourceType::firstController + 20 + c;
            other.processor.setCurveTrees (c, shaped.toValueTree(), config.toValueTree());
        }
        other.processor.getStateInformation (state);
    }

    auto& t = make();
    dragRightEnd (6, 0.5f); // curve 7 gets a table of its own
    ASSERT_TRUE (processor.getCurveTable (6).isValid());
    // The drag above counted as an edit. Clearing the counters leaves what the restore itself
    // reports.
    edits = sourceChanges = 0;
    const auto publishesBefore = t.getPublishCount();

    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (t.getPublishCount() - publishesBefore, 3) << "curves 1, 3 and the note curve";
    EXPECT_EQ (edits, 0) << "nothing is marked modified";
    // One report covers the whole restore, however many curves changed their source.
    EXPECT_EQ (sourceChanges, 1);
    EXPECT_TRUE (tableIsTheEditors (t, processor, 0));
    EXPECT_NEAR (processor.getCurveTable (0).read().samples[0], 1.0f, 1.0e-6f) << "the flipped curve plays";
    EXPECT_EQ (t.getConfig (2)->inputSource, CurveInputSourceType::firstController + 22);
    EXPECT_EQ (t.getPanel (2)->getConfig().inputSource, CurveInputSourceType::firstController + 22);
    EXPECT_EQ (t.getThumbnail (0)->toValueTree().toXmlString(), t.getEditor (0)->toValueTree().toXmlString());

    // Curve 7 had no tree in the state: it shows the default again and does not play the edit.
    EXPECT_EQ (t.getEditor (6)->toValueTree().toXmlString(), makeDefaultCurveEditorTree().toXmlString());
    EXPECT_FALSE (processor.getCurveTable (6).isValid());
    // Reading a table that is not valid still gives a playable curve. The default ends at 1, where
    // the discarded edit ended at 0.5.
    EXPECT_EQ (processor.getCurveTable (6).read().samples[256], 1.0f);

    // Editing after the restore works as before.
    dragRightEnd (6, 0.5f);
    // Counted from the reset above: the restore added nothing and the new drag adds one.
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (tableIsTheEditors (t, processor, 6));
}

TEST_F (ControllersTab, CurveStatesByNumber)
{
    auto& t = make();
    EXPECT_FALSE (t.getCurveEditorState (-1).isValid());
    EXPECT_FALSE (t.getCurveEditorState (9).isValid());
    EXPECT_EQ (t.getCurveEditorState (4).toXmlString(), t.getEditor (4)->toValueTree().toXmlString());

    const auto before = t.getEditor (1)->toValueTree().toXmlString();
    const auto publishes = t.getPublishCount();
    // A tree of another type and curve numbers outside 0 to 8 are refused with false, and the
    // checks below show that nothing was changed, published or reported.
    EXPECT_FALSE (t.setCurveEditorState (1, juce::ValueTree ("CurveConfig")));
    EXPECT_FALSE (t.setCurveEditorState (9, makeDefaultCurveEditorTree()));
    EXPECT_FALSE (t.setCurveEditorState (-1, makeDefaultCurveEditorTree()));
    EXPECT_EQ (t.getEditor (1)->toValueTree().toXmlString(), before);
    EXPECT_EQ (t.getPublishCount(), publishes);
    EXPECT_EQ (edits, 0);

    CurveEditor flipped;
    flipped.loadFromValueTree (makeDefaultCurveEditorTree());
    flipped.flipY();
    EXPECT_TRUE (t.setCurveEditorState (1, flipped.toValueTree()));
    EXPECT_EQ (t.getEditor (1)->toValueTree().toXmlString(), flipped.toValueTree().toXmlString());
    EXPECT_EQ (processor.getCurveEditorTree (1).toXmlString(), flipped.toValueTree().toXmlString());
    EXPECT_TRUE (tableIsTheEditors (t, processor, 1));
    // Setting a curve through this call counts as an edit, unlike restoring a state.
    EXPECT_EQ (edits, 1);
}

TEST_F (ControllersTab, PushAllStoresEveryCurveWithoutPublishing)
{
    auto& t = make();
    // Written into the settings without telling the panel, so the processor learns of it through
    // the push alone.
    t.getConfig (7)->inputSource = CurveInputSourceType::firstController + 11;
    const auto publishes = t.getPublishCount();

    t.pushAllCurvesToProcessor();

    // The push stores the trees and leaves the tables that play untouched. It is not reported as
    // an edit either.
    EXPECT_EQ (t.getPublishCount(), publishes);
    EXPECT_EQ (edits, 0);
    EXPECT_EQ (processor.getCurveInputSourceType (7), CurveInputSourceType::firstController + 11);
    for (int n = 0; n < 9; ++n)
    {
        EXPECT_EQ (processor.getCurveEditorTree (n).toXmlString(), t.getEditor (n)->toValueTree().toXmlString()) << n;
        EXPECT_EQ (processor.getCurveConfigTree (n).toXmlString(), t.getConfig (n)->toValueTree().toXmlString()) << n;
    }
}

TEST_F (ControllersTab, TheSubTabSettingIsClampedAndStoredOnDestruction)
{
    processor.setSelectedCurveSubTab (12);
    // With the overview there are ten sub-tabs, 0 to 9, so 12 becomes 9. Below, -4 becomes 0.
    EXPECT_EQ (make().getSubTabs()->getCurrentTabIndex(), 9);

    tab->getSubTabs()->setCurrentTabIndex (3);
    // The destructor writes the current index to the processor. The tab is therefore gone before
    // the setting is read, and before -4 is stored, which a later destruction would overwrite.
    tab.reset();
    EXPECT_EQ (processor.getSelectedCurveSubTab(), 3);

    processor.setSelectedCurveSubTab (-4);
    EXPECT_EQ (make().getSubTabs()->getCurrentTabIndex(), 0);
}

TEST_F (ControllersTab, WithoutItsLayoutThereIsNoOverviewUntilAReloadBringsItBack)
{
    // The layout file is renamed in a copy of the resources, so the shipped folder stays as it is.
    // The first process returns once the copy has run the test, and the copy goes on with the body
    // below.
    if (testsupport::ranInCopyWithResources ([] (const juce::File& resources)
                                             { resources.getChildFile ("curves_overview.yaml").moveFileTo (
                                                   resources.getChildFile ("curves_overview.yaml.off")); }))
        return;

    processor.setSelectedCurveSubTab (9);
    auto& t = make();
    EXPECT_EQ (t.getOverview(), nullptr);
    EXPECT_EQ (t.getSubTabs()->getNumTabs(), 9);
    EXPECT_EQ (t.getSubTabs()->getCurrentTabIndex(), 8) << "9 limited to the last of nine sub-tabs";
    // Without the overview the pages start at index 0, so each curve sits one place lower than
    // usual.
    EXPECT_EQ (t.getSubTabs()->getTabNames()[0], "1");

    // A reload that repairs the layout.
    auto resources = processor.getEditorSide().getResourceManager();
    const auto folder = resources->getResourcesFolder();
    ASSERT_TRUE (folder.getChildFile ("curves_overview.yaml.off").moveFileTo (folder.getChildFile ("curves_overview.yaml")));
    // The file must be back before the resources are read again, and they must be read before the
    // tab rebuilds from them.
    ASSERT_TRUE (resources->reloadNow());
    t.rebuildLayout();

    ASSERT_NE (t.getOverview(), nullptr);
    EXPECT_EQ (t.getSubTabs()->getTabNames(), juce::StringArray ({ "Overview", "1", "2", "3", "4", "5", "6", "7", "8", "9" }));
    // Curve 9 moves from index 8 to index 9 when the overview is put in front. The page itself is
    // kept current, not its index.
    EXPECT_EQ (t.getSubTabs()->getCurrentContentComponent(), t.getPanel (8)) << "the page shown stays shown";
    EXPECT_EQ (t.getCell (4)->getParentComponent(), wires.find ("curves_r1_c1_content"));
}

//==============================================================================
TEST_F (ControllersTab, MarkersMoveBeyondAThousandthAndOnlyWhileVisible)
{
    auto& t = make();
    show();
    // Curve 2 reads the pitch bend: steps of 1/16383 are finer than the threshold.
    ASSERT_EQ (t.getConfig (1)->inputSource, CurveInputSourceType::pitchBend);

    // Pitch wheel values run from 0 to 16383, so the input is value / 16383 and one step is about
    // 0.00006.
    const auto bend = [this] (int value) { processMidi (processor, { juce::MidiMessage::pitchWheel (1, value) }); };
    // Showing moved it from 0 to the centre at once; 8192 is only 3e-5 above that.
    bend (8192);
    t.runRefreshTick();
    const auto centre = t.getLastInputMarker (1);
    EXPECT_NEAR (centre, 0.5f, 1.0e-6f);
    EXPECT_EQ (t.getEditor (1)->inputMarker, centre);
    EXPECT_EQ (t.getThumbnail (1)->inputMarker, centre);

    bend (8192 + 10); // 0.00064 from the marker
    t.runRefreshTick();
    // The input is still less than a thousandth away from the marker, so the marker keeps its
    // place.
    EXPECT_EQ (t.getLastInputMarker (1), centre);

    bend (8192 + 20); // 0.00125
    t.runRefreshTick();
    // The distance is taken from the marker, not from the previous input. This step alone is 10 /
    // 16383 = 0.00061, too small to count, but together with the one before it passes the
    // threshold.
    EXPECT_NEAR (t.getLastInputMarker (1), (8192.0f + 20.0f) / 16383.0f, 1.0e-6f);
    EXPECT_EQ (t.getEditor (1)->inputMarker, t.getLastInputMarker (1));

    // The note curve without any voice, and curves without a source at input 0.
    EXPECT_NEAR (t.getLastInputMarker (4), 60.0f / 127.0f, 1.0e-7f);
    EXPECT_EQ (t.getLastInputMarker (8), 0.0f);

    // Hiding the tab with no assignment waiting stops the timer, and even a tick called by hand
    // leaves the markers alone.
    tab->setVisible (false);
    const auto shown = t.getLastInputMarker (1);
    bend (0);
    t.runRefreshTick();
    EXPECT_EQ (t.getLastInputMarker (1), shown) << "not while hidden";
    EXPECT_FALSE (t.isRefreshRunning());
}

TEST_F (ControllersTab, LiveValuesOfTheVoiceSources)
{
    auto& t = make();
    EXPECT_EQ (t.liveInputValue (CurveInputSourceType::velocityNoteOn), 0.0f);
    EXPECT_EQ (t.liveInputValue (CurveInputSourceType::polyAftertouch), 0.0f);
    EXPECT_NEAR (t.liveInputValue (CurveInputSourceType::note), 60.0f / 127.0f, 1.0e-7f);

    processMidi (processor, { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127) });
    EXPECT_NEAR (t.liveInputValue (CurveInputSourceType::note), 72.0f / 127.0f, 1.0e-7f);
    EXPECT_NEAR (t.liveInputValue (CurveInputSourceType::velocityNoteOn), 1.0f, 0.01f);

    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 9, 127), juce::MidiMessage::channelPressureChange (1, 127) });
    EXPECT_EQ (t.liveInputValue (CurveInputSourceType::firstController + 9), 1.0f);
    EXPECT_EQ (t.liveInputValue (CurveInputSourceType::channelAftertouch), 1.0f);
    // No note has ended yet, so the release velocity still reads 0.
    EXPECT_EQ (t.liveInputValue (CurveInputSourceType::velocityNoteOff), 0.0f);
    EXPECT_EQ (t.liveInputValue (CurveInputSourceType::none), 0.0f);
    // 99 lies just below firstController and belongs to no source. Such numbers read as 0.
    EXPECT_EQ (t.liveInputValue (99), 0.0f);
}

TEST_F (ControllersTab, AWaitingAssignmentKeepsTheTimerAliveOnAnotherTab)
{
    auto& t = make();
    show();
    EXPECT_TRUE (t.isRefreshRunning());

    auto& mode = getInputSourceAssignMode();
    int learned = 0;
    // Returning true accepts the source, and the mode is over afterwards.
    mode.begin (processor, "controllers.test", [&] (int type)
    {
        learned = type;
        return true;
    });

    tab->setVisible (false);
    EXPECT_TRUE (t.isRefreshRunning()) << "learning continues while another tab shows";
    // Remembered so that the controller message below, which is read for the assignment, can be
    // shown not to move the hidden marker.
    const auto marker = t.getLastInputMarker (0);

    processMidi (processor, { juce::MidiMessage::controllerEvent (1, 1, 100) });
    t.runRefreshTick();
    // Controller 1 is learned as the mod wheel source, not as the general controller number 101.
    EXPECT_EQ (learned, CurveInputSourceType::modWheel);
    EXPECT_FALSE (mode.active);
    EXPECT_EQ (t.getLastInputMarker (0), marker) << "markers stay while hidden";

    // The first tick ended the assignment. This one finds the tab hidden and nothing waiting.
    t.runRefreshTick();
    EXPECT_FALSE (t.isRefreshRunning()) << "the timer stops once nothing needs it";

    tab->setVisible (true);
    EXPECT_TRUE (t.isRefreshRunning());
    // Showing the tab brings the marker up to date without waiting for a tick: 100 / 127 is about
    // 0.787.
    EXPECT_NEAR (t.getLastInputMarker (0), 100.0f / 127.0f, 1.0e-6f);
}

//==============================================================================
TEST_F (ControllersTab, OverviewLabelsAndSourceNames)
{
    auto& t = make();
    const char* const expected[] = { "Modwheel", "Pitchbend", "Velocity (Note On)", "Channel Aftertouch", "Note" };
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ (t.overviewLabel (n), expected[n]) << n;
    for (int n = 5; n < 9; ++n)
        EXPECT_EQ (t.overviewLabel (n), "(not currently in use)") << n;
    // Curve numbers outside 0 to 8 give an empty label.
    EXPECT_EQ (t.overviewLabel (9), "");
    EXPECT_EQ (t.overviewLabel (-1), "");

    t.getConfig (0)->inputSource = CurveInputSourceType::firstController + 5;
    // The label follows the tab's current settings, before anything is stored in the processor.
    EXPECT_EQ (t.overviewLabel (0), "CC 5");

    struct Case
    {
        int type;
        const char* name;
    };
    // Controller n has the number 100 + n, so the range ends at 227 for controller 127. The cases
    // sit on both sides of that end and in the gap between the fixed sources and 100.
    for (const auto& c : { Case { 0, "None" }, Case { 4, "Poly Aftertouch" }, Case { 6, "Velocity (Note Off)" },
                           Case { 100, "CC 0" }, Case { 101, "CC 1" }, Case { 132, "CC 32" }, Case { 227, "CC 127" },
                           Case { 228, "Unknown" }, Case { 8, "Unknown" }, Case { -1, "Unknown" } })
        EXPECT_EQ (t.inputSourceDisplayName (c.type), c.name) << c.type;
}

TEST_F (ControllersTab, SlotsOfUnusedCurvesAreDimmedExceptUnderAnAccessibleTheme)
{
    auto& t = make();
    for (int n = 0; n < 9; ++n)
        EXPECT_NEAR (t.getGridSlot (n)->getAlpha(), n < 5 ? 1.0f : 0.3f, 0.005f) << n;

    // A source chosen on a panel lights its slot.
    t.getConfig (7)->inputSource = CurveInputSourceType::modWheel;
    // Changing the setting alone tells nobody. The panel's callback is what updates the slot and
    // reports the source change.
    t.getPanel (7)->onInputSourceChanged();
    EXPECT_FLOAT_EQ (t.getGridSlot (7)->getAlpha(), 1.0f);
    EXPECT_EQ (sourceChanges, 1);

    auto resources = processor.getEditorSide().getResourceManager();
    ASSERT_TRUE (resources->getThemeIds().contains ("accessible-dark"));
    ASSERT_TRUE (resources->selectTheme ("accessible-dark"));
    ASSERT_TRUE (resources->reloadNow());
    // The dimming is worked out again after the reload, because it depends on the theme now in
    // use. Curves 6, 7 and 9 still have no source but are drawn at full strength.
    t.updateCellDimming();
    for (int n = 0; n < 9; ++n)
        EXPECT_FLOAT_EQ (t.getGridSlot (n)->getAlpha(), 1.0f) << n;
}

TEST_F (ControllersTab, TheTintReachesEveryCurveColourAndTheBaseStaysUntinted)
{
    auto& t = make();
    // Held as a copy, so it still has the untinted colours when the tint is on.
    const auto base = t.getBaseStyle();
    EXPECT_EQ (t.getEditor (0)->style.curve, base.curve) << "no tint at start";

    processor.setTintEnabled (true);
    processor.applyTintPreset (juce::Colour (0xffcc2020));
    // With an amount of 0 the tinted colour would equal the base, and the comparisons below would
    // pass without any tint arriving.
    ASSERT_NE (processor.getThemeTint().getEffectiveAmount(), 0.0f);

    const auto expected = tintColour (base.curve, processor.getThemeTint().getEffectiveColour(), processor.getThemeTint().getEffectiveAmount());
    EXPECT_NE (expected, base.curve);
    // Nothing is refreshed by hand: applying the tint on the processor has to reach editors,
    // thumbnails, cells and panels by itself.
    EXPECT_EQ (t.getEditor (0)->style.curve, expected);
    EXPECT_EQ (t.getThumbnail (5)->style.curve, expected);
    EXPECT_EQ (t.getCell (5)->getStyle().curve, expected);
    EXPECT_EQ (t.getPanel (3)->getStyle().curve, expected);
    // The tint is worked out from this style, so it has to keep its own colours.
    EXPECT_EQ (t.getBaseStyle().curve, base.curve);
}

TEST_F (ControllersTab, AReloadWhileHiddenRebuildsOnceWhenShown)
{
    auto& t = make();
    show();
    tab->setVisible (false);
    // Kept for comparing addresses only, since the rebuild replaces the overview it points to.
    auto* before = t.getOverview();

    processor.notifyUiReloadListeners();
    // A hidden tab just notes that its layout is out of date and does the work when it is next
    // shown.
    EXPECT_TRUE (t.isLayoutStale());
    EXPECT_EQ (t.getOverview(), before) << "nothing is rebuilt while hidden";

    tab->setVisible (true);
    EXPECT_FALSE (t.isLayoutStale());
    auto* rebuilt = t.getOverview();
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_NE (rebuilt, before);
    EXPECT_EQ (t.getSubTabs()->getTabContentComponent (0), rebuilt);
    // The cells live in slots of the overview, so they have to be moved into the new one, as the
    // registry now finds it.
    EXPECT_EQ (t.getCell (0)->getParentComponent(), wires.find ("curves_r0_c0_content"));

    // Resuming again finds the layout up to date and leaves the overview in place.
    t.resumeRefresh();
    EXPECT_EQ (t.getOverview(), rebuilt) << "once";

    // Shown, a reload rebuilds at once.
    processor.notifyUiReloadListeners();
    EXPECT_NE (t.getOverview(), rebuilt);
    EXPECT_FALSE (t.isLayoutStale());
}

TEST_F (ControllersTab, ADoubleClickOnACellOpensItsCurve)
{
    auto& t = make();
    t.getSubTabs()->setCurrentTabIndex (0);
    t.getCell (6)->mouseDoubleClick (testsupport::pointerAt (*t.getCell (6), 5, 5));
    // Pages are compared by component, not by index, so the check does not depend on the overview
    // taking the first place.
    EXPECT_EQ (t.getSubTabs()->getCurrentContentComponent(), t.getPanel (6));
}
} // namespace controllerstabtest
