/*
 * Runs the plugin under different environment variables and checks what each may change: samples,
 * routing snapshot, delay idle state, heap allocations or a profiler's record. The helpers build a
 * processor, fill two layers, play a short MIDI sequence and return the output samples, so two
 * runs can be compared bit by bit. When a variable is read matters throughout: some switches are
 * held process-wide and need a reload, some are taken while a processor is constructed, and the
 * voice kernel ones while it is prepared. A test therefore sets its variables before the step that
 * reads them.
 */
#include "common/DiagnosticSwitches.h"
#include "engine/AllocationCounting.h"
#include "engine/BlurLayer.h"
#include "engine/BlurLayerProfile.h"
#include "engine/VoiceProfiler.h"
#include "processor/BlockRender.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "processor/DelayOutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocks = 24;

// One environment variable and its value for a mode. Both are bare pointers, so the text must
// outlive the table that refers to it.
struct Setting
{
    const char* name;
    const char* value; // {folder} is replaced by the test's folder
};

/** Reads the process-wide diagnostic switches again, as a new process would. */
void reloadProcessSwitches()
{
    // These settings live outside any processor, so building a new one is not enough: call this
    // after the environment changes and before the render that should see it.
    sablor::FreezeCompareSwitches::reload();
    sablor::BlurLayerProfile::instance().configureFromEnvironment();
    sablor::getVoiceProfiler().configureFromEnvironment();
}

// The 5.1 output has six channels, which is why the tests using this layout pass six-channel
// buffers to processBlock; the stereo input shares the first two.
juce::AudioProcessor::BusesLayout surroundBuses()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::create5point1());
    return layout;
}

// The plugin factory returns a raw owning pointer, taken over here. The cast is unchecked and
// relies on the factory creating this processor class.
std::unique_ptr<CorvaneAudioProcessor> makeProcessor()
{
    return std::unique_ptr<CorvaneAudioProcessor> (static_cast<CorvaneAudioProcessor*> (createPluginFilter()));
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range that hosts use,
// so a level of 70 is passed as 70. An unknown id fails the test but lets it go on, hence the null
// check.
void setParameter (CorvaneAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* p = processor.getParameters().getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    if (p != nullptr)
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

/** Two filled layers on a 5.1 bus feeding four delays: sends before and after the filter,
    feedback, a send between delays, a synced delay, a muted one, and a few speakers switched
    off. */
void setUpScene (CorvaneAudioProcessor& processor)
{
    // Callers prepare the processor first, since the node lengths are read from the engine here.
    // One block of scratch is enough because no chunk below is longer than that.
    std::vector<float> scratch (blockSize);
    for (int layer = 0; layer < 2; ++layer)
    {
        auto& engineLayer = *processor.getLayer (layer);
        for (int k = 0; k < sablor::numBlurNodes; ++k)
        {
            // The slow sine turns faster with each node, 0.013 radians per sample for node 0 of
            // layer 0 and 0.026 for node 1, so the nodes of a layer hold different material. The
            // sum stays within 0.4.
            const auto length = engineLayer.getNode (0, k)->length;
            std::vector<float> loop ((size_t) length);
            for (int i = 0; i < length; ++i)
                loop[(size_t) i] = 0.3f * std::sin (0.013f * (float) i * (float) (k + 1 + layer))
                                 + 0.1f * std::sin (0.2f * (float) i);

            // Recording goes in chunks of at most one block, the last one shorter: a length of 300
            // would be fed as 128, 128 and 44.
            for (int start = 0; start < length; start += blockSize)
                engineLayer.recordImpactBlock (loop.data() + start, scratch.data(), std::min (blockSize, length - start));
        }
        // Content is flagged both in the engine and in the parameter. Engine layers count from 0
        // and parameter ids from 1, so layer 0 goes with layer_has_content_1.
        engineLayer.setHasContent (0, true);
        setParameter (processor, "layer_has_content_" + juce::String (layer + 1), 1.0f);
    }

    // Delay c is muted although layer 1 and delay b both feed it, so the scene shows that a mute
    // keeps a fed delay from running. Delays a and d feed themselves, a before its filter and d
    // after it.
    const std::pair<const char*, float> settings[] = {
        { "delay_a_layer_1_send", 0.6f },   { "delay_a_time_ms", 9.0f },          { "delay_a_send_a", 0.4f },
        { "delay_a_filter_enabled", 1.0f }, { "delay_a_filter_type", 1.0f },      { "delay_a_filter_freq", 900.0f },
        { "delay_a_send_b", 0.7f },         { "delay_a_send_b_post_filter", 1.0f },
        { "delay_b_layer_2_send", 0.5f },   { "delay_b_layer_2_post_filter", 1.0f }, { "delay_b_time_ms", 5.0f },
        { "delay_b_filter_enabled", 1.0f }, { "delay_b_send_c", 0.3f },
        { "delay_c_layer_1_send", 0.3f },   { "delay_c_mute", 1.0f },            { "delay_c_time_ms", 3.0f },
        { "delay_d_layer_2_send", 0.2f },   { "delay_d_sync", 1.0f },            { "delay_d_sync_division", 5.0f },
        { "delay_d_output_level", 1.5f },   { "delay_d_send_d", 0.2f },          { "delay_d_send_d_post_filter", 1.0f },
        { "spk_en_1_2", 0.0f },             { "spk_en_2_0", 0.0f },              { "delay_spk_en_a_1", 0.0f },
        { "level_2", 70.0f },
    };
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);
}

/** The scene with two notes (one bent, one replaced halfway): every output sample. Bit d of
    `runningDelays` is set when delay d ran (was neither skipped nor idle) in some block. */
std::vector<float> renderScenario (int* runningDelays = nullptr, const std::function<void()>& afterPreparing = {})
{
    // Each call starts from a new processor, so no voice or delay tail carries over between
    // renders. The bus layout comes before the preparation so that buffers are prepared for six
    // outputs.
    auto processor = makeProcessor();
    EXPECT_TRUE (processor->setBusesLayout (surroundBuses()));
    processor->prepareToPlay (rate, blockSize);
    setUpScene (*processor);

    // The hook runs between preparation and the first block, which lets a test change the
    // environment too late for anything read while preparing.
    if (afterPreparing)
        afterPreparing();

    juce::AudioBuffer<float> buffer (6, blockSize);
    // Samples are stored block by block and, within a block, channel by channel: 24 blocks of 6
    // channels with 128 samples give 18432 values.
    std::vector<float> rendered;

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
        {
            // The second note starts inside the block, at sample 37, so the scene also covers a
            // start away from a block boundary.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.6f), 37);
        }
        // The wheel's centre is 8192, so 12000 bends upwards. It arrives at sample 8 * 128 + 5 =
        // 1029 of the render.
        if (b == 8)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 5);
        if (b == 12)
        {
            // The release and the new note are one sample apart in the same block, so their order
            // and offsets matter to the result.
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 64);
            midi.addEvent (juce::MidiMessage::noteOn (1, 55, 1.0f), 65);
        }

        // processBlock works in place, so without clearing, the previous block's output would come
        // back as input.
        buffer.clear();
        processor->processBlock (buffer, midi);

        // The idle state is read right after each block. Bits are only ever added, so one running
        // block is enough to mark a delay; a null pointer ends the loop at once.
        for (int d = 0; d < 4 && runningDelays != nullptr; ++d)
            if (! processor->getDelayOutputStage().wasIdle (d))
                *runningDelays |= 1 << d;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            rendered.insert (rendered.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }

    processor->releaseResources();
    return rendered;
}
} // namespace

// Renders the scene once as a reference and then once per mode with that mode's variables set,
// comparing the raw bits of the samples. A mode may also have to leave a report file or a line on
// standard error.
TEST (DiagnosticModes, EveryModeButTheVoiceSideFreezeReadLeavesTheAudioBitIdentical)
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    reloadProcessSwitches();
    int runningDelays = 0;
    const auto reference = renderScenario (&runningDelays);
    EXPECT_EQ (runningDelays, 0b1011) << "delays a, b and d run; c is muted";

    float peak = 0.0f;
    for (auto v : reference)
        peak = std::max (peak, std::abs (v));
    // A silent reference would match any silent render and the comparisons below would prove
    // nothing, so the test stops here.
    ASSERT_GT (peak, 0.01f) << "the scenario must make sound";

    // One row of the table: the variables to set and the traces expected from them. Unless
    // changesTheSound is set, the render must equal the reference bit for bit.
    struct Mode
    {
        std::string name;
        std::vector<Setting> settings;
        const char* report;      // a file the release must have written, or null
        const char* linePrefix;  // a line standard error must carry, or null
        bool changesTheSound = false;
    };

    std::vector<Mode> modes = {
        { "block regions", { { "CORVANE_PROCESS_BLOCK_REGION_PROFILE", "1" }, { "CORVANE_PROCESS_BLOCK_REGION_SKIP", "2" },
                             { "CORVANE_PROCESS_BLOCK_REGION_BLOCKS", "8" },
                             { "CORVANE_PROCESS_BLOCK_REGION_OUTPUT", "{folder}/blocks.json" } }, "blocks.json", nullptr },
        { "slow blocks", { { "CORVANE_PROCESS_BLOCK_SLOW_CAPTURE", "yes" }, { "CORVANE_PROCESS_BLOCK_SLOW_THRESHOLD_US", "0.001" } },
          nullptr, nullptr },
        { "layer profile", { { "SABLOR_BLURLAYER_PROFILE", "1" }, { "SABLOR_BLURLAYER_PROFILE_MAX", "4" },
                             { "SABLOR_BLURLAYER_PROFILE_OUTPUT", "{folder}/layers.json" } }, "layers.json", nullptr },
        { "freeze comparison", { { "SABLOR_COMPARE_FREEZE_KEYBOARD", "1" }, { "SABLOR_COMPARE_FREEZE_KEYBOARD_TIMING", "1" },
                                 { "SABLOR_COMPARE_FREEZE_KEYBOARD_SPIKE_US", "0.0001" },
                                 { "SABLOR_COMPARE_FREEZE_KEYBOARD_OFFSET_DETAILS", "1" } },
          nullptr, "Freeze keyboard timing: samples=" },
        { "freeze comparison, span path", { { "SABLOR_COMPARE_FREEZE_KEYBOARD", "yes" },
                                            { "SABLOR_COMPARE_FREEZE_KEYBOARD_TIMING", "yes" },
                                            { "SABLOR_FREEZE_PRIVATE_REPLACEMENT_PATH", "trajectory_source_span" } },
          nullptr, "Freeze keyboard timing: samples=" },
        { "voice profile", { { "SABLOR_BLURVOICE_PROFILE", "1" }, { "SABLOR_BLURVOICE_PROFILE_OUTPUT", "{folder}/voices.json" } },
          "voices.json", nullptr },
        { "level block path", { { "SABLOR_DISABLE_SAMPLE_ACCURATE_LEVEL_KERNEL", "yes" } }, nullptr, nullptr },
        { "unchecked per-layer mix", { { "SABLOR_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER_PER_LAYER_CORE", "YES" } },
          nullptr, nullptr },
        { "layer freeze read kept", { { "SABLOR_DISABLE_SAMPLE_ACCURATE_FREEZE_KERNEL", "true" } }, nullptr, nullptr },
        // The one switch that changes the sound: another word selects the voice-side freeze
        // kernel, whose one-phase read differs from the layer's own.
        { "voice-side freeze", { { "SABLOR_DISABLE_SAMPLE_ACCURATE_FREEZE_KERNEL", "0" } }, nullptr, nullptr, true },
        { "reserved switches", { { "SABLOR_COMPARE_SAMPLE_ACCURATE_LEVEL_KERNEL", "1" },
                                 { "SABLOR_COMPARE_SAMPLE_ACCURATE_VOICE_RENDER_PER_LAYER_CORE", "1" },
                                 { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_TIMING", "1" },
                                 { "CORVANE_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER", "1" } }, nullptr, nullptr },
    };

    // Each block-processing switch alone, then all of them at once.
    Mode everySwitch { "every block-processing switch", {}, nullptr, nullptr };
    for (const auto& definition : diagnosticSwitchDefinitions)
    {
        modes.push_back ({ definition.variable, { { definition.variable, "1" } }, nullptr, nullptr });
        everySwitch.settings.push_back ({ definition.variable, "1" });
    }
    // The table stores a copy, so this has to come after the loop that collects the variables.
    modes.push_back (everySwitch);

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        // Holds the variables for this iteration, including the whole life of the processor built
        // in renderScenario; they are released before the next mode begins.
        std::vector<std::unique_ptr<testsupport::ScopedEnvironment>> environment;
        // Values without the folder marker pass through unchanged; the others become a path inside
        // the temporary folder, where the report is looked up afterwards.
        for (const auto& s : mode.settings)
            environment.push_back (std::make_unique<testsupport::ScopedEnvironment> (
                s.name, juce::String (s.value).replace ("{folder}", folder.get().getFullPathName())));
        // Picks up this mode's variables and also drops the previous mode's process-wide settings,
        // whose variables are gone by now.
        reloadProcessSwitches();

        // The capture spans the whole call, so it includes anything written while the processor is
        // released and destroyed. Report files are likewise checked after the call returns.
        testsupport::StderrCapture capture;
        const auto rendered = renderScenario();
        const auto errors = capture.finish();

        ASSERT_EQ (rendered.size(), reference.size());
        size_t differing = 0;
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different,
        // while a NaN with the same bits counts as equal.
        for (size_t i = 0; i < rendered.size(); ++i)
            differing += std::memcmp (&rendered[i], &reference[i], sizeof (float)) != 0 ? 1 : 0;
        // With 18432 samples the limit is 1843, so at least 1844 must differ; a few stray samples
        // would not show that the other kernel was used.
        if (mode.changesTheSound)
            EXPECT_GT (differing, rendered.size() / 10);
        else
            EXPECT_EQ (differing, 0u);

        if (mode.report != nullptr)
            EXPECT_GT (folder[mode.report].getSize(), 0) << mode.report;
        // The expected timing line itself starts with the searched word, so the other branch
        // checks that modes without a comparison line stay quiet about it.
        if (mode.linePrefix != nullptr)
            EXPECT_NE (errors.find (mode.linePrefix), std::string::npos) << errors.substr (0, 400);
        else
            EXPECT_EQ (errors.find ("Freeze "), std::string::npos);
    }

    // The variables of the last mode have been released, so this returns the process-wide switches
    // to the surrounding environment for tests that run later.
    reloadProcessSwitches();
}

// The voices take their kernel switches while being prepared, never while rendering.
TEST (DiagnosticModes, VoiceKernelSwitchesCountFromThePreparation)
{
    testsupport::ScopedUserDataFolder home;
    const auto reference = renderScenario();

    // Declared outside the hook so that the variable outlives the first render and is still set
    // for the last one.
    std::unique_ptr<testsupport::ScopedEnvironment> environment;
    const auto late = renderScenario (nullptr, [&]
    {
        // This value changes the sound in the mode table above, so a voice that read it while
        // rendering would produce different samples here.
        environment = std::make_unique<testsupport::ScopedEnvironment> ("SABLOR_DISABLE_SAMPLE_ACCURATE_FREEZE_KERNEL", "0");
    });
    EXPECT_EQ (late, reference);

    // Still set: the next preparation takes it.
    EXPECT_NE (renderScenario(), reference);
}

// The routing switches take other routes to the same snapshot.
TEST (DiagnosticModes, RoutingSwitchesBuildTheSameSnapshot)
{
    testsupport::ScopedUserDataFolder home;
    const char* const variables[] = { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_MUTE_SOLO",
                                      "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_SPEAKER_MASK",
                                      "CORVANE_DISABLE_SAMPLE_ACCURATE_ROUTING_SNAPSHOT" };

    for (const auto* variable : variables)
    {
        SCOPED_TRACE (variable);
        auto reference = makeProcessor();
        std::unique_ptr<CorvaneAudioProcessor> switched;
        {
            // The variable exists only while the second processor is constructed, so the switch
            // has to be taken there. The preparations below happen without it, for both processors
            // alike.
            testsupport::ScopedEnvironment environment (variable, "1");
            switched = makeProcessor();
        }

        // The fixed seed repeats the same sequence on every run, so a failing round can be
        // reproduced.
        juce::Random random (42);
        // Both processors live through all rounds, so speaker switches that are not drawn again
        // keep their earlier values and the masks grow more varied.
        for (int round = 0; round < 40; ++round)
        {
            for (auto* processor : { reference.get(), switched.get() })
                processor->prepareToPlay (rate, blockSize);

            // The same random switches on both.
            std::vector<std::pair<juce::String, float>> values;
            // Drawing first and applying afterwards gives both processors identical values. With a
            // solo chance of one in six, about 23 percent of rounds, (5/6)^8, have no layer
            // soloed, so both cases occur. Levels run from 0 to 100 inclusive and speaker numbers
            // from 0 to 10.
            for (int n = 1; n <= 8; ++n)
            {
                values.push_back ({ "solo_" + juce::String (n), random.nextInt (6) == 0 ? 1.0f : 0.0f });
                values.push_back ({ "mute_" + juce::String (n), random.nextInt (4) == 0 ? 1.0f : 0.0f });
                values.push_back ({ "level_" + juce::String (n), (float) random.nextInt (101) });
                values.push_back ({ "spk_en_" + juce::String (n) + "_" + juce::String (random.nextInt (11)),
                                    random.nextBool() ? 1.0f : 0.0f });
            }
            for (const auto* d : { "a", "b", "c", "d" })
            {
                values.push_back ({ juce::String ("delay_") + d + "_mute", random.nextInt (4) == 0 ? 1.0f : 0.0f });
                values.push_back ({ juce::String ("delay_") + d + "_solo", random.nextInt (5) == 0 ? 1.0f : 0.0f });
                values.push_back ({ juce::String ("delay_spk_en_") + d + "_" + juce::String (random.nextInt (11)),
                                    random.nextBool() ? 1.0f : 0.0f });
            }

            for (auto* processor : { reference.get(), switched.get() })
                for (const auto& [id, value] : values)
                    setParameter (*processor, id, value);

            // Snapshots are built directly, without rendering a block. Floats are compared
            // exactly, so another route must reach the very same value and not just a close one.
            const auto a = reference->buildRoutingSnapshot();
            const auto b = switched->buildRoutingSnapshot();
            ASSERT_EQ (a.anyLayerSoloed, b.anyLayerSoloed);
            ASSERT_EQ (a.anyDelaySoloed, b.anyDelaySoloed);
            for (int i = 0; i < 8; ++i)
            {
                // Index i belongs to the parameters numbered i + 1, so a failure printed with 0
                // concerns level_1, mute_1 and spk_en_1.
                const auto &x = a.layerGates[i], &y = b.layerGates[i];
                ASSERT_EQ (x.hasContent, y.hasContent);
                ASSERT_EQ (x.solo, y.solo);
                ASSERT_EQ (x.mute, y.mute);
                ASSERT_EQ (x.midiMute, y.midiMute);
                ASSERT_EQ (x.silenced, y.silenced) << i;
                ASSERT_EQ (x.level, y.level);
                ASSERT_EQ (x.effectiveLevel, y.effectiveLevel) << i;
                ASSERT_EQ (a.layerPlacement[i].speakerMask, b.layerPlacement[i].speakerMask) << i;
            }
            for (int d = 0; d < 4; ++d)
            {
                ASSERT_EQ (a.delayPlacement[d].silenced, b.delayPlacement[d].silenced) << d;
                ASSERT_EQ (a.delayPlacement[d].speakerMask, b.delayPlacement[d].speakerMask) << d;
                ASSERT_EQ (a.delayPlacement[d].outputLevel, b.delayPlacement[d].outputLevel) << d;
            }
        }
    }
}

// Under the parameter-snapshot switch a skipped delay that something feeds is not counted as
// idle; without it every skipped delay is.
TEST (DiagnosticModes, SkippedDelayIdleFollowsActivityUnderTheSnapshotSwitch)
{
    testsupport::ScopedUserDataFolder home;

    for (const bool switchSet : { false, true })
    {
        SCOPED_TRACE (switchSet);
        std::unique_ptr<CorvaneAudioProcessor> processor;
        {
            // The variable is released before the preparation, so the switch must already have
            // been taken by the constructor.
            std::unique_ptr<testsupport::ScopedEnvironment> environment;
            if (switchSet)
                environment = std::make_unique<testsupport::ScopedEnvironment> (
                    "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_PARAMETER_SNAPSHOT", "yes");
            processor = makeProcessor();
        }
        processor->prepareToPlay (rate, blockSize);
        // No loop is recorded and no note is played: the send level alone is what feeds the delay
        // here.
        setParameter (*processor, "delay_a_layer_1_send", 0.5f); // feeds a
        setParameter (*processor, "delay_a_mute", 1.0f);
        setParameter (*processor, "delay_b_mute", 1.0f);          // nothing feeds b

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        EXPECT_TRUE (processor->getDelayOutputStage().wasSkipped (0));
        // Without the switch the skipped delay a is idle, with it a is not. Delay b below is idle
        // in both cases, which shows that the difference comes from the send and not from the
        // mute.
        EXPECT_EQ (processor->getDelayOutputStage().wasIdle (0), ! switchSet);
        EXPECT_TRUE (processor->getDelayOutputStage().wasSkipped (1));
        EXPECT_TRUE (processor->getDelayOutputStage().wasIdle (1));
        processor->releaseResources();
    }
}

// The comparison runs and the alternative stages use buffers sized while preparing.
TEST (DiagnosticModes, AlternativeAndComparisonStagesAllocateNothing)
{
    testsupport::ScopedUserDataFolder home;
    // Held until the end of the test, so construction, preparation and rendering all run with the
    // switches on.
    std::vector<std::unique_ptr<testsupport::ScopedEnvironment>> environment;
    for (const auto& definition : diagnosticSwitchDefinitions)
        environment.push_back (std::make_unique<testsupport::ScopedEnvironment> (definition.variable, "1"));
    environment.push_back (std::make_unique<testsupport::ScopedEnvironment> (
        "SABLOR_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER_PER_LAYER_CORE", "1"));

    auto processor = makeProcessor();
    ASSERT_TRUE (processor->setBusesLayout (surroundBuses()));
    processor->prepareToPlay (rate, blockSize);
    setUpScene (*processor);

    juce::AudioBuffer<float> buffer (6, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    // Starts the note before counting begins, so the measurement covers blocks with a sounding
    // voice but not the note's start.
    processor->processBlock (buffer, midi);

    const auto allocations = allocationcounting::allocationsDuring ([&]
    {
        for (int b = 0; b < 16; ++b)
        {
            // An empty MidiBuffer takes no heap memory, so creating it inside the counted part
            // does not add to the total.
            juce::MidiBuffer none;
            processor->processBlock (buffer, none);
        }
    });
    EXPECT_EQ (allocations, 0);
    // Shows that the counted blocks really produced sound; a count of zero from silent processing
    // would say little.
    EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f);
    processor->releaseResources();
}

// The first recorded block's record carries the block's counts.
TEST (DiagnosticModes, TheFirstRecordedBlockCountsLayersAndDelays)
{
    testsupport::ScopedUserDataFolder home;
    // Both variables are set before the processor is built and stay set while it renders.
    testsupport::ScopedEnvironment profile ("CORVANE_PROCESS_BLOCK_REGION_PROFILE", "1");
    testsupport::ScopedEnvironment skip ("CORVANE_PROCESS_BLOCK_REGION_SKIP", "1");

    auto processor = makeProcessor();
    ASSERT_TRUE (processor->setBusesLayout (surroundBuses()));
    processor->prepareToPlay (rate, blockSize);
    setUpScene (*processor);

    // Layer 1 has content; layer 2 has content but is muted; 3 is audible without content;
    // the rest are silent.
    setParameter (*processor, "mute_2", 1.0f);
    // These layers were never given content, so a level of zero leaves no reason to count them.
    for (int n = 4; n <= 8; ++n)
        setParameter (*processor, "level_" + juce::String (n), 0.0f);
    // a, b and d have layer sends; c is muted and sends nothing.
    setParameter (*processor, "delay_c_layer_1_send", 0.0f);

    juce::AudioBuffer<float> buffer (6, blockSize);
    // Three blocks leave some to record after the skip, and the single note is held through all of
    // them.
    for (int b = 0; b < 3; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        processor->processBlock (buffer, midi);
    }

    // The profiler belongs to the processor and the record is read through references, so the
    // checks run while the processor is alive. The capture is asserted first because the record is
    // read next.
    const auto& profiler = processor->getBlockRender().getProfiler();
    ASSERT_TRUE (profiler.isFirstBlockCaptured());
    const auto& info = profiler.getFirstRecordedBlock().info;
    EXPECT_EQ (info.blockIndex, 0);
    EXPECT_EQ (info.numSamples, blockSize);
    EXPECT_EQ (info.numOutputChannels, 6);
    // A layer counts when it has content or is audible: 1 and 2 through their content, 2 despite
    // its mute, and 3 through its level.
    EXPECT_EQ (info.activeLayers, 3);
    // Delay b still sends to c at 0.3, yet the muted c is not counted; a, b and d make three.
    EXPECT_EQ (info.activeDelays, 3);
    EXPECT_TRUE (info.delayEnabled);
    EXPECT_TRUE (info.surroundActive);
    EXPECT_EQ (info.activeVoices, 1);
    EXPECT_FALSE (info.pendingClearAll);
    processor->releaseResources();
}
