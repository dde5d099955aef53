/*
 * Records into a layer of the running standalone program through X pointer events, then
 * Shift-clicks a speaker on the panner pad and checks the speaker-enable parameters and the pad's
 * drawing. When no audio device is running, the test plays its part: runUntil processes a block at
 * each poll, so recording advances while messages are pumped. Click positions are worked out in a
 * component's own pixels and then turned into screen points. Colours sampled at the speakers'
 * centres before the recording serve as the reference for those after it.
 */
#include "standalone/CustomStandaloneFilterApp.h"

#include "RealXInput.h"
#include "StandaloneEditorSupport.h"
#include "StandaloneTestSupport.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "standalone/platform/CommandLineArguments.h"
#include "support/OwnDisplay.h"
#include "support/TestSupport.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/surround/CircularPannerWidget.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"
#include "ui/widgets/ButtonWidget.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cmath>

namespace standalonespeakerenablestest
{
using standalonetest::pumpMessagesUntil;

struct StandaloneSpeakerEnables : testing::Test
{
    StandaloneSpeakerEnables()
    {
        const char* argv[] = { "fellmoor", "--automation" };
        storeCommandLineArguments (2, argv);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    ~StandaloneSpeakerEnables() override
    {
        storeCommandLineArguments (0, nullptr);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    // Built before the constructor's body and destroyed after the destructor's, so it is there for
    // the whole life of the app a test starts.
    testsupport::ScopedUserDataFolder home;
};

// A musician records into layer 1 on the Editor tab, then Shift-clicks the left speaker on the
// main pad to take it out. The pad keeps showing the speakers the sources have switched on while
// nothing sounds, and the click turns off the left speaker only. Clicks and keys go through the
// X server.
TEST_F (StandaloneSpeakerEnables, AfterARecordingThePadShowsTheEnablesAndAShiftClickTurnsOffOneSpeaker)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();
    realxinput::Input input;
    ASSERT_TRUE (input.isOpen()) << "no X display with XTest";

    standalonetest::QuitCountingApp app;
    auto* editor = standalonetest::startWithEditor (app);
    ASSERT_NE (editor, nullptr);
    auto* window = app.getMainWindow();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer()->isFocused(); }));
    // A cast to a reference throws if the processor is of another type, so no null check is
    // needed.
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*window->getAudioProcessor());

    // Without an audio device (as in CI) nothing runs blocks, so the test runs them as the
    // device would: a quiet tone at the input, no notes.
    auto& deviceManager = window->getPluginHolder()->deviceManager;
    // Decided once for the whole test. When a device is playing, runBlock does nothing, so the
    // test never calls processBlock alongside the device's own calls.
    const bool deviceRuns = deviceManager.getCurrentAudioDevice() != nullptr
                            && deviceManager.getCurrentAudioDevice()->isPlaying();
    constexpr int blockSize = 256;
    if (! deviceRuns)
        processor.prepareToPlay (48000.0, blockSize);
    int blocks = 0;
    const auto runBlock = [&]
    {
        if (deviceRuns)
            return;
        // One buffer carries input in and output out, so it needs the larger of the two counts: 2
        // inputs and 6 outputs make 6 channels.
        juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                         blockSize);
        // The sample index runs on across blocks, which keeps the tone free of jumps: block 0 ends
        // at index 255 and block 1 starts at 256. At 48 kHz a step of 0.06 radians is about 458
        // Hz.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin ((float) (blocks * blockSize + i) * 0.06f));
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        ++blocks;
    };
    // Processes a block before each look at the condition, so at least one block runs even if the
    // condition already holds. Use it for states that change only as audio is processed.
    const auto runUntil = [&] (const std::function<bool()>& done)
    {
        return pumpMessagesUntil ([&]
        {
            runBlock();
            return done();
        });
    };
    runBlock();

    editor->getMainTabs()->setCurrentTabIndex ((int) MainTabId::editor);
    auto* tab = editor->getSurroundTab();
    ASSERT_NE (tab, nullptr);
    auto* pad = dynamic_cast<CircularPannerWidget*> (editor->getWireRegistry().find ("ss_main_xy_pad"));
    auto* record = dynamic_cast<ButtonWidget*> (editor->getWireRegistry().find ("ss_layer_editor_record_btn"));
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (record, nullptr);
    // The click positions below depend on the pad's size, so they must wait until it has been laid
    // out.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pad->isShowing() && pad->getWidth() > 100; }));

    const int mainSpeakers = processor.getOutputBusLayout().getCurrentLayout().countMainSpeakers();
    ASSERT_GE (mainSpeakers, 2);
    // An unknown id gives -1, which matches neither the 0 nor the 1 expected below, so a missing
    // parameter fails the checks.
    const auto value = [&] (const juce::String& id)
    {
        auto* v = processor.getParameters().getRawParameterValue (id);
        return v != nullptr ? v->load() : -1.0f;
    };

    const auto click = [&] (juce::Point<int> at)
    {
        input.movePointer (at);
        pumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == at; });
        input.pressButton (1);
        input.releaseButton (1);
    };
    const auto onScreen = [&] (juce::Component& c, juce::Point<float> local)
    { return c.localPointToGlobal (local).roundToInt(); };

    // Layer 1's dot selects the layer.
    auto* controller = tab->getMainController();
    const auto& dots = controller->getRowState (0).dots;
    ASSERT_TRUE (runUntil ([&] { return ! dots.empty(); })) << "the pad shows the sources' dots";
    // The dot's position is read before click() pumps messages, so the iterator is no longer
    // needed if the dots are refreshed meanwhile.
    const auto layerOne = std::find_if (dots.begin(), dots.end(), [] (const SurroundDot& d)
    { return d.source.kind == 1 && d.source.key == 0; });
    ASSERT_NE (layerOne, dots.end());
    click (onScreen (*pad, pad->pannerToPixel (layerOne->x, layerOne->y)));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tab->getSelectedLayer() == 0; }));

    // Every speaker of the layout at the middle of its disc, as the pad draws it now.
    int channels[sablor::maxLayoutSpeakers] {};
    // Speaker s counts the layout's main speakers, while the pad is asked by channel index; this
    // array maps one to the other.
    processor.getOutputBusLayout().getCurrentLayout().getMainSpeakerIndices (channels);
    const auto speakerCentre = [&] (int s) { return pad->speakerToPixel (channels[s]); };
    // Draws the pad anew at scale 1, so a position in the pad's own coordinates is also the pixel
    // in the image. Returns one colour for each main speaker, in order.
    const auto speakerPixels = [&]
    {
        const auto image = pad->createComponentSnapshot (pad->getLocalBounds(), true, 1.0f);
        juce::Array<juce::Colour> colours;
        for (int s = 0; s < mainSpeakers; ++s)
            colours.add (image.getPixelAt (juce::roundToInt (speakerCentre (s).x), juce::roundToInt (speakerCentre (s).y)));
        return colours;
    };
    // One bit for each main speaker, from bit 0 up: 5 speakers give (1 << 5) - 1 = 31. Masking
    // with it ignores higher bits of the pad's mask.
    const auto layoutSpeakers = (uint16_t) ((1u << mainSpeakers) - 1);
    // The reference colours must be taken with every speaker on, hence this wait before the
    // snapshot.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (pad->getSpeakerMask() & layoutSpeakers) == layoutSpeakers; }));
    const auto enabledLook = speakerPixels();

    // Rec, until the layer holds audio, then Rec again.
    const auto recordAt = onScreen (*record, record->getLocalBounds().getCentre().toFloat());
    click (recordAt);
    // Layers count from 0 in calls and from 1 in parameter ids, so layer 0 here is the one in
    // layer_has_content_1.
    ASSERT_TRUE (runUntil ([&] { return processor.isLayerRecording (0); }));
    ASSERT_TRUE (runUntil ([&] { return value ("layer_has_content_1") >= 0.5f; }));
    // Pumps messages only: without a device no block is processed during this time.
    standalonetest::pumpMessagesFor (100);
    click (recordAt);
    ASSERT_TRUE (runUntil ([&] { return ! processor.isLayerRecording (0); }));
    standalonetest::pumpMessagesFor (100);

    // In spk_en_1_0 the layer counts from 1 and the speaker from 0.
    EXPECT_FLOAT_EQ (value ("spk_en_1_0"), 1.0f);
    EXPECT_EQ (pad->getSpeakerMask() & layoutSpeakers, layoutSpeakers)
        << "every source still has every speaker on";
    const auto afterRecording = speakerPixels();
    for (int s = 0; s < mainSpeakers; ++s)
        EXPECT_EQ (afterRecording[s], enabledLook[s]) << "speaker " << s << " drawn as before the recording";

    // Shift-click on the left speaker.
    const auto left = speakerCentre (0);
    // Stops the test if a dot's centre is within 16 pixels of the speaker's, where the click could
    // reach the dot instead.
    for (const auto& d : dots)
        ASSERT_GT (left.getDistanceFrom (pad->pannerToPixel (d.x, d.y)), 16.0f) << "a dot covers the speaker";
    // Shift has to be down for both press and release of the button. Nothing between hold and
    // release can leave the test early through an assertion, which would keep the key held in the
    // X server.
    input.holdKey (XK_Shift_L);
    click (onScreen (*pad, left));
    input.releaseKey (XK_Shift_L);
    // Speaker 1 is watched too, so that a click which turns off the wrong speaker also ends the
    // wait and the checks below report it.
    pumpMessagesUntil ([&] { return value ("spk_en_1_0") < 0.5f || value ("spk_en_1_1") < 0.5f; });

    // The click acts on all eight layers, not just the selected one: speaker 0 goes off in each
    // and the others stay on.
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_FLOAT_EQ (value ("spk_en_" + juce::String (n) + "_0"), 0.0f) << "layer " << n;
        for (int s = 1; s < mainSpeakers; ++s)
            EXPECT_FLOAT_EQ (value ("spk_en_" + juce::String (n) + "_" + juce::String (s)), 1.0f)
                << "layer " << n << " speaker " << s;
    }
    // Starts at speaker 1, since these checks cover the speakers the click must leave on.
    for (const char* d : { "a", "b", "c", "d" })
        for (int s = 1; s < mainSpeakers; ++s)
            EXPECT_FLOAT_EQ (value ("delay_spk_en_" + juce::String (d) + "_" + juce::String (s)), 1.0f)
                << "delay " << d << " speaker " << s;

    window->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
}
} // namespace standalonespeakerenablestest
