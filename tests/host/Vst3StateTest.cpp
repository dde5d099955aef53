#include <juce_audio_processors/juce_audio_processors.h>

#include "common/JuceStreamWriterAdapter.h"
#include "engine/BlurLayerTesting.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace vst3statetest
{
juce::File builtBundle()
{
    return juce::File (FELLMOOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::String hostedId (const char* id)
{
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

constexpr int blockSize = 256;

/** One hosted instance of the built module, prepared for 5.1 at 48 kHz. */
struct Instance
{
    explicit Instance (juce::VST3PluginFormat& format, int blockSizeToUse = blockSize) : samplesPerBlock (blockSizeToUse)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, builtBundle().getFullPathName());
        if (types.size() != 1)
            return;

        juce::String error;
        plugin.reset (format.createInstanceFromDescription (*types[0], 48000.0, samplesPerBlock, error).release());
        if (plugin == nullptr)
            return;

        auto layout = plugin->getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
        layoutAccepted = plugin->setBusesLayout (layout);
        plugin->prepareToPlay (48000.0, samplesPerBlock);

        for (auto* p : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                byId[hosted->getParameterID()] = p;
    }

    ~Instance()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    juce::AudioProcessorParameter* parameter (const char* id)
    {
        const auto found = byId.find (hostedId (id));
        return found != byId.end() ? found->second : nullptr;
    }

    /** Renders blocks with the given MIDI in the first; the output channels of the last. */
    juce::AudioBuffer<float> render (const juce::MidiBuffer& firstBlockMidi, int blocks = 4)
    {
        const int blockSize = samplesPerBlock;
        juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                         blockSize);
        juce::AudioBuffer<float> all (plugin->getTotalNumOutputChannels(), blockSize * blocks);

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            auto midi = b == 0 ? firstBlockMidi : juce::MidiBuffer();
            plugin->processBlock (buffer, midi);

            for (int ch = 0; ch < all.getNumChannels(); ++ch)
                all.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
        }

        return all;
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        return block;
    }

    int samplesPerBlock;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    bool layoutAccepted = false;
    std::map<juce::String, juce::AudioProcessorParameter*> byId;
};

// A chunk whose layer section holds eight records, layer `filled` with material.
juce::MemoryBlock withFilledLayer (const juce::MemoryBlock& chunk, int filled)
{
    juce::MemoryOutputStream records (256);
    corvane::JuceStreamWriterAdapter writer (records);

    for (int i = 0; i < 8; ++i)
    {
        sablor::BlurLayer layer;
        layer.setSampleRate (48000.0);
        layer.prepare (48000.0);

        if (i == filled)
            blurtest::fillLoops (layer, [] (int node, int index, int length)
                                 { return 0.5f * std::sin ((float) (node + 1) * 6.2831853f * (float) index / (float) length); });

        layer.writeTo (writer);
    }

    // Header and every section as they were, but the layer records replaced.
    juce::MemoryInputStream in (chunk, false);
    juce::MemoryOutputStream out;
    out.write (chunk.getData(), 41);
    in.setPosition (41);

    while (in.getNumBytesRemaining() >= 12)
    {
        const int id = in.readInt(), version = in.readInt(), size = in.readInt();
        juce::MemoryBlock body;
        in.readIntoMemoryBlock (body, size);

        if (id == 2)
            body = records.getMemoryBlock();

        out.writeInt (id);
        out.writeInt (version);
        out.writeInt ((int) body.getSize());
        out << body;
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock sectionBody (const juce::MemoryBlock& chunk, int wanted)
{
    juce::MemoryInputStream in (chunk, false);
    in.setPosition (41);

    while (in.getNumBytesRemaining() >= 12)
    {
        const int id = in.readInt(), version = in.readInt(), size = in.readInt();
        juce::ignoreUnused (version);
        juce::MemoryBlock body;
        in.readIntoMemoryBlock (body, size);
        if (id == wanted)
            return body;
    }

    return {};
}

juce::MidiBuffer someNotes()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 55, 0.6f), 17);
    return midi;
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// JUCE's host keeps a module's state as XML holding the component's bytes in base64; the
// module's wrapper appends its private data behind the instrument's own chunk.
juce::MemoryBlock moduleChunkOf (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock raw;
    raw.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

    constexpr const char* magic = "JUCEPrivateData";
    const auto magicSize = std::strlen (magic);
    const auto* bytes = static_cast<const char*> (raw.getData());

    if (raw.getSize() < magicSize + 16 || std::memcmp (bytes + raw.getSize() - magicSize, magic, magicSize) != 0)
        return raw;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + raw.getSize() - magicSize - 8, 8);
    return juce::MemoryBlock (bytes, raw.getSize() - magicSize - 16 - (size_t) privateSize);
}

juce::MemoryBlock hostStateFor (const void* moduleBytes, size_t size)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (moduleBytes, size).toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

// The chunk's identifier with its NUL and the version 103.
// Layer records carry their smoothed run-time fields (level, rate, position), which move with
// every rendered block; the material itself must match. Counts the bytes that differ.
size_t bytesDiffering (const juce::MemoryBlock& x, const juce::MemoryBlock& y)
{
    if (x.getSize() != y.getSize())
        return std::max (x.getSize(), y.getSize());

    size_t differing = 0;
    for (size_t i = 0; i < x.getSize(); ++i)
        differing += x[i] != y[i] ? 1 : 0;
    return differing;
}

// Every section but the layers' byte for byte, the layers' within their run-time fields.
bool sameSection (const juce::MemoryBlock& x, const juce::MemoryBlock& y, int section)
{
    return section == 2 ? bytesDiffering (sectionBody (x, 2), sectionBody (y, 2)) < 256u
                        : sectionBody (x, section) == sectionBody (y, section);
}

bool sameState (const juce::MemoryBlock& x, const juce::MemoryBlock& y)
{
    for (int section = 0; section < 16; ++section)
        if (! sameSection (x, y, section))
            return false;
    return true;
}

void expectSameState (const juce::MemoryBlock& x, const juce::MemoryBlock& y)
{
    for (int section = 0; section < 16; ++section)
        EXPECT_TRUE (sameSection (x, y, section)) << (section == 2 ? juce::String ("layer records") : "section " + juce::String (section));
}

double energyOf (const juce::AudioBuffer<float>& buffer)
{
    double energy = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            energy += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return energy;
}

void expectSameSound (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
{
    EXPECT_GT (energyOf (y), 0.0) << "the restored layer sounds";
    ASSERT_EQ (x.getNumChannels(), y.getNumChannels());

    for (int ch = 0; ch < x.getNumChannels(); ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_EQ (x.getSample (ch, i), y.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

// The module runs a message thread of its own when its host gives it no run loop (no editor
// is open here): the steps a restore hands to that thread run on it, not in our pump, and the
// host sees them only in what the module reports. Waits until it reports what the test reads
// next; generously, as a fully loaded machine has held that thread back for seconds.
template <typename Condition>
void waitUntilTheModuleShows (Condition&& done)
{
    testsupport::pumpMessagesUntil (std::forward<Condition> (done), 30000);
}

// One value in the plug-in's per-user settings file in the given home, written before any
// instance reads it.
void writePluginSettings (const testsupport::ScopedUserDataFolder& home, const char* key, const char* value)
{
    const auto file = home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/CorvaneUserPaths.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"")
                                       + key + "\" val=\"" + value + "\"/>\n</PROPERTIES>\n"));
}

std::vector<float> parameterValues (const juce::AudioProcessor& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

// The parameter section's values as written, by id, but the layers' content flags.
std::map<juce::String, juce::String> savedParameterValues (const juce::MemoryBlock& chunk)
{
    std::map<juce::String, juce::String> values;
    const auto body = sectionBody (chunk, 1);
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize())))
        for (auto* param : xml->getChildIterator())
            if (! param->getStringAttribute ("id").startsWith ("layer_has_content_"))
                values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");
    return values;
}

std::vector<juce::String> parameterTexts (const juce::AudioProcessor& plugin)
{
    std::vector<juce::String> texts;
    for (auto* p : plugin.getParameters())
        texts.push_back (p->getCurrentValueAsText());
    return texts;
}

bool looksLikeAStateChunk (const juce::MemoryBlock& block)
{
    return block.getSize() > 41 && std::memcmp (block.getData(), "82df2ebb-c435-4f7e-bb80-893857636670", 37) == 0;
}

class Vst3State : public ::testing::Test
{
protected:
    juce::VST3PluginFormat format;
};

TEST_F (Vst3State, AFreshInstanceRestoredFromTheStateMatchesTheOriginal)
{
    // A settings file of its own, with the toolbar's test note off: a restore would start it
    // in the restored instance only. (Other test processes write their settings meanwhile.)
    testsupport::ScopedUserDataFolder home;
    writePluginSettings (home, "toolbarPlayEnabled", "0");
    Instance a (format), b (format);
    ASSERT_NE (a.plugin, nullptr);
    ASSERT_NE (b.plugin, nullptr);
    ASSERT_TRUE (a.layoutAccepted && b.layoutAccepted);

    const std::pair<const char*, float> settings[] = {
        { "level_1", 0.3f },          { "coarse_tune_3", 0.25f },     { "filter_cutoff_6", 0.4f },
        { "content_mode_2", 1.0f },   { "delay_b_time_ms", 0.7f },    { "delay_a_layer_1_send", 0.8f },
        { "delay_spk_en_b_3", 0.0f }, { "ch_pan_z_2_11", 0.9f },      { "spk_en_8_10", 0.0f },
        { "master_volume", 0.6f },    { "master_transpose", 0.625f }, { "polyphony", 0.4f },
    };

    for (const auto& [id, value] : settings)
    {
        auto* p = a.parameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (value);
    }

    a.render ({}, 1); // hands the values to the module's processor

    // Layer 3 gets material through a chunk of our own.
    const auto filled = withFilledLayer (moduleChunkOf (a.state()), 2);
    const auto filledState = hostStateFor (filled.getData(), filled.getSize());
    a.plugin->setStateInformation (filledState.getData(), (int) filledState.getSize());
    waitUntilTheModuleShows ([&]
                             { return bytesDiffering (sectionBody (moduleChunkOf (a.state()), 2), sectionBody (filled, 2)) < 256u; });
    a.render ({}, 2);

    const auto saved = a.state();
    ASSERT_TRUE (looksLikeAStateChunk (moduleChunkOf (saved))) << saved.getSize();
    EXPECT_GT (sectionBody (filled, 2).getSize(), 48000u); // eight loops of material
    EXPECT_LT (bytesDiffering (sectionBody (moduleChunkOf (saved), 2), sectionBody (filled, 2)), 256u);

    b.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    // Its steps after a restore, and the layout's update.
    waitUntilTheModuleShows ([&]
                             {
                                 return sameState (moduleChunkOf (b.state()), moduleChunkOf (saved))
                                        && b.plugin->getBusesLayout().getMainOutputChannelSet() == juce::AudioChannelSet::create5point1();
                             });
    b.render ({}, 1);
    a.render ({}, 1);

    for (const auto& [id, value] : settings)
        EXPECT_NEAR (b.parameter (id)->getValue(), a.parameter (id)->getValue(), 1.0e-6f) << id;

    for (const auto& [hashed, p] : a.byId)
    {
        const auto found = b.byId.find (hashed);
        ASSERT_NE (found, b.byId.end());
        EXPECT_NEAR (found->second->getValue(), p->getValue(), 1.0e-6f) << p->getName (100);
    }

    EXPECT_EQ (b.plugin->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::create5point1());
    expectSameState (moduleChunkOf (b.state()), moduleChunkOf (a.state()));
    EXPECT_LT (bytesDiffering (sectionBody (moduleChunkOf (b.state()), 2), sectionBody (filled, 2)), 256u); // the material

    // The instance that saved and the one restored play the same notes alike, to the bit.
    expectSameSound (a.render (someNotes(), 8), b.render (someNotes(), 8));
}

// Hosts save right after a change and read back right after a restore: what the module's
// own thread settles later (the length a layer mode implies) is in the save already, and
// nothing it runs later moves a restored value. Values between the ends of the ranges, so
// that the layer modes change and their lengths follow.
TEST_F (Vst3State, EveryParameterSurvivesARoundTripReadBackAtOnce)
{
    testsupport::ScopedUserDataFolder home;
    writePluginSettings (home, "toolbarPlayEnabled", "0");

    for (int run = 0; run < 20; ++run)
    {
        Instance a (format, 128), b (format, 128);
        ASSERT_NE (a.plugin, nullptr);
        ASSERT_NE (b.plugin, nullptr);

        const auto& params = a.plugin->getParameters();
        for (int i = 0; i < params.size(); i += 7)
            params[i]->setValueNotifyingHost (params[i]->getDefaultValue() < 0.5f ? 0.75f : 0.25f);

        a.render ({}, 1);
        const auto saved = a.state();
        b.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto atOnce = parameterTexts (*b.plugin);

        // Both settle: a block each (which also hands the saving instance's changes to the
        // host) and the module's own thread given time to run whatever it has posted.
        a.render ({}, 1);
        b.render ({}, 1);
        testsupport::pumpMessagesFor (250);
        const auto settledA = parameterTexts (*a.plugin), settledB = parameterTexts (*b.plugin);
        ASSERT_EQ (atOnce.size(), settledA.size());

        // The case the set-up is for: a layer turned to Impact, its length following.
        ASSERT_EQ (a.parameter ("content_mode_2")->getCurrentValueAsText(), "Impact");
        ASSERT_EQ (a.parameter ("length_2")->getCurrentValueAsText(), "4.00x");

        // Every value the chunk holds, as written, in both instances once settled; but whether
        // a layer holds material, which its record says.
        const auto inChunk = savedParameterValues (moduleChunkOf (saved));
        EXPECT_FALSE (inChunk.empty());
        EXPECT_EQ (savedParameterValues (moduleChunkOf (a.state())), inChunk) << "run " << run << ": the saving instance";
        EXPECT_EQ (savedParameterValues (moduleChunkOf (b.state())), inChunk) << "run " << run << ": the restored instance";

        // As the host shows them: a stepped value the host set between two steps reads as
        // the step the module took.
        int lost = 0;
        for (int i = 0; i < params.size(); ++i)
        {
            // The wrapper's own controller parameters are not the instrument's; whether a
            // layer holds material is the layer record's to say.
            const auto name = params[i]->getName (100);
            if (name.startsWith ("MIDI CC ") || name.startsWith ("Layer Has Content "))
                continue;

            const auto& expected = settledA[(size_t) i];
            const std::pair<const char*, juce::String> reads[] = {
                { "at once", atOnce[(size_t) i] },
                { "settled", settledB[(size_t) i] },
            };

            for (const auto& [when, text] : reads)
            {
                EXPECT_EQ (text, expected) << "run " << run << ": " << name << " restored (" << when
                                           << "), against the saving instance";
                lost += text == expected ? 0 : 1;
            }
        }

        if (lost > 0 || HasFailure())
            break;
    }
}

TEST_F (Vst3State, TwoRestoresInQuickSuccessionSoundLikeTheLastOne)
{
    // The toolbar's test note off: these restores run on the message thread, where the note
    // starts in the restore's posted steps, which a loaded machine can hold back past a block.
    // That a restore on a host thread starts its note before it returns, and that one overtaken
    // starts none, is checked in process, where the message thread's steps can be held back
    // and awaited.
    testsupport::ScopedUserDataFolder home;
    writePluginSettings (home, "toolbarPlayEnabled", "0");
    Instance a (format), b (format);
    ASSERT_NE (a.plugin, nullptr);
    ASSERT_NE (b.plugin, nullptr);

    a.parameter ("level_3")->setValueNotifyingHost (0.7f);
    a.render ({}, 1);
    const auto filled = withFilledLayer (moduleChunkOf (a.state()), 2);
    const auto filledState = hostStateFor (filled.getData(), filled.getSize());
    const auto plain = a.state();

    // The first restore's message-thread steps may still be waiting when the second begins.
    // A host plays right after a restore: what it restores is in effect on return, whatever
    // the module's own thread has yet to run.
    a.plugin->setStateInformation (plain.getData(), (int) plain.getSize());
    a.plugin->setStateInformation (filledState.getData(), (int) filledState.getSize());
    b.plugin->setStateInformation (filledState.getData(), (int) filledState.getSize());

    const auto heardA = a.render (someNotes(), 8);
    EXPECT_GT (energyOf (heardA), 1.0);
    expectSameSound (heardA, b.render (someNotes(), 8));
}

TEST_F (Vst3State, DamagedChunksLeaveTheModuleRunning)
{
    testsupport::ScopedUserDataFolder home;
    Instance a (format), b (format);
    ASSERT_NE (a.plugin, nullptr);
    ASSERT_NE (b.plugin, nullptr);

    a.parameter ("level_2")->setValueNotifyingHost (0.2f);
    a.parameter ("delay_c_feedback")->setValueNotifyingHost (0.9f);
    a.render ({}, 1);
    const auto hostState = a.state();
    const auto saved = moduleChunkOf (hostState);
    ASSERT_TRUE (looksLikeAStateChunk (saved));

    // b holds the saved state: after a damaged chunk each of its parameters is either as it
    // was (nothing applied, or restored from a section before the damage) or at its default
    // (reset, and the damage came before its section).
    b.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    ASSERT_NEAR (b.parameter ("level_2")->getValue(), 0.2f, 1.0e-6f);

    auto valuesOf = [&b] { return parameterValues (*b.plugin); };
    const auto savedValues = valuesOf();

    auto survives = [&] (const void* data, size_t size, const juce::String& what, bool usable)
    {
        const auto before = valuesOf();
        const auto wrapped = hostStateFor (data, size);
        b.plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        const auto out = b.render (someNotes(), 1);
        EXPECT_TRUE (isFinite (out)) << what;
        EXPECT_TRUE (looksLikeAStateChunk (moduleChunkOf (b.state()))) << what;

        const auto after = valuesOf();
        const auto& params = b.plugin->getParameters();

        for (size_t i = 0; i < after.size(); ++i)
        {
            if (! usable)
                ASSERT_EQ (after[i], before[i]) << what << ": unchanged " << params[(int) i]->getName (100);
            else if (std::abs (after[i] - savedValues[i]) > 1.0e-6f)
                ASSERT_NEAR (after[i], params[(int) i]->getDefaultValue(), 1.0e-6f)
                    << what << ": restored or reset " << params[(int) i]->getName (100);
        }
    };

    // Every cut through the header and the first section headers, every cut near each later
    // section boundary, and a spread through the rest.
    constexpr size_t headerSize = 41;
    std::vector<size_t> lengths;
    for (size_t length = 0; length < 200; ++length)
        lengths.push_back (length);
    for (size_t length = 200; length < saved.getSize(); length += 997)
        lengths.push_back (length);

    {
        juce::MemoryInputStream in (saved, false);
        in.setPosition ((juce::int64) headerSize);

        while (in.getNumBytesRemaining() >= 12)
        {
            const auto start = (size_t) in.getPosition();
            in.readInt();
            in.readInt();
            const auto bodySize = in.readInt();

            for (size_t length = start > 3 ? start - 3 : 0; length < start + 15; ++length)
                lengths.push_back (length);

            in.setPosition ((juce::int64) (start + 12 + (size_t) bodySize));
        }

        for (size_t length = saved.getSize() - 3; length <= saved.getSize(); ++length)
            lengths.push_back (length);
    }

    for (const auto length : lengths)
        if (length <= saved.getSize())
            survives (saved.getData(), length, "cut at " + juce::String ((int) length), length >= headerSize);

    survives ("", 0, "empty", false);

    juce::Random random (20261215);
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt ({ 1, 4096 }));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        survives (noise.getData(), noise.getSize(), "random bytes " + juce::String (i), false);
    }

    // Random bytes behind a valid header: sections that make no sense.
    juce::MemoryBlock headed (saved.getData(), headerSize);
    juce::MemoryBlock tail (2048);
    random.fillBitsRandomly (tail.getData(), tail.getSize());
    headed.append (tail.getData(), tail.getSize());
    survives (headed.getData(), headed.getSize(), "random sections", true);

    // A whole chunk with a few bytes changed anywhere after its header: sizes, tree texts,
    // layer records and numbers that make no sense.
    for (int i = 0; i < 40; ++i)
    {
        auto damaged = saved;
        auto* bytes = static_cast<juce::uint8*> (damaged.getData());
        for (int k = 0; k < 8; ++k)
            bytes[(size_t) random.nextInt ({ (int) headerSize, (int) damaged.getSize() })] = (juce::uint8) random.nextInt (256);

        const auto wrapped = hostStateFor (damaged.getData(), damaged.getSize());
        b.plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        EXPECT_TRUE (isFinite (b.render (someNotes(), 1))) << "damaged " << i;
        EXPECT_TRUE (looksLikeAStateChunk (moduleChunkOf (b.state()))) << "damaged " << i;
    }

    // And the instance still restores a good chunk afterwards.
    b.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    b.render ({}, 1);
    EXPECT_EQ (valuesOf(), savedValues);
}
} // namespace

namespace vst3statetest
{
/** The component state as the module's wrapper frames it, with the 64-bit size in front of
    its trailing identifier replaced. */
juce::MemoryBlock withPrivateDataSize (juce::MemoryBlock framed, juce::uint64 size)
{
    constexpr size_t identifierSize = 15; // "JUCEPrivateData"
    size = juce::ByteOrder::swapIfBigEndian (size);
    std::memcpy (static_cast<char*> (framed.getData()) + framed.getSize() - identifierSize - sizeof (size), &size, sizeof (size));
    return framed;
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock raw;
    if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
        raw.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return raw;
}

TEST_F (Vst3State, ADamagedPrivateDataSizeLeavesTheWholeChunkToOurReader)
{
    testsupport::ScopedUserDataFolder home;
    writePluginSettings (home, "toolbarPlayEnabled", "0");
    Instance b (format);
    ASSERT_NE (b.plugin, nullptr);

    b.parameter ("level_2")->setValueNotifyingHost (0.2f);
    b.parameter ("delay_c_feedback")->setValueNotifyingHost (0.9f);
    b.parameter ("master_volume")->setValueNotifyingHost (0.4f);
    b.render ({}, 1);

    // Our chunk, then the wrapper's trailer: a zero, its private data, their size, the
    // identifier.
    const auto framed = componentStateOf (b.state());
    const auto ours = moduleChunkOf (b.state());
    ASSERT_TRUE (looksLikeAStateChunk (ours));
    ASSERT_GT (framed.getSize(), ours.getSize() + 31);
    ASSERT_EQ (std::memcmp (static_cast<const char*> (framed.getData()) + framed.getSize() - 15, "JUCEPrivateData", 15), 0);

    auto valuesOf = [&b] { return parameterValues (*b.plugin); };
    const auto before = valuesOf();
    ASSERT_NEAR (b.parameter ("master_volume")->getValue(), 0.4f, 1.0e-6f);

    // The largest size that fits leaves nothing of the chunk before the trailer's zero.
    const auto largestFitting = (juce::uint64) framed.getSize() - 31;
    const std::pair<juce::uint64, const char*> sizes[] = {
        { (juce::uint64) 1 << 40 | 64, "far larger than the chunk" },
        { (juce::uint64) framed.getSize(), "the chunk's own size" },
        { (juce::uint64) -((juce::int64) 1 << 40) + 64, "negative as signed" },
        { ~(juce::uint64) 0, "minus one" },
        { largestFitting + 1, "one byte too large" },
    };

    for (const auto& [size, what] : sizes)
    {
        SCOPED_TRACE (what);
        const auto damaged = withPrivateDataSize (framed, size);
        const auto hostState = hostStateFor (damaged.getData(), damaged.getSize());

        testsupport::StderrCapture log;
        b.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        const auto logged = log.finish();

        // The reader meets the trailer as stray bytes behind the last section.
        const auto line = logged.find ("[State] ERROR: State chunk malformed at byte ");
        EXPECT_NE (line, std::string::npos) << logged;
        EXPECT_NE (logged.find (" of " + std::to_string (framed.getSize()) + ";", line), std::string::npos) << logged;

        waitUntilTheModuleShows ([&]
                                 {
                                     const auto now = valuesOf();
                                     return std::equal (now.begin(), now.end(), before.begin(), before.end(),
                                                        [] (float x, float y) { return std::abs (x - y) <= 1.0e-6f; });
                                 });
        EXPECT_TRUE (isFinite (b.render (someNotes(), 2)));
        const auto after = valuesOf();
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR (after[i], before[i], 1.0e-6f) << b.plugin->getParameters()[(int) i]->getName (100);
        EXPECT_TRUE (looksLikeAStateChunk (moduleChunkOf (b.state())));
    }

    // Still an instance that restores: a good chunk with another value takes effect.
    b.parameter ("master_volume")->setValueNotifyingHost (0.7f);
    b.render ({}, 1);
    const auto good = b.state();
    b.parameter ("master_volume")->setValueNotifyingHost (0.1f);
    b.render ({}, 1);
    b.plugin->setStateInformation (good.getData(), (int) good.getSize());
    b.render ({}, 1);
    EXPECT_NEAR (b.parameter ("master_volume")->getValue(), 0.7f, 1.0e-6f);
}
} // namespace
