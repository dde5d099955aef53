/*
 * Tests the Modulators tab inside the full editor, with a processor that renders sound. The
 * fixture prepares the processor, puts the editor on the desktop, selects the tab and counts
 * routing rebuilds; its destructor undoes this in reverse. Tests work the panel's controls and
 * then check the unit's data, a snapshot of the editor, the peak of a played note, and a preset
 * that is saved and loaded again.
 */
#include "VortaneTabSupport.h"
#include "VortaneTestSupport.h"

#include "support/LayerSignal.h"
#include "params/ModulationDestinationKeys.h"
#include "processor/PresetFileIO.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/widgets/TextShape.h"
#include "processor/ModulationHub.h"

#include <cmath>
#include <vector>

namespace vortanetabeditortest
{
using vortanetabtest::Panel;

// Shared by prepareToPlay, the recording and the render calls, so the processor gets blocks of the
// length it was prepared for.
constexpr int blockSize = 128;

/** The real processor and editor at its default size, with the Modulators tab current. */
class ModulatorsInEditor : public testing::Test
{
protected:
    ModulatorsInEditor()
    {
        processor.prepareToPlay (48000.0, blockSize);
        editor = fixture.openEditor();
        // isShowing is true only for a component inside a visible window, so the editor needs a
        // desktop window for the checks below.
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto index = editor->findTabIndex ((int) MainTabId::modulators);
        // A negative index means there is no such tab; the current one then stays selected.
        if (index >= 0)
            editor->getMainTabs()->setCurrentTabIndex (index);
        tab = editor->getVortaneTab();
        routingListener = processor.addRoutingChangedListener ([this] { ++routings; });
    }

    ~ModulatorsInEditor() override
    {
        // The listener captures this, so it is removed while the counter still exists. The editor
        // goes before the processor it works on, and the audio resources are released last.
        processor.removeRoutingChangedListener (routingListener);
        editor->removeFromDesktop();
        editor.reset();
        processor.releaseResources();
    }

    // Gives layer one a sine, so that a note has something to play.
    void fillLayer() { testsupport::recordSineInLayerOne (processor, blockSize); }

    /** A fresh note: the peak of its last blocks once the smoothing has settled. */
    float playNote()
    {
        // Ends the note left by an earlier call; the peak of this render is dropped.
        render ({ juce::MidiMessage::allNotesOff (1) });
        return render ({ juce::MidiMessage::noteOn (1, 60, 0.8f) });
    }

    float render (std::initializer_list<juce::MidiMessage> messages)
    {
        return testsupport::renderPeak (processor, messages, blockSize);
    }

    // Declared first and so destroyed last, which keeps the processor alive for as long as the
    // editor.
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
    VortaneTabComponent* tab = nullptr;
    int routingListener = 0, routings = 0;
};

TEST_F (ModulatorsInEditor, AFreshInstrumentShowsUnitOneWithItsPathsTapAndStrips)
{
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (editor->getWidth(), 1130);
    EXPECT_EQ (editor->getHeight(), 683);
    EXPECT_EQ (editor->getMainTabs()->getCurrentContentComponent(), tab);
    EXPECT_EQ (editor->getMainTabs()->getTabNames()[editor->findTabIndex ((int) MainTabId::modulators)], "Modulators");

    auto& subTabs = *tab->getSubTabs();
    EXPECT_EQ (subTabs.getTabNames(), juce::StringArray ({ "1", "2", "3", "4", "5", "6", "7", "8", "9" }));
    EXPECT_EQ (subTabs.getCurrentTabIndex(), 0);
    auto& panel = *tab->getPanel (0);
    ASSERT_TRUE (panel.isShowing());
    auto& disc = *tab->getWidget (0)->getEditor();
    ASSERT_TRUE (disc.isShowing());
    ASSERT_GT (disc.getWidth(), 300);
    ASSERT_GT (disc.getHeight(), 300);

    editor->notifyCurrentTabShown();
    // JUCE delivers timers and queued updates from the message loop, so it has to run for a while
    // before the checks.
    testsupport::pumpMessagesFor (100);
    EXPECT_TRUE (tab->isRefreshRunning());

    // Scale 1 makes one image pixel one editor unit, so points converted to editor coordinates can
    // be looked up in the snapshot directly.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    {
        const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("modulators-tab.png");
        // An existing file would be appended to, so it is deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (snapshot, out);
    }

    const auto& unit = processor.getModulationHub().getVortaneDefinitions()[0];
    ASSERT_GT (unit.attackPath.getPointCount(), 1);
    ASSERT_GT (unit.releasePath.getPointCount(), 1);
    ASSERT_EQ (unit.getNumTaps(), 1);
    const auto& scheme = disc.getColourScheme();
    const auto inEditor = [&] (juce::Point<float> p) { return editor->getLocalPoint (&disc, p); };

    // Both default paths are drawn where they run on the disc.
    const auto shareOnOutline = [&] (const VortanePath& path, juce::Colour colour)
    {
        // At least 60, so that a path colour close to the disc colour still gets some room: a
        // distance of 80 gives 60 and not 48, one of 200 gives 120.
        const auto tolerance = std::max (60, vortanetest::colourDistance (scheme.discFill, colour) * 3 / 5);
        int found = 0;
        // Twenty points from start to end of the path; a share above 0.8 takes at least 17 hits.
        for (int i = 0; i < 20; ++i)
            found += vortanetest::colourNear (snapshot, inEditor (disc.unitToPixel (path.sampleAt ((float) i / 19.0f))), colour, 2,
                                              tolerance)
                         ? 1
                         : 0;
        return (float) found / 20.0f;
    };
    EXPECT_GT (shareOnOutline (unit.attackPath, scheme.pathAttack), 0.8f);
    EXPECT_GT (shareOnOutline (unit.releasePath, scheme.pathRelease), 0.8f);

    // The tap's handle on the rim.
    EXPECT_TRUE (vortanetest::colourNear (snapshot, inEditor (vortanetest::polar (disc, 1.0f, unit.getTap (0).angle)),
                                          scheme.tapLine, 7, 40));

    // Tap group 1 beside the disc, the others hidden; both strips below.
    for (int g = 0; g < Panel::numTapGroups; ++g)
    {
        ASSERT_NE (panel.getTapGroup (g), nullptr) << g;
        EXPECT_EQ (panel.getTapGroup (g)->isShowing(), g == 0) << g;
    }
    // The expected text is read from the combo's own items, at the position worked out from the
    // tap's destination and mode, so the check holds whatever the default destination is.
    EXPECT_EQ (panel.getDestinationCombo (0)->getSelectedText(),
               panel.getDestinationCombo (0)->getItems()[destinationPositionForTap (unit.getTap (0).destinationHandle,
                                                                                     unit.getTap (0).mode)]);
    // Row 1 stands for no destination; the next test selects it to clear the tap.
    EXPECT_NE (panel.getDestinationCombo (0)->getSelectedIndex(), 1) << "the default tap has a destination";
    for (auto* strip : { panel.getMainStrip(), panel.getClearStrip() })
    {
        ASSERT_NE (strip, nullptr);
        EXPECT_TRUE (strip->isShowing());
        EXPECT_GT (strip->getHeight(), 40);
        // Converts the strip's bounds to the editor's space, so a strip cut off at an edge fails.
        EXPECT_TRUE (editor->getLocalBounds().contains (editor->getLocalArea (strip, strip->getLocalBounds())));
    }
    for (const auto* name : { "vort_edit_beats_slider", "vort_edit_sync_toggle", "vort_edit_scope_toggle",
                              "vort_edit_static_toggle", "vort_edit_clear_all_btn", "vort_edit_scale_dial",
                              "vort_edit_offset_dial", "vort_edit_rescale_btn", "vort_edit_save_btn", "vort_edit_paste_btn" })
    {
        auto* control = panel.getWires().find (name);
        ASSERT_NE (control, nullptr) << name;
        EXPECT_TRUE (control->isShowing()) << name;
        EXPECT_GT (control->getWidth(), 10) << name;
    }
    EXPECT_EQ (findWired<TextEditWidget> (&panel.getWires(), "vort_edit_beats_input")->getText(), "8.00s");
    auto* label = dynamic_cast<TextShape*> (panel.getWires().find ("vort_edit_beats_label")->findShape ("text"));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Time:") << "an unsynced unit runs in seconds";
}

TEST_F (ModulatorsInEditor, ATapRoutedToLevelOneChangesTheSoundAndAPresetLoadPutsItBack)
{
    ASSERT_NE (tab, nullptr);
    fillLayer();
    auto& unit = processor.getModulationHub().getVortaneDefinitions()[0];
    auto& panel = *tab->getPanel (0);

    // The preset to come back to: the unit's tap without a destination, every unit's own time.
    panel.getDestinationCombo (0)->setSelectedIndex (1);
    // The times run from 2 to 10 seconds, a different one per unit, so a panel that shows another
    // unit's value is found out after the load.
    for (int u = 0; u < 9; ++u)
    {
        tab->getWidget (u)->setTimeSeconds (2.0f + (float) u);
        tab->getPanel (u)->refreshControls();
    }
    const auto preset = fixture.home.get().getChildFile ("back.preset");
    ASSERT_TRUE (savePresetFile (preset, processor, {}));
    // The peak without modulation, against which both later notes are measured.
    const auto plain = playNote();
    ASSERT_GT (plain, 0.01f);

    const auto key = modulationDestinationKeyFromId ("level_1", 1);
    const auto* level = findModulationDestination (key, 1);
    ASSERT_NE (level, nullptr);

    // The edits above were counted too, so the counter starts again here.
    routings = 0;
    // A destination's row in the combo is its catalogue index plus one.
    panel.getDestinationCombo (0)->setSelectedIndex (level->index + 1);
    EXPECT_EQ (unit.getTap (0).destinationHandle, key);
    EXPECT_EQ (routings, 1) << "one rebuild for the edit";
    panel.getAmountSlider (0)->setValue (-1.0f);
    EXPECT_FLOAT_EQ (unit.getTap (0).depth, -1.0f);
    EXPECT_EQ (routings, 2);

    // None of the saved times is 50, so each one has to come back from the preset.
    for (int u = 0; u < 9; ++u)
        tab->getWidget (u)->setTimeSeconds (50.0f);

    const auto modulated = playNote();
    // The change must exceed a tenth of the plain peak, while the note after the load has to come
    // within a twentieth of it; a sound that is still modulated this far can't meet both.
    EXPECT_GT (std::abs (modulated - plain), 0.1f * plain) << "plain " << plain << ", modulated " << modulated;
    auto* audition = editor->getAuditionManager();
    ASSERT_NE (audition, nullptr);
    testsupport::pumpMessagesFor (100);
    EXPECT_TRUE (audition->isPresetModified());

    // Loaded as the Presets tab loads it.
    auto* browser = editor->getPresetBrowserTab();
    ASSERT_NE (browser, nullptr);
    // Both callbacks are called by hand, before and after, because loadPresetFile is used directly
    // without the browser.
    browser->onBeforePresetLoad();
    ASSERT_TRUE (loadPresetFile (preset, processor));
    browser->onPresetLoaded (preset);
    testsupport::pumpMessagesFor (200);

    // The unit reference taken at the start is read again below, which works only if the load
    // writes into the same units.
    EXPECT_EQ (&tab->getPanel (0)->getData(), &processor.getModulationHub().getVortaneDefinitions()[0]) << "the units stay where they were";
    EXPECT_EQ (unit.getTap (0).destinationHandle, "");
    EXPECT_EQ (panel.getDestinationCombo (0)->getSelectedIndex(), 1);
    EXPECT_EQ (panel.getAmountSlider (0)->getValue(), unit.getTap (0).depth);
    // Unit 0 must show 2 seconds again and unit 8 must show 10, without the test asking any panel
    // to refresh.
    for (int u = 0; u < 9; ++u)
        EXPECT_EQ (findWired<TextEditWidget> (&tab->getPanel (u)->getWires(), "vort_edit_beats_input")->getText(),
                   formatVortaneSpeedText (2.0f + (float) u, false))
            << "panel " << u << " refreshed";
    EXPECT_FALSE (audition->isPresetModified());
    EXPECT_NEAR (playNote(), plain, 0.05f * plain);
}
TEST_F (ModulatorsInEditor, TheDashboardJumpAndTheCurveSourcesReachTheTab)
{
    ASSERT_NE (tab, nullptr);
    const auto settings = editor->findTabIndex ((int) MainTabId::settings);
    ASSERT_GE (settings, 0);
    // Starts from another tab, so the jump has to switch the main tab as well as the sub tab.
    editor->getMainTabs()->setCurrentTabIndex (settings);

    editor->showVortaneForOverviewItem (4);
    EXPECT_EQ (editor->getMainTabs()->getCurrentContentComponent(), tab);
    EXPECT_EQ (tab->getSubTabs()->getCurrentTabIndex(), 4);
    // Units run from 0 to 8, so 12 is ignored and the sub tab chosen before stays.
    editor->showVortaneForOverviewItem (12);
    EXPECT_EQ (tab->getSubTabs()->getCurrentTabIndex(), 4) << "no such unit";

    // A curve that gets an input source names itself in every tap group's source list.
    auto* controllers = dynamic_cast<ControllersTabComponent*> (editor->getTab ((int) MainTabId::controllers));
    ASSERT_NE (controllers, nullptr);
    ASSERT_TRUE (controllers->onCurveSourcesChanged != nullptr);
    // Set on the processor directly, past the controllers tab, so that tab's callback is called by
    // hand below. Curve 7 appears at item 8 of the source lists, one further on.
    processor.setCurveInputSourceType (7, 1);
    controllers->onCurveSourcesChanged();
    EXPECT_EQ (tab->getPanel (0)->getSourceCombo (0)->getItems()[8], "Modwheel");
    EXPECT_EQ (tab->getPanel (8)->getSourceCombo (3)->getItems()[8], "Modwheel");
    EXPECT_FALSE (editor->getAuditionManager()->isPresetModified());
}
} // namespace vortanetabeditortest
