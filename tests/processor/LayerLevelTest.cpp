/*
 * Renders audio through the whole processor and compares loudness, to show that a layer's level is
 * applied exactly once, whether it is set directly or moved by a curve. Each measurement starts
 * from a rebuilt processor, sets up layer 1, renders 60 blocks and takes the RMS of the last 20,
 * when smoothing and fades are over. Results are read as ratios to the same setup at level 100, so
 * the absolute gain does not matter. The suite runs once with stereo and once with mono output,
 * since these take different paths.
 */
#include "engine/BlurLayer.h"
#include "engine/CurveConfig.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace layerleveltest
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** How layer 1 is set up for one rendered note. */
struct LevelCase
{
    const char* name;
    float level;                    // level_1, plain (100 is unity)
    const char* curveTarget;        // curve 1's first output, driven by the mod wheel at full; null: none
    // Only read when curveTarget is set.
    float modulatedLevel;           // the level the curve moves it to
    bool mute = false;
    bool soloOther = false;
    // Zero stands for exact silence, not for a small value.
    float expected = 0.0f;          // the output against level 100 alone
};

/** A processor prepared at 48 kHz with a sine in every loop of layer 1, no Vortane taps and
    no curve outputs but what a case asks for; stereo output (the surround path) or mono (the
    direct path). */
class LayerLevel : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { rebuild(); }
    void TearDown() override { processor->releaseResources(); }

    bool surroundPath() const { return GetParam(); }

    void rebuild()
    {
        // The processor of the previous measurement is released before it is replaced; on the
        // first call, from SetUp, there is none.
        if (processor != nullptr)
            processor->releaseResources();
        processor.reset (static_cast<CorvaneAudioProcessor*> (createPluginFilter()));

        if (! surroundPath())
        {
            // Has to happen before prepareToPlay, so that the processor is prepared for a mono
            // output.
            auto layout = processor->getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE (processor->setBusesLayout (layout));
        }
        processor->prepareToPlay (rate, blockSize);

        for (int u = 0; u < 9; ++u)
            processor->getModulationHub().getVortaneDefinitions()[u].clearTaps();
        // Clearing the taps changes only the definitions; the routing is rebuilt from them here.
        processor->getModulationHub().rebuildModulationRouting();
        // Each curve keeps its own input source and loses its outputs, so nothing but a case's own
        // curve can move the level.
        for (int c = 0; c < 9; ++c)
            processor->applyCurveConfig (c, makeSourceOnlyCurveConfigTree (processor->getCurveInputSourceType (c)));
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor->getParameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Fills each node's loop with a sine of 48 samples per period, 1 kHz at this rate, starting at
    // phase zero. Blocks are shortened at the end of a loop so that no call reads past it.
    void fillLayer (int layer)
    {
        auto& engineLayer = *processor->getLayer (layer);
        std::vector<float> out (blockSize);

        for (int k = 0; k < sablor::numBlurNodes; ++k)
        {
            const auto length = engineLayer.getNode (0, k)->length;
            std::vector<float> loop ((size_t) length);
            for (int i = 0; i < length; ++i)
                loop[(size_t) i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f);

            for (int start = 0; start < length; start += blockSize)
                engineLayer.recordImpactBlock (loop.data() + start, out.data(), std::min (blockSize, length - start));
        }

        engineLayer.setHasContent (0, true);
        setParameter ("layer_has_content_" + juce::String (layer + 1), 1.0f);
    }

    /** Curve 1 (the mod wheel, at full) moves layer 1's level from `from` to `to` through
        `target`: curves add on the dial's scale. */
    void routeModWheel (const char* target, float from, float to)
    {
        auto* level = processor->getParameters().getParameter ("level_1");
        auto config = makeSourceOnlyCurveConfigTree (1);
        FixedOutputSettings output;
        output.outputParameterId = target;
        output.outputMode = 0;
        // The distance between the two levels on the 0 to 1 scale of the dial, taken through
        // convertTo0to1 so that the parameter's range is accounted for. It is negative when the
        // curve lowers the level, as from 200 to 50.
        output.amount = level->convertTo0to1 (to) - level->convertTo0to1 (from);
        // A ValueTree child shares its data with the parent, so this fills the first output of
        // config itself. The null pointer means no undo manager.
        config.getChild (0).copyPropertiesFrom (output.toValueTree (0), nullptr);
        processor->applyCurveConfig (0, config);
    }

    /** Plays a note with the mod wheel at full and returns the RMS over all output channels
        once the level smoothing has settled. */
    double playNote()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer first;
        // Both events fall on sample 0, and a MidiBuffer keeps equal times in the order they were
        // added, so the wheel is up before the note starts.
        first.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
        first.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        double sum = 0.0;
        int count = 0;
        for (int b = 0; b < 60; ++b)
        {
            buffer.clear();
            juce::MidiBuffer midi (b == 0 ? first : juce::MidiBuffer());
            processor->processBlock (buffer, midi);

            // Skips 40 * 128 = 5120 samples, about 107 ms, and measures the remaining 2560 of each
            // channel.
            if (b >= 40)
                for (int ch = 0; ch < processor->getTotalNumOutputChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const double v = buffer.getSample (ch, i);
                        sum += v * v;
                        ++count;
                    }
        }
        return std::sqrt (sum / count);
    }

    double play (const LevelCase& c)
    {
        // A new processor for each case, so no smoothing, voice or curve state carries over from
        // the one before.
        rebuild();
        fillLayer (0);
        setParameter ("level_1", c.level);
        // Routed from the case's own level, so the curve at full lands exactly on modulatedLevel.
        if (c.curveTarget != nullptr)
            routeModWheel (c.curveTarget, c.level, c.modulatedLevel);
        setParameter ("mute_1", c.mute ? 1.0f : 0.0f);
        setParameter ("solo_2", c.soloOther ? 1.0f : 0.0f);
        return playNote();
    }

    double recordAndListen (float level, bool muted);

    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor;
};

TEST_P (LayerLevel, IsHeardOnceAsItsModulatedValue)
{
    const auto unity = play ({ "level 100", 100.0f, nullptr, 0.0f });
    // The reference must be clearly audible, because the ratios below divide by it.
    ASSERT_GT (unity, 1.0e-3);

    // The factors reveal a level applied twice: 50 would be heard at 0.25 and 200 at 4. Cases
    // starting at level 0 would stay silent if the unmodulated level were multiplied in as well.
    const LevelCase cases[] = {
        { "level 50", 50.0f, nullptr, 0.0f, false, false, 0.5f },
        { "level 200", 200.0f, nullptr, 0.0f, false, false, 2.0f },
        { "level 0", 0.0f, nullptr, 0.0f, false, false, 0.0f },
        { "level 0, a curve raises it to 50", 0.0f, "level_1", 50.0f, false, false, 0.5f },
        { "level 20, a curve raises it to 50", 20.0f, "level_1", 50.0f, false, false, 0.5f },
        { "level 0, a curve raises it to 100", 0.0f, "level_1", 100.0f, false, false, 1.0f },
        { "level 200, a curve lowers it to 50", 200.0f, "level_1", 50.0f, false, false, 0.5f },
        { "level 0, a curve raises it to 50 through voice_level", 0.0f, "voice_level", 50.0f, false, false, 0.5f },
        { "level 100, muted", 100.0f, nullptr, 0.0f, true, false, 0.0f },
        { "level 0, a curve raises it to 50, muted", 0.0f, "level_1", 50.0f, true, false, 0.0f },
        { "level 0, a curve raises it to 50, another layer soloed", 0.0f, "level_1", 50.0f, false, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto heard = play (c);
        // Silence must be exact. Otherwise the tolerance is 1 % of the expected factor, for
        // example 0.005 at 0.5.
        if (c.expected == 0.0f)
            EXPECT_EQ (heard, 0.0) << c.name;
        else
            EXPECT_NEAR (heard / unity, c.expected, 0.01 * c.expected) << c.name;
    }
}

/** A recording Impact layer is heard through its capture; returns the RMS over all output
    channels of what the input (a steady sine) gives once the fades have settled. */
double LayerLevel::recordAndListen (float level, bool muted)
{
    rebuild();
    setParameter ("content_mode_1", 1.0f);
    setParameter ("level_1", level);
    setParameter ("mute_1", muted ? 1.0f : 0.0f);
    processor->setSelectedLayer (0);
    processor->setLayerRecording (0, true);

    // Processing is in place, so the buffer needs room for the inputs as well as for up to two
    // outputs.
    juce::AudioBuffer<float> buffer (std::max (2, processor->getTotalNumInputChannels()), blockSize);
    double sum = 0.0;
    int count = 0;
    for (int b = 0; b < 60; ++b)
    {
        buffer.clear();
        // Counting on across blocks keeps the sine continuous; restarting at each block would add
        // a click every 128 samples, which is not a whole number of periods.
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) (b * blockSize + i) / 48.0f));
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        if (b >= 40)
            for (int ch = 0; ch < processor->getTotalNumOutputChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const double v = buffer.getSample (ch, i);
                    sum += v * v;
                    ++count;
                }
    }
    // Recording is ended before the result is returned, so the next rebuild does not release a
    // processor that is still recording.
    processor->setLayerRecording (0, false);
    return std::sqrt (sum / count);
}

TEST_P (LayerLevel, ARecordingLayerIsHeardAtItsLevelOnce)
{
    const auto unity = recordAndListen (100.0f, false);
    ASSERT_GT (unity, 1.0e-3);
    // Again 1 % of the expected factor; a level applied both to the capture and to the output
    // would give 0.25 here.
    EXPECT_NEAR (recordAndListen (50.0f, false) / unity, 0.5, 0.005);
    EXPECT_NEAR (recordAndListen (200.0f, false) / unity, 2.0, 0.02);
    EXPECT_EQ (recordAndListen (100.0f, true), 0.0);
}

// The generator gives each test a readable suffix, Surround for true and Direct for false, in
// place of an index.
INSTANTIATE_TEST_SUITE_P (OnBothPaths, LayerLevel, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& info)
                          { return info.param ? std::string ("Surround") : std::string ("Direct"); });
} // namespace layerleveltest
