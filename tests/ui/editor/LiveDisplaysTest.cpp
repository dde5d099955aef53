/*
 * Checks the toolbar's level meter and MIDI light, first on their own and then inside an open
 * editor. Levels and MIDI activity published by block processing are handed on when the display
 * registry's kernel ticks; the meter holds the highest peak, the light flashes, and both then fall
 * by the time that has passed on one shared clock. The fixture puts a clock under the test's
 * control in its place, so the tests decide how much time passes and call the timer callbacks
 * themselves. Closing an editor has to remove its displays from the registry, which belongs to the
 * processor and lives on.
 */
#include "EditorTestSupport.h"
#include "support/ComponentSearch.h"
#include "support/PaintRecorder.h"
#include "support/RunInResourceCopy.h"

#include "ui/editor/ApplicationToolbarComponent.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/editor/LevelMeter.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/NativeComponentCreatorMap.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/PollClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

namespace livedisplaystest
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;
using Kind = DisplayConsumerRegistry::Kind;
using testsupport::findChild;

// Changes the first output bus in a copy of the present layout, so the other buses keep theirs.
// Returns false when the processor refuses the layout.
bool setOutput (CorvaneAudioProcessor& processor, const juce::AudioChannelSet& set)
{
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (0) = set;
    return processor.setBusesLayout (layout);
}

// The image starts out transparent, so a pixel nothing painted reads as juce::Colour(); the
// light's test uses that to find the outside of the disc. Children are painted too.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** One block through the processor: a constant level on every output and the given MIDI. */
void processBlock (CorvaneAudioProcessor& processor, juce::MidiBuffer midi)
{
    // midi arrives by value because processBlock takes a buffer it may change. The audio goes in
    // silent, so any level comes from what the processor plays.
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
    buffer.clear();
    processor.processBlock (buffer, midi);
}

juce::MidiBuffer noteOn (int channel)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100), 0);
    return midi;
}

/** The clock of the MIDI light and the meter, moved by the test; the framework's comes back
    afterwards. */
struct ScopedLightClock
{
    ScopedLightClock() : previous (MidiActivityIndicator::clock())
    {
        // The lambda reads now through this, so a change to now is seen at the next call. It also
        // ties the clock to this object, which is why the destructor must put the previous one
        // back.
        MidiActivityIndicator::clock() = [this] { return now; };
    }
    ~ScopedLightClock() { MidiActivityIndicator::clock() = previous; }

    /** One fall interval of the clock, then the timer tick of the light or the meter. */
    template <typename Display>
    void tick (Display& display)
    {
        // Time moves before the callback, because the displays work out their fall from the clock:
        // a callback with the clock unmoved changes nothing.
        now += 33.0;
        display.timerCallback();
    }

    double now = 1000.0;
    const std::function<double()> previous;
};

struct LiveDisplays : testing::Test
{
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    ScopedLightClock lightClock;
};

TEST_F (LiveDisplays, TheMeterDrawsItsZonesFromTheBottomAndTakesTheThemesColours)
{
    ASSERT_TRUE (setOutput (processor, juce::AudioChannelSet::stereo()));
    LevelMeter meter (processor);
    ASSERT_EQ (meter.getChannelCount(), 2);
    EXPECT_EQ (meter.getIntrinsicSize(), juce::Rectangle<int> (0, 0, 18, 24));
    EXPECT_EQ (meter.getLowColour(), juce::Colour (0xff4a7c4a)) << "resolved from the shipped theme";
    EXPECT_EQ (meter.getMidColour(), juce::Colour (0xff9c9c4a));
    EXPECT_EQ (meter.getHighColour(), juce::Colour (0xff8c5a5a));
    EXPECT_EQ (meter.getBarBackgroundColour(), juce::Colour (0xff000000));
    EXPECT_FLOAT_EQ (meter.getDecibels (0), -60.0f);

    // Full scale on the left, -30 dB on the right; a smaller peak does not lower a held one.
    meter.setSize (18, 24);
    const float peaks[] = { 1.0f, std::pow (10.0f, -30.0f / 20.0f) };
    meter.pushLevels (peaks, 2);
    const float lower[] = { 0.5f, 0.0f };
    meter.pushLevels (lower, 2);
    EXPECT_FLOAT_EQ (meter.getLevel (0), 1.0f);
    EXPECT_NEAR (meter.getDecibels (1), -30.0f, 1.0e-3f);
    EXPECT_TRUE (meter.isDecaying());

    // Height 24: the low zone is rows 10..23 (14 rows), mid 3..9, high 0..2.
    const auto image = render (meter);
    // Checks the first and last row of each zone. Bars are 8 pixels wide with 2 between them, so
    // columns 0 and 7 are the edges of the left bar, column 8 is in the gap, and the right bar
    // covers 10 to 17.
    for (auto [row, colour] : { std::pair { 0, meter.getHighColour() }, { 2, meter.getHighColour() },
                                { 3, meter.getMidColour() }, { 9, meter.getMidColour() },
                                { 10, meter.getLowColour() }, { 23, meter.getLowColour() } })
    {
        EXPECT_EQ (image.getPixelAt (0, row), colour) << row;
        EXPECT_EQ (image.getPixelAt (7, row), colour) << row;
        EXPECT_EQ (image.getPixelAt (8, row), meter.getBarBackgroundColour()) << "gap, row " << row;
    }
    // -30 dB: half the height, all in the low zone.
    EXPECT_EQ (image.getPixelAt (12, 11), meter.getBarBackgroundColour());
    // The bottom of the scale is -60 dB and the top 0, so -30 dB lights the lower 12 of 24 rows,
    // 12 to 23.
    EXPECT_EQ (image.getPixelAt (12, 12), meter.getLowColour());
    EXPECT_EQ (image.getPixelAt (17, 23), meter.getLowColour());
}

TEST_F (LiveDisplays, TheMeterFallsBackToIdleAfterFortyThreeTicks)
{
    LevelMeter meter (processor);
    const float peak[] = { 1.0f };
    meter.pushLevels (peak, 1);
    // Each interval multiplies the level by 0.85. After 42 it is about 0.00109, still over 0.001;
    // the 43rd brings it to about 0.00092 and the meter counts as idle.
    for (int tick = 0; tick < 42; ++tick)
        lightClock.tick (meter);
    EXPECT_TRUE (meter.isDecaying());
    EXPECT_GT (meter.getLevel (0), 0.001f);
    lightClock.tick (meter);
    EXPECT_FALSE (meter.isDecaying());
    EXPECT_GT (meter.getLevel (0), 0.0f) << "left as it is, not forced to 0";
}

TEST_F (LiveDisplays, TheMeterFallsByTheSameAmountPerSecondWhateverTheTickRate)
{
    // 528 ms is sixteen fall intervals, whether the timer ticks every 16 ms, every 33 ms,
    // late or only once.
    struct Case
    {
        const char* name;
        double tickMs;
    };
    for (const auto& c : { Case { "60 Hz", 16.5 }, Case { "30 Hz", 33.0 }, Case { "late", 132.0 }, Case { "once", 528.0 } })
    {
        LevelMeter meter (processor);
        const float peak[] = { 1.0f };
        meter.pushLevels (peak, 1);
        // Runs 32, 16, 4 and 1 times for the four cases, and each ends at 0.85 to the 16th, about
        // 0.074. The small margin keeps a rounding error in the sum from adding a tick.
        for (double elapsed = 0.0; elapsed < 528.0 - 1.0e-9; elapsed += c.tickMs)
        {
            lightClock.now += c.tickMs;
            meter.timerCallback();
        }
        EXPECT_NEAR (meter.getLevel (0), std::pow (0.85f, 16.0f), 1.0e-4f) << c.name;
        EXPECT_TRUE (meter.isDecaying()) << c.name;
    }
}

TEST_F (LiveDisplays, TheMeterRepaintsOnlyWhenALevelMoved)
{
    testsupport::PaintRecorder window (60, 40, { 50, 30, 10, 10 });
    LevelMeter meter (processor);
    meter.setBounds (0, 0, 18, 24);
    meter.setPaintingIsUnclipped (true);
    // A meter that is not opaque makes the window behind it paint too, and that is where the
    // recorder sees the repaint.
    meter.setOpaque (false);
    window.addAndMakeVisible (meter);
    ASSERT_TRUE (window.show());

    // The steps build on each other: each peak meets the maximum left by those before it. The test
    // clock stands still, so nothing falls in between and 0.25 is still below the held 0.5.
    struct Step
    {
        const char* name;
        float level;
        bool draws;
    };
    // A held maximum: a lower or equal peak changes nothing on the screen.
    for (const auto& step : { Step { "first peak", 0.5f, true }, Step { "the same peak", 0.5f, false },
                              Step { "a lower peak", 0.25f, false }, Step { "a higher peak", 0.75f, true } })
    {
        ASSERT_TRUE (window.drawQueued());
        const float peaks[] = { step.level };
        meter.pushLevels (peaks, 1);
        ASSERT_TRUE (window.drawQueued());
        if (step.draws)
            EXPECT_TRUE (window.anyDrawnWithin (meter.getBounds())) << step.name << ": " << window.describe();
        else
            EXPECT_TRUE (window.nothingDrawnBut ({})) << step.name << ": " << window.describe();
    }
}

TEST_F (LiveDisplays, TheMeterHasOneBarPerPublishedOutputChannel)
{
    struct Case
    {
        juce::AudioChannelSet set;
        int bars, width;
    };
    // A meter of n bars needs 8n + 2(n - 1) pixels: 8 for one, 18 for two, and 96 + 22 = 118 for
    // twelve. The 7.1.4 layout has 7 + 1 + 4 = 12 channels.
    for (const auto& c : { Case { juce::AudioChannelSet::mono(), 1, 8 }, Case { juce::AudioChannelSet::stereo(), 2, 18 },
                           Case { juce::AudioChannelSet::create7point1point4(), 12, 118 } })
    {
        ASSERT_TRUE (setOutput (processor, c.set)) << c.set.getDescription();
        processor.prepareToPlay (48000.0, 256);
        LevelMeter meter (processor);
        EXPECT_EQ (meter.getChannelCount(), c.bars) << c.set.getDescription();
        EXPECT_EQ (meter.getIntrinsicSize().getWidth(), c.width) << c.set.getDescription();
        processor.releaseResources();
    }
}

TEST_F (LiveDisplays, TheLightFlashesInTheColourOfWhatArrivedAndFades)
{
    MidiActivityIndicator light (processor);
    EXPECT_EQ (light.getTooltip(), "MIDI Activity");
    EXPECT_FLOAT_EQ (light.getDecayFactor(), 0.8f) << "from the shipped theme";
    EXPECT_EQ (light.getIntrinsicSize(), juce::Rectangle<int> (0, 0, 20, 20));
    light.setSize (20, 20);

    EXPECT_EQ (render (light).getPixelAt (10, 10), light.getBackgroundColour());
    EXPECT_FALSE (light.isFading());

    light.trigger (false, true);
    EXPECT_EQ (render (light).getPixelAt (10, 10), light.getIgnoredColour());
    EXPECT_EQ (render (light).getPixelAt (1, 1), juce::Colour()) << "outside the 10-pixel disc";

    light.trigger (true, false);
    EXPECT_EQ (render (light).getPixelAt (10, 10), light.getAcceptedColour()) << "accepted hides ignored";

    // With a factor of 0.8 the level is about 0.0115 after 20 ticks and 0.0092 after 21. The
    // cut-off lies between, and below it the light is set to exactly 0, unlike the meter, which
    // keeps its remainder.
    for (int tick = 0; tick < 20; ++tick)
        lightClock.tick (light);
    EXPECT_TRUE (light.isFading());
    lightClock.tick (light);
    EXPECT_FALSE (light.isFading());
    EXPECT_EQ (light.getAcceptedLevel(), 0.0f);
    EXPECT_EQ (light.getIgnoredLevel(), 0.0f);
    EXPECT_EQ (render (light).getPixelAt (10, 10), light.getBackgroundColour());
}

TEST_F (LiveDisplays, TheLightFadesByTheClockWhateverTheTicks)
{
    MidiActivityIndicator light (processor);
    light.setSize (20, 20);

    // Ticks that come faster than the fall interval do not speed the fade up...
    light.trigger (true, false);
    for (int tick = 0; tick < 30; ++tick)
        light.timerCallback();
    EXPECT_EQ (light.getAcceptedLevel(), 1.0f);

    // ...and ticks a busy message thread skipped do not slow it down: ten intervals later it
    // stands where ten ticks would have left it, and 700 ms after the flash it is out.
    lightClock.now += 330.0;
    light.timerCallback();
    EXPECT_NEAR (light.getAcceptedLevel(), std::pow (0.8f, 10.0f), 1.0e-4f);
    EXPECT_TRUE (light.isFading());
    // Together 700 ms, a little over the 21 intervals the fade takes.
    lightClock.now += 370.0;
    light.timerCallback();
    EXPECT_EQ (light.getAcceptedLevel(), 0.0f);
    EXPECT_FALSE (light.isFading());
    EXPECT_EQ (render (light).getPixelAt (10, 10), light.getBackgroundColour());

    // Each colour fades from its own flash.
    light.trigger (false, true);
    lightClock.now += 330.0;
    light.trigger (true, false);
    // One callback brings both levels up to date, each by the time since its own trigger: none for
    // accepted, ten intervals for ignored.
    light.timerCallback();
    EXPECT_EQ (light.getAcceptedLevel(), 1.0f);
    EXPECT_NEAR (light.getIgnoredLevel(), std::pow (0.8f, 10.0f), 1.0e-4f);
}

TEST_F (LiveDisplays, TheThemesDecayFactorIsUsedOnlyWhenItFades)
{
    // Runs in a copy whose theme file the test may rewrite.
    if (testsupport::ranInCopyWithResources ([] (const juce::File&) {}))
        return;

    auto resources = processor.getEditorSide().getResourceManager();
    const auto file = resources->getResourcesFolder().getChildFile ("semantics.yaml");
    const auto shipped = file.loadFileAsString();
    // Replacing text that is not there would change nothing without an error, and each case would
    // then run with the shipped 0.8.
    ASSERT_TRUE (shipped.contains ("  decayFactor: \"0.8\"\n"));

    // A missing token reads as 0, a one-tick flash; 1 or more never fades: both keep 0.8.
    struct Case
    {
        const char* line;
        float expected;
    };
    const Case cases[] = { { "  decayFactor: \"0.5\"\n", 0.5f }, { "  decayFactor: \"0\"\n", 0.8f },
                           { "", 0.8f }, { "  decayFactor: \"1.5\"\n", 0.8f }, { "  decayFactor: \"1\"\n", 0.8f } };

    for (const auto& c : cases)
    {
        // Each case edits the shipped text, not the file the last one left. The reload has to come
        // before the light is built, so that the light finds the new factor in the theme.
        ASSERT_TRUE (file.replaceWithText (shipped.replace ("  decayFactor: \"0.8\"\n", c.line)));
        ASSERT_TRUE (resources->reloadNow());

        MidiActivityIndicator light (processor);
        EXPECT_FLOAT_EQ (light.getDecayFactor(), c.expected) << c.line;

        light.trigger (true, false);
        int ticks = 0;
        // The limit of 100 turns a light that never goes out into a failed check instead of an
        // endless loop.
        while (light.isFading() && ticks < 100)
        {
            lightClock.tick (light);
            ++ticks;
        }
        EXPECT_FALSE (light.isFading()) << c.line;
        // The same cut-off as in the fade test: 0.8 needs 21 ticks, while 0.5 stands at about
        // 0.0156 after six and 0.0078 after seven.
        EXPECT_EQ (ticks, c.expected == 0.8f ? 21 : 7) << c.line;
    }
}

//==============================================================================
struct ToolbarDisplays : LiveDisplays
{
    // Takes the processor as an argument because one test opens a second editor on another one.
    // The window matters: a light that is hidden takes activity without showing it.
    std::unique_ptr<CorvaneAudioProcessorEditor> openShownEditor (CorvaneAudioProcessor& p)
    {
        auto editor = std::unique_ptr<CorvaneAudioProcessorEditor> (
            dynamic_cast<CorvaneAudioProcessorEditor*> (p.createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }
};

TEST_F (ToolbarDisplays, TheToolbarHostsBothWithoutErrorsAndSizesTheMeterByChannels)
{
    ASSERT_TRUE (setOutput (processor, juce::AudioChannelSet::create7point1point4()));
    processor.prepareToPlay (48000.0, 256);

    // A native widget that cannot be built is reported on stderr rather than to the caller, so the
    // output written while the editor opens is searched.
    testsupport::StderrCapture capture;
    auto editor = openShownEditor (processor);
    const auto written = capture.finish();
    EXPECT_EQ (written.find ("Failed to create component"), std::string::npos) << written;

    auto* meter = findChild<LevelMeter> (*editor->getToolbar());
    auto* light = findChild<MidiActivityIndicator> (*editor->getToolbar());
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (light, nullptr);
    EXPECT_EQ (meter->getChannelCount(), 12);
    EXPECT_EQ (meter->getBounds().getWidth(), 118);
    EXPECT_EQ (meter->getBounds().getHeight(), 24);
    EXPECT_EQ (light->getBounds().getWidth(), 20);
    EXPECT_EQ (light->getBounds().getHeight(), 20);
    EXPECT_EQ (meter->getParentComponent()->getBounds().getWidth(), 118) << "the hosting widget";

    auto& registry = processor.getEditorSide().getDisplayConsumerRegistry();
    EXPECT_TRUE (registry.hasConsumer (Kind::levelMeter, meter));
    EXPECT_TRUE (registry.hasConsumer (Kind::midiActivityIndicator, light));
    EXPECT_NE (processor.getEditorSide().getNativeComponentCreators().find ("toolbar_level_meter"), nullptr);

    // A new output layout rebuilds the toolbar with a new meter of the new width.
    ASSERT_TRUE (setOutput (processor, juce::AudioChannelSet::stereo()));
    processor.prepareToPlay (48000.0, 256);
    processBlock (processor, {});
    // The rebuild runs through the message loop. It replaces the meter, so the search is repeated
    // on each pass and the old pointer is not used again until it is assigned anew below.
    testsupport::pumpMessagesUntil ([&] { return findChild<LevelMeter> (*editor->getToolbar())->getChannelCount() == 2; },
                                    1000);
    meter = findChild<LevelMeter> (*editor->getToolbar());
    EXPECT_EQ (meter->getChannelCount(), 2);
    EXPECT_EQ (meter->getWidth(), 18);
    EXPECT_EQ (registry.getNumConsumers (Kind::levelMeter), 1u) << "the old meter's consumer went with it";

    // The registry and the creator map belong to the processor and outlive the editor, so closing
    // has to take its entries out of both.
    editor.reset();
    EXPECT_EQ (processor.getEditorSide().getNativeComponentCreators().find ("toolbar_level_meter"), nullptr);
    EXPECT_EQ (processor.getEditorSide().getNativeComponentCreators().find ("toolbar_midi_indicator"), nullptr);
    EXPECT_EQ (registry.getNumConsumers(), 0u);
}

TEST_F (ToolbarDisplays, BlocksReachTheMeterAndTheLightThroughTheKernel)
{
    processor.prepareToPlay (48000.0, 256);
    auto editor = openShownEditor (processor);
    auto* meter = findChild<LevelMeter> (*editor->getToolbar());
    auto* light = findChild<MidiActivityIndicator> (*editor->getToolbar());
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (light, nullptr);
    auto& kernel = processor.getEditorSide().getDisplayConsumerRegistry().getKernel();

    // Channel 1 is enabled by default: accepted. The note sounds, so the meter moves too.
    // One dirty frame is enough for the light, whichever frame it is.
    for (int frame = 0; frame < 2; ++frame)
    {
        // 30 ticks are more than the 21 a fade takes, so the light is dark before each block and a
        // level of 1 must come from the new note.
        for (int i = 0; i < 30; ++i)
            lightClock.tick (*light);
        processBlock (processor, noteOn (1));
        kernel.tick();
        EXPECT_EQ (light->getAcceptedLevel(), 1.0f) << frame;
        EXPECT_EQ (light->getIgnoredLevel(), 0.0f) << frame;
    }

    // A disabled channel: only the ignored colour.
    auto* parameter = processor.getParameters().getParameter ("midi_channel_2");
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (0.0f);
    for (int i = 0; i < 30; ++i)
        lightClock.tick (*light);
    ASSERT_EQ (light->getAcceptedLevel(), 0.0f);
    processBlock (processor, noteOn (2));
    kernel.tick();
    EXPECT_EQ (light->getAcceptedLevel(), 0.0f);
    EXPECT_EQ (light->getIgnoredLevel(), 1.0f);

    // While the light is hidden, activity is taken and not shown later.
    for (int i = 0; i < 30; ++i)
        lightClock.tick (*light);
    light->setVisible (false);
    // The kernel ticks while the light is hidden, which uses the activity up; the empty block
    // afterwards brings none, so a flash here would be the old one.
    processBlock (processor, noteOn (1));
    kernel.tick();
    kernel.tick();
    light->setVisible (true);
    processBlock (processor, {});
    kernel.tick();
    kernel.tick();
    EXPECT_EQ (light->getAcceptedLevel(), 0.0f);

    // Levels, as block processing publishes them (the clean preset is silent): the meter, a
    // 30 Hz consumer, takes them on every second dirty frame.
    auto& fields = processor.getDisplayFields();
    fields.outputLevels[1].store (0.5f);
    for (int frame = 0; frame < 2; ++frame)
    {
        fields.levelsChanged.store (true);
        kernel.tick();
    }
    EXPECT_FLOAT_EQ (meter->getLevel (1), 0.5f);
    EXPECT_FLOAT_EQ (meter->getLevel (0), 0.0f);
    EXPECT_TRUE (meter->isDecaying());
}

TEST_F (ToolbarDisplays, TwoProcessorsKeepTheirOwnMetersWhenOneEditorCloses)
{
    ProcessorInFreshHome second;
    processor.prepareToPlay (48000.0, 256);
    second.processor.prepareToPlay (48000.0, 256);

    auto first = openShownEditor (processor);
    auto other = openShownEditor (second.processor);
    auto* otherLight = findChild<MidiActivityIndicator> (*other->getToolbar());
    auto* otherMeter = findChild<LevelMeter> (*other->getToolbar());
    ASSERT_NE (otherLight, nullptr);
    ASSERT_NE (findChild<MidiActivityIndicator> (*first->getToolbar()), nullptr);

    // Both editors register creators under the same names. The entries live in each processor's
    // own map, so closing the first must leave the second's in place.
    first.reset();
    EXPECT_EQ (processor.getEditorSide().getDisplayConsumerRegistry().getNumConsumers(), 0u);
    auto& registry = second.processor.getEditorSide().getDisplayConsumerRegistry();
    EXPECT_TRUE (registry.hasConsumer (Kind::levelMeter, otherMeter));
    EXPECT_TRUE (registry.hasConsumer (Kind::midiActivityIndicator, otherLight));
    EXPECT_NE (second.processor.getEditorSide().getNativeComponentCreators().find ("toolbar_level_meter"), nullptr);

    // MIDI into the closed editor's processor lights nothing; into the other one, its light.
    processBlock (processor, noteOn (1));
    registry.getKernel().tick();
    registry.getKernel().tick();
    EXPECT_EQ (otherLight->getAcceptedLevel(), 0.0f);
    processBlock (second.processor, noteOn (1));
    registry.getKernel().tick();
    EXPECT_EQ (otherLight->getAcceptedLevel(), 1.0f);
}
TEST_F (ToolbarDisplays, TheEditorsPollsAllRideTheSharedClock)
{
    // Play's note is 60 as well; with Play off, the key seen below comes from the processed block.
    processor.setToolbarPlayEnabled (false);
    processor.prepareToPlay (48000.0, 256);
    auto editor = openShownEditor (processor);
    auto* meter = findChild<LevelMeter> (*editor->getToolbar());
    ASSERT_NE (meter, nullptr);
    struct Listener : IParameterListener
    {
        void parameterValueChanged (const juce::String&, float) override { ++calls; }
        int calls = 0;
    } listener;
    auto& source = processor.getEditorSide().getParameterSource();
    source.addListener ("master_volume", &listener);

    // What the audio thread and a host thread report waits for the clock's ticks, and two
    // ticks (the meter's rate) bring all of it: the played note to the on-screen keyboard, the
    // level to the meter, the changed parameter to its listeners.
    // (The clean preset is silent: the level is published as block processing does it.)
    processBlock (processor, noteOn (1));
    auto& fields = processor.getDisplayFields();
    fields.outputLevels[0].store (0.5f);
    fields.levelsChanged.store (true);
    // Set from another thread, as a host may do it. join makes sure the change is complete before
    // the checks, so a count of 0 means it is waiting and not that it has yet to happen.
    std::thread ([&] { processor.getParameters().getParameter ("master_volume")->setValueNotifyingHost (0.3f); }).join();
    EXPECT_FALSE (editor->getKeyboardState().isNoteOn (1, 60));
    EXPECT_EQ (meter->getLevel (0), 0.0f);
    EXPECT_EQ (listener.calls, 0);

    PollClock::tickNow();
    // Set again for the second tick: the meter takes levels on every second dirty frame.
    fields.levelsChanged.store (true);
    PollClock::tickNow();
    EXPECT_TRUE (editor->getKeyboardState().isNoteOn (1, 60));
    EXPECT_GT (meter->getLevel (0), 0.0f);
    EXPECT_EQ (listener.calls, 1);
    // The listener is a local while the source belongs to the processor, so it must be removed
    // before it goes.
    source.removeListener ("master_volume", &listener);
}
} // namespace
