/*
 * Drives the surround tab's layer editor over a real processor, through recording, copy and paste,
 * file loading and saving, filters and pitch. The fixture loads the layout, builds the tab and
 * swaps its clock and delayed calls for a number and a list, so a test moves time by changing now
 * and lets waiting stops happen with runDelayed. Tests click buttons found by wire name or call
 * the tab's handlers, then compare processor, parameters and widgets; refreshNow carries processor
 * state into the widgets. File dialogs are answered by a replaced launcher, and work left to the
 * message loop needs messages pumped.
 */
#include "SurroundTestSupport.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/MessageDialog.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/FileDialogLauncher.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ToggleWidget.h"
#include "processor/LayerBank.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace sharedsurroundlayereditortest
{
/** Writes a short mono sine WAV. */
juce::File writeWav (const juce::File& file, int frames = 4800)
{
    // A JUCE file output stream opens an existing file at its end, so an old file has to go first
    // or the new WAV would be written behind it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the WAV header when it is destroyed on return, so
    // the file is ready once the caller has the result. The default 4800 frames at 48 kHz last a
    // tenth of a second.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    juce::AudioBuffer<float> block (1, frames);
    // A step of 0.13 radians per frame at 48 kHz is a tone of about 993 Hz, at half of full scale.
    for (int i = 0; i < frames; ++i)
        block.setSample (0, i, 0.5f * std::sin ((float) i * 0.13f));
    writer->writeFromAudioSampleBuffer (block, 0, frames);
    return file;
}

juce::String shapeText (Widget* w, const char* shape = "label")
{
    auto* text = w != nullptr ? dynamic_cast<TextShape*> (w->findShape (shape)) : nullptr;
    return text != nullptr ? text->getText() : juce::String ("<none>");
}

// Press and release go straight to the button at the same point, without hit testing, so a click
// works on a tab that is not on screen.
void click (ButtonWidget& b, juce::ModifierKeys mods = surroundtest::leftButton)
{
    const juce::Point<float> p (4.0f, 4.0f);
    b.mouseDown (surroundtest::mouseAt (b, p, mods));
    b.mouseUp (surroundtest::mouseAt (b, p, mods));
}

/** Answers the next file dialogs from the test; the last request is kept. */
struct FakeDialogs
{
    FakeDialogs()
        : saved (filedialogs::launcher())
    {
        // The launcher is shared by the whole process and the lambda captures this object, so the
        // destructor must put the saved one back before the object is gone. Nothing is shown: the
        // chooser is ignored and the completion waits for answer.
        filedialogs::launcher() = [this] (juce::FileChooser&, const filedialogs::Request& r, filedialogs::Completion done)
        {
            requests.push_back (r);
            pending = std::move (done);
        };
    }
    ~FakeDialogs() { filedialogs::launcher() = saved; }

    void answer (const juce::File& file)
    {
        // The completion is taken out and the slot cleared before the call, so a completion that
        // opens another dialog can store its own, and a second answer without a new request does
        // nothing.
        auto done = std::move (pending);
        pending = nullptr;
        if (done)
            done (file);
    }

    filedialogs::Launcher saved;
    std::vector<filedialogs::Request> requests;
    filedialogs::Completion pending;
};

/** The tab over a prepared processor with the shipped layout, a fake monotonic clock and a
    delayed stop that the test runs itself. */
struct LayerTab : testing::Test
{
    LayerTab()
    {
        auto& resources = testsupport::resourcesOf (real.processor);
        // The containers have to be loaded before the tab is constructed below, because the tab
        // takes its layout from these resources.
        resources.setComponentsToPrepare (CorvaneAudioProcessorEditor::getReloadContainerNames());
        resources.reloadNow();
        tab = std::make_unique<SharedSurroundTabComponent> (real.processor, &real.wires);
        tab->setBounds (0, 0, 1130, 611);
        auto& seams = tab->getLayerEditorSeams();
        seams.monotonicMs = [this] { return now; };
        // Delayed calls are only stored, with the wait that was asked for, so a test can check the
        // milliseconds and decide when, or whether, the stop runs.
        seams.callAfterDelay = [this] (int ms, std::function<void()> call) { delayed.push_back ({ ms, std::move (call) }); };
        settings().setRecordLatchingEnabled (true);
        settings().setAutoMonitorEnabled (false);
    }

    ~LayerTab() override
    {
        // The modifiers are static JUCE state that the Alt cases change, so they are cleared for
        // the next test. The tab is then destroyed by hand, because the clock and the list its
        // seams capture are declared after it and would otherwise be destroyed before it.
        juce::ModifierKeys::currentModifiers = {};
        tab.reset();
    }

    CorvaneAudioProcessor& p() { return real.processor; }
    UserSettings& settings() { return real.processor.getUiSettings(); }
    Widget* widget (const juce::String& wire) { return real.wires.find (wire); }
    ButtonWidget* button (const juce::String& wire) { return dynamic_cast<ButtonWidget*> (widget (wire)); }
    ButtonWidget* shared (const char* suffix) { return button (juce::String ("ss_layer_editor_") + suffix); }
    // Layers are zero-based in the code and numbered from one in the wires: strip (1,
    // "record_btn") looks up ss_layer_2_record_btn.
    ButtonWidget* strip (int layer, const char* suffix) { return button ("ss_layer_" + juce::String (layer + 1) + "_" + suffix); }

    void select (int layer)
    {
        // The first argument tells the two kinds of dot apart: false selects a layer, true a
        // delay.
        tab->selectSurroundDot (false, layer);
        ASSERT_EQ (tab->getSelectedLayer(), layer);
    }

    void runDelayed()
    {
        // The list is moved out before the calls run, so a call that queues another one does not
        // change the vector being walked; the new call waits for the next runDelayed.
        auto calls = std::move (delayed);
        delayed.clear();
        for (auto& c : calls)
            c.second();
    }

    // Reads the normalised value from 0 to 1, whereas setPlain takes the parameter's own units and
    // converts them through its range. Compare value with value, not with the plain number that
    // was set.
    float value (const juce::String& id) { return real.processor.getParameters().getParameter (id)->getValue(); }
    void setPlain (const juce::String& id, float plain)
    {
        auto* r = real.processor.getParameters().getParameter (id);
        r->setValueNotifyingHost (r->convertTo0to1 (plain));
    }

    /** Real material: an import on the message thread runs in place. */
    void fill (int layer)
    {
        p().loadAudioFileIntoLayer (layer, writeWav (folder["fill.wav"]));
        ASSERT_TRUE (p().layerHasContent (layer));
    }

    surroundtest::RealProcessor real;
    testsupport::TempFolder folder;
    std::unique_ptr<SharedSurroundTabComponent> tab;
    juce::int64 now = 10000;
    std::vector<std::pair<int, std::function<void()>>> delayed;
};

//==============================================================================
TEST (LayerEditorGui, ASelectedEmptyLayerPulsesRecordAndLoadAndALoadedWavShowsItsStartPosition)
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    FakeDialogs dialogs;
    std::unique_ptr<juce::AudioProcessor> owned (createPluginFilter());
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*owned);
    processor.prepareToPlay (48000.0, 256);
    std::unique_ptr<CorvaneAudioProcessorEditor> editor (dynamic_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getWidth(), 1130);
    ASSERT_EQ (editor->getHeight(), 683);
    auto* tab = editor->getSurroundTab();
    ASSERT_NE (tab, nullptr);
    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::editor));
    ASSERT_TRUE (tab->isVisible());

    auto& wires = editor->getWireRegistry();
    const auto find = [&] (const char* wire) { return wires.find (wire); };
    const auto btn = [&] (const char* wire) { return dynamic_cast<ButtonWidget*> (find (wire)); };
    // The pictures are saved in the test binary folder for a person to look at; no pixel is
    // compared. An ASSERT that fails in here leaves only the lambda, and the test goes on.
    const auto renderTo = [&] (const char* name)
    {
        juce::Image image (juce::Image::ARGB, tab->getWidth(), tab->getHeight(), true);
        juce::Graphics g (image);
        tab->paintEntireComponent (g, true);
        const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
        std::cout << "saved " << file.getFullPathName() << std::endl;
    };

    tab->selectSurroundDot (false, 0);
    tab->refreshNow();
    ASSERT_EQ (tab->getSelectedLayer(), 0);

    auto* record = btn ("ss_layer_editor_record_btn");
    auto* load = btn ("ss_layer_editor_load_btn");
    auto* length = dynamic_cast<DialWidget*> (find ("ss_layer_editor_length_dial"));
    auto* mode = dynamic_cast<ToggleWidget*> (find ("ss_layer_editor_mode_btn"));
    ASSERT_NE (record, nullptr);
    ASSERT_NE (load, nullptr);
    ASSERT_NE (length, nullptr);
    ASSERT_NE (mode, nullptr);

    // Everything a musician reads is laid out inside the tab, none of it collapsed.
    for (auto* wire : { "ss_layer_editor_record_btn", "ss_layer_editor_length_dial", "ss_layer_editor_send_d_dial",
                        "ss_layer_editor_ldr_btn", "ss_layer_editor_panels_8", "ss_layer_8_monitor_btn" })
    {
        auto* w = find (wire);
        ASSERT_NE (w, nullptr) << wire;
        // A widget's bounds are relative to its parent, so they are converted to the tab's
        // coordinates before the check that they lie inside it.
        const auto area = tab->getLocalArea (w, w->getLocalBounds());
        EXPECT_TRUE (tab->getLocalBounds().contains (area)) << wire << " " << area.toString();
        EXPECT_GT (area.getWidth(), 10) << wire;
        EXPECT_TRUE (w->isVisible()) << wire;
    }

    renderTo ("layer_editor_empty_layer_1.png");
    EXPECT_EQ (shapeText (find ("ss_layer_editor_blur_title")), "Blur");
    EXPECT_EQ (shapeText (length), "Length");
    // The dial keeps its generic id throughout. Only the concrete id behind it moves, from
    // length_1 while the layer is empty to blur_start_position_1 once audio is loaded.
    EXPECT_EQ (length->getParameterId(), "selected_layer_time_control");
    EXPECT_EQ (tab->getLayerParameterSource()->resolveParameterId ("selected_layer_time_control"), "length_1");
    EXPECT_TRUE (record->isPulsing());
    EXPECT_EQ (record->getPulsePeriod(), 500);
    EXPECT_TRUE (load->isPulsing());
    EXPECT_FALSE (mode->isDisabled());
    EXPECT_TRUE (btn ("ss_layer_editor_copy_btn")->isDisabled()) << "copy needs content";

    // The load action: the chooser seam picks a WAV, the import runs off the message thread.
    click (*load);
    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_EQ (dialogs.requests[0].title, "Load Audio File");
    EXPECT_EQ (dialogs.requests[0].patterns, "*.wav;*.cvl");
    dialogs.answer (writeWav (folder["take.wav"]));
    // Waits until the layer has content and no import is still running, for at most ten seconds,
    // because the result arrives through the message loop.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return processor.layerHasContent (0) && processor.getLayerBank().getLayerFiles().getNumRunningImports() == 0; },
                                                 10000));
    tab->refreshNow();

    renderTo ("layer_editor_loaded_layer_1.png");
    EXPECT_EQ (shapeText (length), "Start Position");
    EXPECT_EQ (tab->getLayerParameterSource()->resolveParameterId ("selected_layer_time_control"), "blur_start_position_1");
    EXPECT_TRUE (mode->isDisabled());
    EXPECT_FALSE (record->isPulsing());
    EXPECT_FALSE (load->isPulsing());
    EXPECT_FALSE (btn ("ss_layer_editor_copy_btn")->isDisabled());
    EXPECT_EQ (processor.getUiSettings().getLastLoadDirectory(), folder.get());
    // The editor refers to the processor, so it is closed before the processor releases its
    // resources.
    editor.reset();
    processor.releaseResources();
}

//==============================================================================
struct LayerState
{
    // One row of the state table. The setup acts on layer index 1, and the flags follow in
    // declaration order: "empty Impact" reads as mode enabled, length disabled, record enabled,
    // record not latched, pulsing, copy disabled.
    const char* name;
    std::function<void (LayerTab&)> setUp;
    bool modeEnabled, lengthEnabled, recordEnabled, recordLatched, pulse, copyEnabled;
};

TEST_F (LayerTab, TheRefreshFollowsTheLayerStateInTheSharedEditorAndTheActiveStrip)
{
    const LayerState states[] = {
        { "empty Blur", [] (LayerTab&) {}, true, true, true, false, true, false },
        { "empty Impact", [] (LayerTab& t) { t.p().setLayerContentMode (1, 1); }, true, false, true, false, true, false },
        { "Blur with content", [] (LayerTab& t) { t.fill (1); }, false, true, true, false, false, true },
        { "Impact with content",
          [] (LayerTab& t)
          {
              // The mode has to be set before the audio is loaded, since a layer with content
              // keeps the mode it has.
              t.p().setLayerContentMode (1, 1);
              t.fill (1);
          },
          false, true, false, false, false, true },
        { "recording", [] (LayerTab& t) { t.p().setLayerRecording (1, true); }, true, true, true, true, false, false },
        { "stop pending",
          [] (LayerTab& t)
          {
              // A requested stop leaves the layer recording with the stop pending. The row
              // therefore differs from plain recording in two flags: the record button is disabled
              // and no longer latched.
              t.p().setLayerRecording (1, true);
              t.p().requestRecordStop (1);
          },
          true, true, true, false, false, false },
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        // Recording is ended and the layer reset before each row, so content, mode or a pending
        // stop from the row before cannot leak into the next one.
        p().setLayerRecording (1, false);
        p().resetLayerToNew (1);
        s.setUp (*this);
        select (1);
        tab->refreshNow();

        for (const bool stripSide : { false, true })
        {
            SCOPED_TRACE (stripSide ? "strip 2" : "shared editor");
            const auto get = [&] (const char* suffix) { return stripSide ? widget ("ss_layer_2_" + juce::String (suffix))
                                                                         : widget ("ss_layer_editor_" + juce::String (suffix)); };
            auto* record = dynamic_cast<ButtonWidget*> (get ("record_btn"));
            ASSERT_NE (record, nullptr);
            EXPECT_EQ (! record->isDisabled(), s.recordEnabled);
            EXPECT_EQ (record->isLatched(), s.recordLatched);
            EXPECT_EQ (record->isPulsing(), s.pulse);
            EXPECT_EQ (dynamic_cast<ButtonWidget*> (get ("load_btn"))->isPulsing(), s.pulse);
            if (! stripSide)
            {
                // The compact strips carry no mode, length or copy controls.
                EXPECT_EQ (! get ("mode_btn")->isDisabled(), s.modeEnabled);
                EXPECT_EQ (! get ("length_dial")->isDisabled(), s.lengthEnabled);
                EXPECT_EQ (! get ("copy_btn")->isDisabled(), s.copyEnabled);
            }
        }
        // Only the selected layer's panels are enabled: index 1 is selected, so panels_2 is on and
        // panels_1 is off.
        EXPECT_FALSE (widget ("ss_layer_editor_panels_2")->isDisabled());
        EXPECT_TRUE (widget ("ss_layer_editor_panels_1")->isDisabled());
    }
    // The last row leaves a recording with a pending stop, which is ended before the fixture is
    // torn down.
    p().setLayerRecording (1, false);
}

TEST_F (LayerTab, AfterTheInterfaceIsBuiltAgainTheRefreshReachesItsNewWidgets)
{
    select (1);
    tab->refreshNow();
    ASSERT_NE (strip (1, "record_btn"), nullptr);
    EXPECT_TRUE (strip (1, "record_btn")->isPulsing());

    tab->setVisible (true);
    tab->setVisible (false);
    const auto builds = tab->getBuildCount();
    // The reload notice arrives while the tab is hidden. Once the tab is visible again exactly one
    // more build has been made, which is what the count taken just before shows.
    p().notifyUiReloadListeners();
    tab->setVisible (true);
    ASSERT_EQ (tab->getBuildCount(), builds + 1);

    fill (1);
    tab->refreshNow();
    // The buttons are looked up again by wire because the rebuild made new widgets; a pointer
    // taken before it must not be used here.
    for (auto* record : { strip (1, "record_btn"), shared ("record_btn") })
    {
        ASSERT_NE (record, nullptr);
        EXPECT_FALSE (record->isPulsing()) << "a layer with content does not pulse";
    }
    // Layer index 2 is still empty, so its strip pulses; this shows that the refresh reaches the
    // new strips and that the two checks above do not pass merely because nothing pulses.
    EXPECT_TRUE (strip (2, "record_btn")->isPulsing());
    tab->setVisible (false);
}

TEST_F (LayerTab, WithADelayOrNothingSelectedNoLayerIsActiveYetIdleStripsPulse)
{
    fill (4);
    for (const bool delaySelected : { true, false })
    {
        SCOPED_TRACE (delaySelected ? "delay b" : "none");
        // A layer is selected first in each round, so the switch to a delay or to nothing is a
        // real change and the disabled controls cannot be left over from the round before.
        select (0);
        if (delaySelected)
            tab->selectSurroundDot (true, 1);
        else
            tab->getMainController()->selectDot (0, -1);
        tab->refreshNow();

        for (auto* suffix : { "mode_btn", "length_dial", "record_btn", "monitor_btn", "copy_btn", "paste_btn", "tuning_copy_btn" })
            EXPECT_TRUE (widget (juce::String ("ss_layer_editor_") + suffix)->isDisabled()) << suffix;
        EXPECT_FALSE (shared ("record_btn")->isPulsing());
        EXPECT_FALSE (shared ("lpf_btn")->isLatched());
        EXPECT_FALSE (shared ("filter_enable_btn")->isLatched());
        EXPECT_EQ (shapeText (widget ("ss_layer_editor_length_dial")), "Length");
        for (int l = 0; l < 8; ++l)
        {
            EXPECT_TRUE (widget ("ss_layer_editor_panels_" + juce::String (l + 1))->isDisabled()) << l;
            // Strips go by their own layer's content, not by the selection: index 4 was filled and
            // stays still, the other seven are empty and pulse.
            EXPECT_EQ (strip (l, "record_btn")->isPulsing(), l != 4) << l;
        }
    }
}

TEST_F (LayerTab, EitherLayoutAloneWorks)
{
    // Without the strips the shared editor still follows; without it the strips do.
    const auto removeWhere = [this] (std::function<bool (const juce::String&)> match)
    {
        // Takes matching wires out of the registry so that the tab's lookups find nothing, as with
        // a layout that lacks them. Names that are already gone are skipped, which lets the second
        // call below run over the full list again.
        for (int l = 1; l <= 8; ++l)
            for (auto* suffix : { "record_btn", "load_btn", "monitor_btn" })
            {
                const auto wire = "ss_layer_" + juce::String (l) + "_" + suffix;
                if (auto* w = real.wires.find (wire); w != nullptr && match (wire))
                    real.wires.remove (wire, w);
            }
        for (auto* suffix : { "record_btn", "load_btn", "monitor_btn", "mode_btn", "length_dial", "blur_title", "coarse_dial" })
        {
            const auto wire = juce::String ("ss_layer_editor_") + suffix;
            if (auto* w = real.wires.find (wire); w != nullptr && match (wire))
                real.wires.remove (wire, w);
        }
    };

    removeWhere ([] (const juce::String& w) { return w.startsWith ("ss_layer_editor_"); });
    select (2);
    tab->refreshNow();
    EXPECT_TRUE (strip (2, "record_btn")->isPulsing());
    EXPECT_TRUE (widget ("ss_layer_editor_tuning_title")->isDisabled()) << "a missing dial disables its title";

    removeWhere ([] (const juce::String&) { return true; });
    tab->refreshNow();
    // With the record, load and monitor buttons gone from both layouts, the handler still has to
    // start the recording, so processor state must not depend on a button being found.
    tab->handleRecordLatchChanged (2, true);
    EXPECT_TRUE (p().isLayerRecording (2));
    tab->stopLayerRecordingNow (2);
}

//==============================================================================
TEST_F (LayerTab, RecordStartsStopsAfterTheFadeAndAPressBeforeItEndsKeepsRecording)
{
    select (2);
    tab->handleRecordLatchChanged (2, true);
    ASSERT_TRUE (p().isLayerRecording (2));
    // The generation tells one recording of a layer from the next. If it is unchanged after
    // another start call, that call was ignored and did not restart the recording.
    const auto started = tab->getRecordGeneration (2);

    now += 99;
    tab->handleRecordLatchChanged (2, true);
    EXPECT_EQ (tab->getRecordGeneration (2), started) << "a second start within 100 ms starts nothing";

    now += 200;
    tab->handleRecordLatchChanged (2, false);
    // The layer goes on recording while the fade runs: the request only sets the pending flag and
    // queues the real stop, which runDelayed carries out later.
    EXPECT_TRUE (p().isLayerRecordStopPending (2));
    EXPECT_TRUE (p().isLayerRecording (2));
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_EQ (delayed[0].first, 3) << "the default fade";
    EXPECT_FALSE (shared ("record_btn")->isLatched()) << "the stopping state";

    // The clock now stands 99 + 200 + 1 = 300 ms after the accepted start and 201 ms after the
    // ignored one, both beyond the 100 ms window, so the press counts.
    now += 1;
    tab->handleRecordLatchChanged (2, true); // 201 ms after the start: accepted
    // The queued call still runs, but the press has cancelled the stop it stood for, so it must
    // leave the recording alone.
    runDelayed();
    EXPECT_TRUE (p().isLayerRecording (2)) << "the waiting stop was cancelled";
    EXPECT_FALSE (p().isLayerRecordStopPending (2));

    tab->handleRecordLatchChanged (2, false);
    runDelayed();
    EXPECT_FALSE (p().isLayerRecording (2));
    EXPECT_EQ (p().getLayerBank().getSelectedLayer(), -1);

    // A stop on a layer that does not record sets no pending flag and still calls back harmlessly.
    tab->handleRecordLatchChanged (5, false);
    EXPECT_FALSE (p().isLayerRecordStopPending (5));
    runDelayed();
    EXPECT_FALSE (p().isLayerRecording (5));

    // The fade in whole milliseconds sets both the wait and the button's colour change.
    tab->getLayerEditorSeams().recordFadeMs = [] { return 2.9f; };
    tab->handleRecordLatchChanged (2, false, true);
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_EQ (delayed[0].first, 2);
    EXPECT_EQ (shared ("record_btn")->getLatchRiseMs(), 2);
    EXPECT_EQ (shared ("record_btn")->getLatchFallMs(), 2);
    runDelayed();
}

TEST_F (LayerTab, TheLatchRuleIsTheSettingFlippedByAltAndAReleaseEndsOnlyMomentaryRecordings)
{
    struct Case { bool setting, alt, latched; };
    // A recording is latched when exactly one of the two holds: the setting on without Alt, or the
    // setting off with Alt. Equal values give a momentary recording.
    const Case cases[] = { { true, false, true }, { true, true, false }, { false, false, false }, { false, true, true } };

    select (3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("setting ") + (c.setting ? "on" : "off") + (c.alt ? ", Alt" : ""));
        settings().setRecordLatchingEnabled (c.setting);
        juce::ModifierKeys::currentModifiers = c.alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        // A full second puts each start beyond the 100 ms window in which a repeated start is
        // ignored; without it only the first case could record.
        now += 1000;
        auto* record = shared ("record_btn");
        record->setLatched (true); // as a press does
        EXPECT_TRUE (p().isLayerRecording (3));
        EXPECT_EQ (tab->isRecordLatched (3), c.latched);

        // Releasing the button asks for a stop only if the recording is momentary. A latched one
        // gets no pending flag and is still recording after the delayed calls have run.
        tab->handleRecordReleased (3, true);
        EXPECT_EQ (p().isLayerRecordStopPending (3), ! c.latched);
        runDelayed();
        EXPECT_EQ (p().isLayerRecording (3), c.latched);
        // Latched cases are still recording here, so the layer is stopped at once and the button
        // refreshed to give the next case an idle start.
        tab->stopLayerRecordingNow (3);
        tab->refreshNow();
    }
}

TEST_F (LayerTab, ARefusedStartStillResetsTheCoarseTuneAndSelectsTheLayer)
{
    // Impact mode with content is the state in which recording is refused, and the mode has to
    // come first because content locks it. The tune is moved off its default so that the reset can
    // be seen.
    p().setLayerContentMode (4, 1);
    fill (4);
    setPlain ("coarse_tune_5", 7.0f);
    ASSERT_NE (value ("coarse_tune_5"), p().getParameters().getParameter ("coarse_tune_5")->getDefaultValue());

    tab->handleRecordLatchChanged (4, true);
    EXPECT_FALSE (p().isLayerRecording (4));
    EXPECT_EQ (value ("coarse_tune_5"), p().getParameters().getParameter ("coarse_tune_5")->getDefaultValue());
    // The bank's selection is a different thing from the dot selected in the tab: no dot was
    // selected here, yet the bank now points at the layer.
    EXPECT_EQ (p().getLayerBank().getSelectedLayer(), 4);
}

TEST_F (LayerTab, NewAndEraseEndARecordingAtOnceAndAutoMonitorSelectsTheLayer)
{
    for (const bool erase : { false, true })
    {
        SCOPED_TRACE (erase ? "erase" : "new");
        // One flag drives both differences: the first round starts a new layer with auto monitor
        // off, the second erases with it on. The bank's selection therefore ends at -1 in the
        // first round and at layer index 1 in the second.
        settings().setAutoMonitorEnabled (erase);
        select (1);
        now += 1000;
        tab->handleRecordLatchChanged (1, true);
        ASSERT_TRUE (p().isLayerRecording (1));
        const auto generation = tab->getRecordGeneration (1);

        erase ? tab->eraseLayer (1) : tab->startNewLayer (1);
        EXPECT_FALSE (p().isLayerRecording (1));
        EXPECT_FALSE (p().isLayerRecordStopPending (1));
        EXPECT_TRUE (delayed.empty()) << "no fade";
        // Ending the recording this way raises the generation by one, even though no new recording
        // begins.
        EXPECT_EQ (tab->getRecordGeneration (1), generation + 1);
        EXPECT_FALSE (shared ("record_btn")->isLatched());
        EXPECT_EQ (p().getLayerBank().getSelectedLayer(), erase ? 1 : -1);
    }
}

TEST_F (LayerTab, AClickOnAStripsRecordButtonKeepsRecordingAndTheNextClickStopsAfterTheFade)
{
    // The real clock and timer come back for this test, so time passes only while messages are
    // pumped or waited for. The fade length is read from the processor, as the default seams are
    // replaced whole.
    tab->getLayerEditorSeams() = SharedSurroundTabComponent::defaultLayerEditorSeams();
    tab->getLayerEditorSeams().recordFadeMs = [this] { return p().getRecordFadeMs(); };
    select (2);
    tab->refreshNow();
    auto* record = strip (2, "record_btn");
    ASSERT_NE (record, nullptr);
    ASSERT_TRUE (record->latchOnPress);

    click (*record);
    EXPECT_TRUE (p().isLayerRecording (2));
    EXPECT_TRUE (record->isLatched());
    // The wait is far longer than the fade, so a stop wrongly triggered by the release would have
    // taken effect by the time the check is made.
    testsupport::pumpMessagesFor (150);
    EXPECT_TRUE (p().isLayerRecording (2)) << "latched: the release does not stop it";

    click (*record);
    EXPECT_TRUE (p().isLayerRecordStopPending (2));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this] { return ! p().isLayerRecording (2); }, 2000));
    EXPECT_FALSE (p().isLayerRecordStopPending (2));
}

//==============================================================================
TEST_F (LayerTab, AWholeLayerMarkGoesWithItsAudioASectionMarkStays)
{
    fill (2);
    // The second argument is the kind of copy: 1 marks the whole layer, 2 its tuning and 3 its
    // filter. Kind 0, checked below, means that there is no mark.
    tab->handleCopyLatchChanged (2, 1, true);
    tab->refreshNow();
    EXPECT_EQ (tab->getCopySourceLayer(), 2);
    // Clearing the audio does not itself drop the mark in the tab; the refresh notices that the
    // marked layer is empty and removes it.
    p().clearLayerContent (2);
    tab->refreshNow();
    EXPECT_EQ (tab->getCopySourceLayer(), -1);
    EXPECT_EQ (tab->getCopyKind(), 0);

    // The layer has no audio any more, but a tuning copy concerns only parameters, so this mark
    // survives the refresh.
    tab->handleCopyLatchChanged (2, 2, true);
    tab->refreshNow();
    EXPECT_EQ (tab->getCopySourceLayer(), 2);
    EXPECT_EQ (tab->getCopyKind(), 2);
    // Another layer must be selected before paste is checked, because a layer is never a valid
    // target for its own mark.
    select (5);
    tab->refreshNow();
    EXPECT_FALSE (shared ("tuning_paste_btn")->isDisabled());
    EXPECT_TRUE (shared ("filter_paste_btn")->isDisabled());
    EXPECT_TRUE (shared ("paste_btn")->isDisabled());

    // Unlatching a section copy of another kind leaves the mark.
    tab->handleCopyLatchChanged (2, 3, false);
    EXPECT_EQ (tab->getCopyKind(), 2);
    tab->handleCopyLatchChanged (2, 2, false);
    EXPECT_EQ (tab->getCopySourceLayer(), -1);
}

TEST_F (LayerTab, CanPasteIntoOtherLayersOfTheSameKindOrAfterAWholeLayerCopy)
{
    fill (1);
    struct Case { int source, kind, target, asked; bool expected; };
    // Each row reads source, marked kind, target, asked kind. A whole-layer mark answers any kind
    // asked, so 1, 1, 3, 2 is true; a tuning mark answers only tuning, so 1, 2, 3, 3 is false.
    // Targets 8 and -1 lie outside the eight layers, and a target equal to the source is refused.
    const Case cases[] = {
        { 1, 1, 3, 1, true },  { 1, 1, 3, 2, true },  { 1, 1, 3, 4, true },  { 1, 1, 1, 1, false },
        { 1, 2, 3, 2, true },  { 1, 2, 3, 3, false }, { 1, 2, 3, 1, false }, { 1, 3, 1, 3, false },
        { -1, 0, 3, 1, false }, { 1, 1, 8, 1, false }, { 1, 1, -1, 1, false },
    };
    for (const auto& c : cases)
    {
        if (c.source < 0)
            tab->handleCopyLatchChanged (1, 1, false);
        else
            tab->handleCopyLatchChanged (c.source, c.kind, true);
        EXPECT_EQ (tab->canPasteInto (c.target, c.asked), c.expected)
            << "mark " << c.source << "/" << c.kind << " into " << c.target << " as " << c.asked;
    }
}

TEST_F (LayerTab, PasteAsksOverALayerWithContentAndAConfirmAfterTheMarkWentChangesNothing)
{
    fill (0);
    tab->handleCopyLatchChanged (0, 1, true);

    tab->pasteCopiedLayer (3);
    EXPECT_TRUE (p().layerHasContent (3)) << "an empty target is pasted without asking";
    EXPECT_EQ (tab->getConfirmationDialog(), nullptr);

    // The first paste has filled layer index 3, so the same call now finds content there and asks
    // before it overwrites.
    tab->pasteCopiedLayer (3);
    auto* dialog = tab->getConfirmationDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Paste Layer");
    EXPECT_EQ (dialog->getMessageLabel().getText(), "Layer 4 already has content. Overwrite with copied data?");
    EXPECT_EQ (dialog->getConfirmButton().getButtonText(), "Paste");
    EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Cancel");

    // The mark goes before the answer: confirming copies from no layer, which changes nothing.
    p().clearLayerContent (0);
    tab->refreshNow();
    ASSERT_EQ (tab->getCopySourceLayer(), -1);
    // JUCE's triggerClick posts the click as a message, so the answer is handled only while
    // messages are pumped. The paste looks at the mark as it is then, not as it was when the
    // question was asked.
    dialog->getConfirmButton().triggerClick();
    testsupport::pumpMessagesFor (20);
    EXPECT_TRUE (p().layerHasContent (3));
    EXPECT_FALSE (p().layerHasContent (0));

    // A section mark never pastes a whole layer; nor does a paste onto the source.
    fill (0);
    tab->handleCopyLatchChanged (0, 2, true);
    tab->pasteCopiedLayer (5);
    EXPECT_FALSE (p().layerHasContent (5));
    tab->handleCopyLatchChanged (0, 1, true);
    tab->pasteCopiedLayer (0);
    // The dialog object stays after it has been answered, so the same pointer means that no new
    // dialog was created, not that one is open.
    EXPECT_EQ (tab->getConfirmationDialog(), dialog) << "nothing asked";
}

TEST_F (LayerTab, SectionPastesCopyTheirParametersAndKeepTheMark)
{
    setPlain ("coarse_tune_2", 5.0f);
    setPlain ("filter_cutoff_2", 1200.0f);
    setPlain ("delay_c_layer_2_send", 0.5f);
    tab->handleCopyLatchChanged (1, 2, true);
    // The call carries both the kind and the function that copies it. The function runs only if
    // the mark allows that kind, so the filter call below leaves layer 7's cutoff different.
    tab->pasteCopiedSection (6, 2, &SharedSurroundTabComponent::copyLayerTuning);
    tab->pasteCopiedSection (6, 3, &SharedSurroundTabComponent::copyLayerFilter); // another kind: refused
    EXPECT_EQ (value ("coarse_tune_7"), value ("coarse_tune_2"));
    EXPECT_NE (value ("filter_cutoff_7"), value ("filter_cutoff_2"));
    EXPECT_EQ (tab->getCopyKind(), 2);

    // The copy functions themselves know nothing of marks: called directly with zero-based source
    // and target, they copy from layer 2 to layer 7 at once.
    SharedSurroundTabComponent::copyLayerFilter (p().getParameters(), 1, 6);
    SharedSurroundTabComponent::copyLayerSends (p().getParameters(), 1, 6);
    EXPECT_EQ (value ("filter_cutoff_7"), value ("filter_cutoff_2"));
    EXPECT_EQ (value ("delay_c_layer_7_send"), value ("delay_c_layer_2_send"));
}

//==============================================================================
// Two editors on one instance, each with its tab: closing the one opened later leaves the
// other the dialog of a failed import, and closing the first leaves the later its own.
TEST_F (LayerTab, ClosingAnotherTabLeavesThisOneItsLoadErrorDialog)
{
    // Only visible message dialogs that are direct children are counted, so one that has been
    // created and hidden again does not count.
    const auto dialogsIn = [] (juce::Component& c)
    {
        int count = 0;
        for (auto* child : c.getChildren())
            count += dynamic_cast<MessageDialog*> (child) != nullptr && child->isVisible() ? 1 : 0;
        return count;
    };
    const auto failImport = [&]
    {
        // The file has a WAV name but holds plain text, so the import fails at once with an error
        // result, and the dialog follows through the message loop.
        const auto notAudio = folder["not audio.wav"];
        ASSERT_TRUE (notAudio.replaceWithText ("no samples here"));
        EXPECT_FALSE (p().loadAudioFileIntoLayer (1, notAudio).wasOk());
    };

    {
        // The second tab is opened and closed before the failure. If closing it removed the shared
        // error callback, the first tab would never show its dialog.
        WidgetWireRegistry otherWires;
        auto other = std::make_unique<SharedSurroundTabComponent> (real.processor, &otherWires);
        other.reset();
    }
    failImport();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return dialogsIn (*tab) == 1; }, 2000)) << "the first tab's dialog";

    // A registry of its own keeps the later tab's widgets from taking the wire names of the first
    // tab, which is still open at this point.
    WidgetWireRegistry laterWires;
    auto later = std::make_unique<SharedSurroundTabComponent> (real.processor, &laterWires);
    later->setBounds (0, 0, 1130, 611);
    tab.reset();
    failImport();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return dialogsIn (*later) == 1; }, 2000)) << "the later tab's dialog";
    later.reset();
}

TEST_F (LayerTab, TheLoadChooserTakesLayerFilesByAnyCaseAndSendsAudioToTheImportOneTurnLater)
{
    FakeDialogs dialogs;
    fill (0);
    // The extension is in upper case on purpose: the choice between layer file and audio has to
    // ignore case, or this file would go to the audio import.
    const auto layerFile = folder["TAKE.CVL"];
    ASSERT_TRUE (p().saveLayerFile (0, layerFile, true).ok);

    tab->chooseFileToLoadIntoLayer (2);
    ASSERT_EQ (dialogs.requests.size(), 1u);
    EXPECT_EQ (dialogs.requests[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    ASSERT_NE (tab->getLayerFileChooser (2), nullptr);
    dialogs.answer (layerFile);
    // A layer file is loaded inside the answer itself, so the content is there without pumping
    // messages.
    EXPECT_TRUE (p().layerHasContent (2));
    EXPECT_EQ (settings().getLastLoadDirectory(), folder.get());

    // Not audio a reader knows: the import's failure reaches the user, the layer stays empty.
    const auto flac = folder["take.flac"];
    // This extension is not among the chooser's patterns, yet an answer can still carry it.
    // Whatever is not a layer file goes to the audio import, which reports what it cannot read.
    flac.replaceWithText ("not audio");
    tab->chooseFileToLoadIntoLayer (4);
    dialogs.answer (flac);
    EXPECT_FALSE (p().getLayerBank().getLayerFiles().isLayerLoading (4));
    EXPECT_EQ (p().getLayerBank().getLayerFiles().getNumRunningImports(), 0) << "the import starts one message-loop turn later";
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return tab->getMessageDialog() != nullptr; }, 5000));
    EXPECT_EQ (tab->getMessageDialog()->getTitleLabel().getText(), "Load Failed");
    EXPECT_EQ (tab->getMessageDialog()->getMessageLabel().getText(), "Could not read audio file: take.flac");
    EXPECT_FALSE (p().layerHasContent (4));
}

TEST_F (LayerTab, CancellingOrChoosingAFolderChangesNothingNotEvenTheRememberedFolder)
{
    FakeDialogs dialogs;
    const auto before = settings().getLastLoadDirectory();
    const auto sub = folder["sub"];
    sub.createDirectory();
    // The three answers are an empty file, which is what a cancelled chooser gives, an existing
    // folder, and a path where no file exists.
    for (const auto& answer : { juce::File(), sub, folder["missing.wav"] })
    {
        tab->chooseFileToLoadIntoLayer (1);
        dialogs.answer (answer);
        // An import would start one turn of the message loop after the answer, so the loop has to
        // run before the checks can show that none was started.
        testsupport::pumpMessagesFor (10);
        EXPECT_EQ (settings().getLastLoadDirectory(), before) << answer.getFullPathName();
        EXPECT_FALSE (p().layerHasContent (1));
        EXPECT_EQ (tab->getMessageDialog(), nullptr);
    }
}

TEST_F (LayerTab, ABrokenLayerFileSaysWhyAndLeavesTheLayerAsItWas)
{
    FakeDialogs dialogs;
    // The layer is filled first, so that a load which cleared it before reading the file would be
    // caught.
    fill (1);
    const auto broken = folder["broken.cvl"];
    broken.replaceWithText ("not a layer");
    tab->chooseFileToLoadIntoLayer (1);
    dialogs.answer (broken);
    ASSERT_NE (tab->getMessageDialog(), nullptr);
    EXPECT_EQ (tab->getMessageDialog()->getTitleLabel().getText(), "Load Failed");
    EXPECT_TRUE (tab->getMessageDialog()->getMessageLabel().getText().startsWith ("Failed to load layer file: "))
        << tab->getMessageDialog()->getMessageLabel().getText();
    // The fixed beginning of the message is 27 characters long, so a greater length means that a
    // reason follows it.
    EXPECT_GT (tab->getMessageDialog()->getMessageLabel().getText().length(), 27);
    EXPECT_TRUE (p().layerHasContent (1));
    EXPECT_EQ (settings().getLastLoadDirectory(), folder.get()) << "remembered whatever the outcome";
}

TEST_F (LayerTab, SaveOffersATimedNameAndANameOfAnotherTypeNeverOverwrites)
{
    FakeDialogs dialogs;
    settings().setLastLoadDirectory (folder.get());
    // JUCE counts months from zero, so month 5 is June and appears as 06 in the offered name. The
    // clock is fixed because the name contains the time to the second.
    tab->getLayerEditorSeams().localTime = [] { return juce::Time (2025, 5, 14, 9, 30, 15, 0, true); };
    fill (2);

    tab->chooseFileToSaveLayer (2);
    ASSERT_EQ (dialogs.requests.size(), 1u);
    const auto& r = dialogs.requests[0];
    EXPECT_EQ (r.title, "Save Layer 3");
    EXPECT_EQ (r.startFolder, folder["Fellmoor_Layer3_20250614_093015.cvl"]);
    EXPECT_EQ (r.patterns, "*.cvl");
    EXPECT_EQ (r.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::warnAboutOverwriting);

    // The chosen extension is replaced, so take.wav is written as take.cvl and no file with the
    // WAV name appears.
    dialogs.answer (folder["take.wav"]);
    EXPECT_TRUE (folder["take.cvl"].existsAsFile());
    EXPECT_FALSE (folder["take.wav"].exists());
    EXPECT_EQ (tab->getMessageDialog(), nullptr);

    // take.cvl was never shown in the dialog: it stays.
    const auto size = folder["take.cvl"].getSize();
    tab->chooseFileToSaveLayer (2);
    // The dialog could only warn about take.wav, not about the take.cvl that would really be
    // written. The user has not agreed to replace that file, so the save is refused and its size
    // stays the same.
    dialogs.answer (folder["take.wav"]);
    ASSERT_NE (tab->getMessageDialog(), nullptr);
    EXPECT_EQ (tab->getMessageDialog()->getTitleLabel().getText(), "Save Failed");
    EXPECT_EQ (tab->getMessageDialog()->getMessageLabel().getText(),
               "Failed to save layer: File already exists: " + folder["take.cvl"].getFullPathName());
    EXPECT_EQ (folder["take.cvl"].getSize(), size);

    // A name chosen as a layer file was confirmed by the dialog.
    tab->chooseFileToSaveLayer (2);
    // Here the name already ends in cvl, so the dialog's own overwrite question covered the right
    // file. The title checked next still belongs to the failure before, since a successful save
    // shows no message.
    dialogs.answer (folder["take.cvl"]);
    EXPECT_EQ (tab->getMessageDialog()->getTitleLabel().getText(), "Save Failed") << "the earlier dialog";

    tab->chooseFileToSaveLayer (6);
    dialogs.answer (folder["empty"]);
    // The message numbers layers from one, so index 6 appears as Layer 7. The name without an
    // extension would have become empty.cvl, and a refused save must not leave that file behind.
    EXPECT_EQ (tab->getMessageDialog()->getMessageLabel().getText(), "Failed to save layer: Layer 7 has no content");
    EXPECT_FALSE (folder["empty.cvl"].exists());
}

//==============================================================================
TEST_F (LayerTab, AFilterTypeStaysLatchedOnItsOwnClickAndAnotherTypeSwitches)
{
    setPlain ("filter_mode_2", 0.0f);
    select (1);
    tab->refreshNow();
    auto* lpf = shared ("lpf_btn");
    ASSERT_TRUE (lpf->isLatched());
    const auto before = value ("filter_mode_2");
    // Counts what the host is told, so a click that writes the same value again would be caught
    // even though the value looks unchanged.
    surroundtest::HostView host (*p().getParameters().getParameter ("filter_mode_2"));

    click (*lpf);
    EXPECT_TRUE (lpf->isLatched());
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (value ("filter_mode_2"), before);

    // The type buttons work as one group over the choice parameter: choosing the high-pass button
    // sets index 2 and takes the latch from the low-pass button, which stands for index 0.
    click (*shared ("hpf_btn"));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p().getParameters().getParameter ("filter_mode_2"))->getIndex(), 2);
    EXPECT_TRUE (shared ("hpf_btn")->isLatched());
    EXPECT_FALSE (lpf->isLatched());
}

TEST_F (LayerTab, PitchResetMonitorAndFilterEnableActOnTheirLayerOnly)
{
    setPlain ("coarse_tune_3", -12.0f);
    setPlain ("fine_tune_3", 30.0f);
    setPlain ("transpose_3", 4.0f);
    // Layer 4 gets a tune of its own as a control: the reset is given index 2, meaning layer 3,
    // and must leave its neighbour alone.
    setPlain ("coarse_tune_4", 3.0f);
    tab->resetLayerPitch (2);
    for (auto* id : { "coarse_tune_3", "fine_tune_3", "transpose_3" })
        EXPECT_EQ (value (id), p().getParameters().getParameter (id)->getDefaultValue()) << id;
    EXPECT_NE (value ("coarse_tune_4"), p().getParameters().getParameter ("coarse_tune_4")->getDefaultValue());

    tab->handleMonitorLatchChanged (2, true);
    EXPECT_EQ (p().getLayerBank().getSelectedLayer(), 2);
    tab->handleMonitorLatchChanged (5, false);
    EXPECT_EQ (p().getLayerBank().getSelectedLayer(), 2) << "off on another layer keeps the selection";
    tab->handleMonitorLatchChanged (2, false);
    EXPECT_EQ (p().getLayerBank().getSelectedLayer(), -1);

    select (2);
    // This handler takes no layer and acts on the selected one, so index 2 has to be selected
    // first for filter_enabled_3 to change.
    tab->handleFilterEnableLatchChanged (true);
    EXPECT_EQ (value ("filter_enabled_3"), 1.0f);
    EXPECT_NE (value ("filter_enabled_2"), 1.0f);
    EXPECT_EQ (tab->findFilterEnableButton(), shared ("filter_enable_btn"));

    // A layer with content cannot change its mode.
    fill (2);
    tab->handleModeToggled (2, true);
    EXPECT_EQ (p().getLayer (2)->getLayerMode(), 0);
}
} // namespace sharedsurroundlayereditortest
