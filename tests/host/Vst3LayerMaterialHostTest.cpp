#include "HostedInstrument.h"

#include "support/TestSupport.h"
#include "processor/LayerBank.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vst3layermaterialhosttest
{
using namespace hostedinstrument;

/** One second of a 1 kHz sine as a mono 32-bit float WAV. */
juce::File writeTone (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
    if (writer == nullptr)
        return {};

    juce::AudioBuffer<float> tone (1, 48000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f));
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    return file;
}

/** A note held for 40 blocks in a fresh hosted instance restored from the chunk, with the
    given host parameters (normalised) settled first. */
juce::AudioBuffer<float> playRestored (juce::VST3PluginFormat& format, const juce::MemoryBlock& chunk,
                                       std::initializer_list<std::pair<const char*, float>> settings = {})
{
    HostedInstrument hosted (format, juce::AudioChannelSet::stereo());
    if (! hosted.ready())
    {
        ADD_FAILURE() << "module not loaded";
        return {};
    }
    hosted.restore (chunk);

    for (const auto& [id, value] : settings)
        hosted.set (id, value);
    hosted.render (200); // mute changes glide through the layers' level smoothers

    return hosted.render (40, noteOn (60));
}

void expectSameRender (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1.0e-6f) << "channel " << ch << " sample " << i;
}

// A host reaches none of import, layer files or copy: they are the editor's and the
// processor's own calls. The processor class does them here, and each result reaches the
// hosted module as a host would hand it a saved session.
TEST (Vst3LayerMaterial, AnImportedLayerSoundsSurvivesALayerFileAndSoundsAgainWhenCopied)
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    LocalInstrument local;
    ASSERT_TRUE (local.ok);
    juce::StringArray errors;
    local.processor->loadErrorCallback = [&errors] (const juce::String& title, const juce::String& message)
    { errors.add (title + ": " + message); };

    // Import into layer 3.
    local.processor->loadAudioFileIntoLayer (2, writeTone (folder["tone.wav"]));
    testsupport::pumpMessagesUntil ([&local] { return local.processor->getLayerBank().getLayerFiles().getNumRunningImports() == 0; }, 20000);
    testsupport::pumpMessagesFor (30);
    ASSERT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    const auto imported = local.state();

    juce::VST3PluginFormat format;
    const auto heard = playRestored (format, imported);
    const auto heardEnergy = energy (heard);
    ASSERT_GT (heardEnergy, 1.0);
    const int start = 10 * blockSize, length = 30 * blockSize;
    // The tone, as the loops' lengths let it repeat (see fillLayer): within 2 %.
    EXPECT_NEAR (spectralPeak (heard, 0, start, length, 1000.0) / 1000.0, 1.0, 0.02);
    EXPECT_NEAR (zeroCrossingFrequency (heard, 0, start, length) / 1000.0, 1.0, 0.02);

    // Saved to a layer file, cleared (silent), loaded back: the same render.
    const auto file = folder["layer3.cvl"];
    const auto saved = local.processor->saveLayerFile (2, file, false);
    ASSERT_TRUE (saved.ok) << saved.message;
    local.processor->clearLayerContent (2);
    EXPECT_EQ (energy (playRestored (format, local.state())), 0.0);

    const auto loaded = local.processor->loadLayerFile (2, file);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    expectSameRender (playRestored (format, local.state()), heard);

    // Copied to layer 5: each alone sounds as the original did, both together louder.
    local.processor->copyLayer (2, 4);
    const auto copied = local.state();
    const auto fifthAlone = energy (playRestored (format, copied, { { "mute_3", 1.0f } }));
    const auto thirdAlone = playRestored (format, copied, { { "mute_5", 1.0f } });
    const auto both = energy (playRestored (format, copied));

    expectSameRender (thirdAlone, heard);
    EXPECT_NEAR (fifthAlone, heardEnergy, heardEnergy * 1.0e-3); // placed elsewhere, same power
    EXPECT_GT (both, 1.5 * heardEnergy);
}
} // namespace
