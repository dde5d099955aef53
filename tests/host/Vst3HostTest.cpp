/*
 * Loads the built VST3 bundle through JUCE's hosting classes and checks what a host sees of it:
 * description, buses, parameters, editor size limits and rendered output. Small helpers find the
 * bundle, build a bus layout, create an instance and turn string ids into the published ones. Each
 * test makes its own format object and instance, with the format declared first so that it
 * outlives the instance. Tests that render call prepareToPlay before the first block and
 * releaseResources after the last. An open editor is closed, with messages pumped around its
 * deletion, before its instance goes.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessagePump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <thread>

namespace vst3hosttest
{
// The built module is loaded through JUCE's own VST3 hosting, as a host would load it.
juce::File builtBundle()
{
    // The macro names the binary inside the bundle, which a VST3 bundle keeps at
    // Contents/<architecture>/<binary>. The three steps up therefore reach the architecture
    // folder, Contents and the bundle itself.
    return juce::File (FELLMOOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

// Starts from the layout the plug-in reports, so the input buses stay as they are and only the
// first output bus differs. This changes a copy; the plug-in sees it when a caller passes it to
// checkBusesLayoutSupported or setBusesLayout. At least one output bus must exist.
juce::AudioProcessor::BusesLayout outputLayout (const juce::AudioProcessor& plugin, const juce::AudioChannelSet& out)
{
    auto layout = plugin.getBusesLayout();
    layout.outputBuses.getReference (0) = out;
    return layout;
}

// Returns null on failure with the reason in error, which the callers print. The rate and block
// size given here do not replace prepareToPlay, which a caller that renders still has to call.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (juce::VST3PluginFormat& format, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtBundle().getFullPathName());

    // With no type there is nothing to create, and with several the first would be an arbitrary
    // pick, so both end here with the count in the message.
    if (types.size() != 1)
    {
        error = "expected one plug-in type, found " + juce::String (types.size());
        return {};
    }

    return std::unique_ptr<juce::AudioPluginInstance> (
        format.createInstanceFromDescription (*types[0], 48000.0, 256, error));
}

// The VST3 wrapper publishes each parameter under the hash of its string id, with the top bit
// cleared.
juce::String hostedId (const char* id)
{
    // hashCode is signed, so it is made unsigned before the mask and the decimal text never has a
    // minus sign. A hash of -1 becomes 0xffffffff, then 0x7fffffff, and is looked up as
    // "2147483647".
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

TEST (Vst3Host, LoadsDescribesProcessesAndUnloadsTheBuiltModule)
{
    const auto bundle = builtBundle();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    ASSERT_TRUE (bundle.getChildFile ("Contents/Resources/tokens.yaml").existsAsFile());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // Scanned here rather than through loadBuiltPlugin, because the description itself is under
    // test and that helper does not hand it out.
    format.findAllTypesForFile (types, bundle.getFullPathName());

    ASSERT_EQ (types.size(), 1);
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Fellmoor");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument")) << description.category;

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin (
        format.createInstanceFromDescription (description, 48000.0, 256, error));
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "Fellmoor");
    // The flag of getBusCount and getBus means "input": false asks about outputs here, and true
    // about inputs in the loop below.
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    bool hasSidechain = false;
    for (int i = 0; i < plugin->getBusCount (true); ++i)
        hasSidechain = hasSidechain || plugin->getBus (true, i)->getName() == "Sidechain";
    EXPECT_TRUE (hasSidechain);

    // These two calls only ask. The layout that takes effect is the stereo one set next, before
    // prepareToPlay, since JUCE expects bus changes while a processor is not prepared.
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (outputLayout (*plugin, juce::AudioChannelSet::create7point1point4())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (outputLayout (*plugin, juce::AudioChannelSet::stereo())));
    ASSERT_TRUE (plugin->setBusesLayout (outputLayout (*plugin, juce::AudioChannelSet::stereo())));

    plugin->prepareToPlay (48000.0, 256);

    // processBlock reads its input from and writes its output to the same buffer, so it needs the
    // larger of the two channel counts. With 2 inputs and 12 outputs that would be 12.
    juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(),
                                                 plugin->getTotalNumOutputChannels()),
                                     256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    // No note was sent and the input was cleared, so the output must be exactly zero, not merely
    // quiet.
    for (int ch = 0; ch < plugin->getTotalNumOutputChannels(); ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << ch;

    plugin->releaseResources();
    plugin.reset();
}

TEST (Vst3Host, ExposesTheParameterTableWithItsNamesDefaultsAndTexts)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = loadBuiltPlugin (format, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    int tableParameters = 0;

    for (auto* p : plugin->getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        // emplace reports false when the key is already there, so two parameters that share a
        // published id fail here instead of one hiding the other.
        EXPECT_TRUE (byId.emplace (hosted->getParameterID(), p).second) << hosted->getParameterID();

        // Besides the table the wrapper adds a bypass switch and, for a MIDI input, one
        // parameter per channel and controller.
        const auto name = p->getName (1024);
        // The prefix includes "CC " so that table entries such as "MIDI Note 1" and "MIDI Channel
        // 16" are still counted.
        if (! name.startsWith ("MIDI CC ") && name != "Bypass")
            ++tableParameters;
    }

    // An exact count, so a parameter added to or dropped from the table fails here even if no row
    // below names it.
    EXPECT_EQ (tableParameters, 933);

    // What one parameter must report. A null defaultText skips the check of the default's text, as
    // the level_1 row does.
    struct Row
    {
        const char* id;
        const char* name;
        float defaultValue; // normalised
        const char* defaultText;
        const char* enteredText; // typed by the user ...
        const char* shownText;   // ... and shown back
    };

    // Defaults are positions in the normalised range, not plain values: filter_cutoff_6 shows
    // 10000 Hz at 1.0, the top, while master_volume already shows 100% at 0.75.
    const Row rows[] = {
        { "level_1", "Level 1", 0.75003f, nullptr, "19.75", "19.7500000" },
        { "coarse_tune_3", "Coarse Tuning 3", 0.5f, "+0.0 st", "-12 st", "-12.0 st" },
        { "length_8", "Length 8", 0.5f, "1.00x", "2x", "2.00x" },
        { "content_mode_2", "Layer Mode 2", 0.0f, "Blur", "Impact", "Impact" },
        { "impact_start_position_4", "Start Position 4", 0.0f, "0 %", "25 %", "25 %" },
        { "blur_start_position_5", "Blur Start Position 5", 0.5f, "0.50000", "0.125", "0.12500" },
        { "filter_cutoff_6", "Filter Cutoff 6", 1.0f, "10000 Hz", "440 Hz", "440 Hz" },
        { "filter_resonance_7", "Filter Resonance 7", 0.0f, "0%", "50%", "50%" },
        { "filter_mode_1", "Filter Mode 1", 1.0f, "Ladder", "Lowpass", "Lowpass" },
        { "blur_trim_2", "Blur Trim 2", 0.5f, "0.0 dB", "-3 dB", "-3.0 dB" },
        { "midi_note_1", "MIDI Note 1", 0.0f, "-1", "60", "60" },
        { "ch_pan_z_2_11", "Ch Elevation L2 Ch11", 0.5f, "0.00", "0.25", "0.25" },
        { "spk_en_8_10", "L8 Spk 10 Enable", 1.0f, "On", "Off", "Off" },
        { "master_tune", "Master Tune", 0.5f, "+0 ct", "+100 ct", "+100 ct" },
        { "master_transpose", "Master Transpose", 0.5f, "0", "7", "7" },
        { "master_volume", "Master Volume", 0.75f, "100%", "50%", "50%" },
        { "vortane_9_time", "Vortane 9 Time", 0.0266422f, "8.00", "30", "30.00" },
        { "polyphony", "Polyphony", 0.0f, "1", "16", "16" },
        { "record_fade_ms", "Record Fade In/Out", 0.0f, "3 ms", "1.5 s", "1.50 s" },
        { "app_theme", "Application Theme", 0.25f, "Neumorphic Dark", "Accessible Wasp", "Accessible Wasp" },
        { "midi_channel_16", "MIDI Channel 16", 1.0f, "On", "Off", "Off" },
        { "delay_a_layer_1_send", "Delay A Layer 1 Send", 0.0f, "-inf dB", "0 dB", "0.0 dB" },
        { "delay_b_filter_freq", "Delay B Filter Freq", 0.72942f, "7000 Hz", "1000 Hz", "1000 Hz" },
        { "delay_c_sync_division", "Delay C Sync Division", 0.4f, "1/4", "1/16", "1/16" },
        { "delay_b_time_ms", "Delay B Time", 0.48803f, "500.0 ms", "250 ms", "250.0 ms" },
        { "delay_a_send_a", "Delay A Send A", 0.0f, "-inf dB", "-6 dB", "-6.0 dB" },
        { "delay_d_output_level", "Delay D Output Level", 0.75006f, "0.0 dB", "-inf", "-inf dB" },
        { "delay_spk_en_b_3", "Delay B Spk 3 Enable", 1.0f, "On", "Off", "Off" },
        { "delay_ch_pan_z_d_11", "Delay D Ch Elevation Ch11", 0.5f, "0.00", "-1", "-1.00" },
        { "tint_enabled", "Tint Enabled", 0.0f, "Off", "On", "On" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto found = byId.find (hostedId (row.id));
        // Ends the test on an unknown id, because the next line dereferences the iterator.
        ASSERT_NE (found, byId.end());
        auto& p = *found->second;

        EXPECT_EQ (p.getName (1024), juce::String (row.name));
        EXPECT_NEAR (p.getDefaultValue(), row.defaultValue, 1.0e-3f);
        if (row.defaultText != nullptr)
            EXPECT_EQ (p.getText (p.getDefaultValue(), 1024), juce::String (row.defaultText));
        // A round trip: the typed text becomes a normalised value, and that value is turned back
        // into text. "-12 st" must return as "-12.0 st", and "19.75" shows that a bare number is
        // taken too.
        EXPECT_EQ (p.getText (p.getValueForText (row.enteredText), 1024), juce::String (row.shownText));
    }
}

// The plug-in's per-user settings file in the given home's application-data folder.
juce::File pluginSettingsFile (const testsupport::ScopedUserDataFolder& home)
{
    // Builds the path only. The folders may not exist yet, so a test that writes the file creates
    // them first.
    return home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/CorvaneUserPaths.settings");
}

/** Takes the hosted editor off the screen and deletes it. The framework's embedding of the
    plug-in's window posts work of its own from its X event handling and does not cancel it
    when deleted, so that work runs first. */
void closeHostedEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    // The pointer must not be null on entry and is null afterwards. The last pump runs what the
    // deletion itself posted, while the caller still holds the plug-in.
    editor->removeFromDesktop();
    testsupport::pumpMessagesFor (50);
    editor.reset();
    testsupport::pumpMessagesFor (20);
}

/** Resizes the hosted editor's window as a user would and reports what the plug-in allowed. */
juce::Rectangle<int> sizeAfterAsking (juce::Component& window, int width, int height)
{
    window.setSize (width, height);
    testsupport::pumpMessagesFor (10);
    // Local bounds start at 0, 0, so the result compares directly with a rectangle made from a
    // width and a height, wherever the window stands.
    return window.getLocalBounds();
}

TEST (Vst3Host, TheEditorOpensAtItsDefaultSizeWithinLimitsThatFollowTheZoom)
{
    struct Case
    {
        const char* zoom; // null: no settings file
        int minWidth, minHeight, maxWidth, maxHeight;
    };

    // The maxima match 2.5 times the opening size with the fraction dropped: 1130 gives 2825, and
    // 683 gives 1707.5, so 1707. With zoom 1.5 the factors multiply before the fraction goes: 683
    // * 3.75 = 2561.25 gives 2561, where 1707 * 1.5 would give 2560.
    const Case cases[] = {
        { nullptr, 685, 354, 2825, 1707 },
        { "1.5", 1027, 531, 4237, 2561 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zoom != nullptr ? c.zoom : "default");
        // A new home for each case, so the first finds no settings file and the zoom written for
        // the second reaches no other.
        testsupport::ScopedUserDataFolder home;

        if (c.zoom != nullptr)
        {
            // Written before the module is loaded, so the zoom is in place whenever the instance
            // reads its settings. The XML is the form that JUCE's PropertiesFile stores.
            const auto file = pluginSettingsFile (home);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                             "  <VALUE name=\"uiZoomFactor\" val=\"")
                                               + c.zoom + "\"/>\n</PROPERTIES>\n"));
        }

        juce::VST3PluginFormat format;
        juce::String error;
        auto plugin = loadBuiltPlugin (format, error);
        ASSERT_NE (plugin, nullptr) << error;

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
        ASSERT_NE (editor, nullptr);
        // The same size is expected in both cases: the zoom moves the limits, not the size the
        // editor opens at.
        EXPECT_EQ (editor->getWidth(), 1130);
        EXPECT_EQ (editor->getHeight(), 683);

        editor->addToDesktop (0);
        editor->setVisible (true);
        testsupport::pumpMessagesFor (20);

        // 100 is below both minima and 10000 above both maxima, so each call must be held back in
        // width and height at once.
        EXPECT_EQ (sizeAfterAsking (*editor, 100, 100), juce::Rectangle<int> (c.minWidth, c.minHeight));
        EXPECT_EQ (sizeAfterAsking (*editor, 10000, 10000), juce::Rectangle<int> (c.maxWidth, c.maxHeight));

        closeHostedEditor (editor);
        plugin.reset();
    }
}

TEST (Vst3Host, OpeningAndClosingTheEditorWhileAudioRunsIsSafe)
{
    testsupport::ScopedUserDataFolder home;
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = loadBuiltPlugin (format, error);
    ASSERT_NE (plugin, nullptr) << error;

    plugin->prepareToPlay (48000.0, 256);
    // The audio thread uses these and the plug-in by reference, so they have to live until the
    // join.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(),
                                                     plugin->getTotalNumOutputChannels()),
                                         256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            ++blocks;
            // A block of 256 samples lasts about 5.3 ms at 48 kHz. A pause of 1 ms asks for blocks
            // faster than real time without keeping a core busy.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE (cycle);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        testsupport::pumpMessagesFor (30);

        // Work the editor posted on becoming visible is still waiting when it goes.
        editor->setVisible (false);
        // Pumping messages between here and the close would run that work early, and the case
        // would no longer be tested.
        editor->setVisible (true);
        closeHostedEditor (editor);
    }

    testsupport::pumpMessagesFor (50);
    // The thread must be joined before releaseResources, or a block could still be rendering while
    // the plug-in lets its resources go.
    running.store (false);
    audio.join();
    // Without this the test could pass with no block ever rendered beside the editor.
    EXPECT_GT (blocks.load(), 0);

    plugin->releaseResources();
    plugin.reset();
}
} // namespace

namespace vst3hosttest
{
/** Every output sample finite and never denormal. */
void expectCleanOutput (const juce::AudioBuffer<float>& buffer, int outputs)
{
    for (int ch = 0; ch < outputs; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = buffer.getSample (ch, i);
            // A failed ASSERT leaves this function only, so the first bad sample is reported once
            // and the calling test carries on.
            ASSERT_TRUE (std::isfinite (v)) << ch << " " << i;
            // min() is the smallest normal float, about 1.18e-38. A value such as 1e-40 fails,
            // while exact zero is allowed.
            ASSERT_FALSE (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min()) << ch << " " << i;
        }
}

TEST (Vst3Host, NotesWithoutLayerMaterialStaySilentAndTheSidechainNeverReachesTheOutput)
{
    testsupport::ScopedUserDataFolder home;
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = loadBuiltPlugin (format, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->setBusesLayout (outputLayout (*plugin, juce::AudioChannelSet::stereo())));
    plugin->prepareToPlay (48000.0, 256);

    const auto outputs = plugin->getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), outputs), 256);

    // Twenty blocks are 5120 samples, about 107 ms. The sine's phase counts samples across blocks,
    // so it runs on without a jump at block edges.
    for (int block = 0; block < 20; ++block)
    {
        // A loud side-chain signal in every channel the buffer shares with the input.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (block * 256 + i)));

        // Made afresh for each block, so each event is sent once. The note starts at sample 2 *
        // 256 + 10 = 522 and ends at 2560, which leaves ten blocks from the release on to be
        // checked.
        juce::MidiBuffer midi;
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
        if (block == 10)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

        // The side-chain signal lies in the channels the output is written to, so the plug-in has
        // to overwrite it. Whatever is left behind breaks the exact zero expected below.
        plugin->processBlock (buffer, midi);
        expectCleanOutput (buffer, outputs);

        for (int ch = 0; ch < outputs; ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << block;
    }

    plugin->releaseResources();
}
} // namespace
