#include "engine/BlurLayer.h"
#include "engine/BlurLayerProfile.h"
#include "engine/VoiceProfiler.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocks = 24;

struct Setting
{
    const char* name;
    const char* value; // {folder} is replaced by the test's folder
};

/** Reads the process-wide diagnostic switches again, as a new process would. */
void reloadProcessSwitches()
{
    sablor::FreezeCompareSwitches::reload();
    sablor::BlurLayerProfile::instance().configureFromEnvironment();
    sablor::getVoiceProfiler().configureFromEnvironment();
}

/** Two filled layers, two notes (one bent and re-pitched halfway), every output sample. */
std::vector<float> renderScenario()
{
    std::unique_ptr<CorvaneAudioProcessor> processor (static_cast<CorvaneAudioProcessor*> (createPluginFilter()));
    processor->prepareToPlay (rate, blockSize);

    const auto setParameter = [&] (const juce::String& id, float plainValue)
    {
        auto* p = processor->getParameters().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        if (p != nullptr)
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    };

    std::vector<float> scratch (blockSize);
    for (int layer = 0; layer < 2; ++layer)
    {
        auto& engineLayer = *processor->getLayer (layer);
        for (int k = 0; k < sablor::numBlurNodes; ++k)
        {
            const auto length = engineLayer.getNode (0, k)->length;
            std::vector<float> loop ((size_t) length);
            for (int i = 0; i < length; ++i)
                loop[(size_t) i] = 0.3f * std::sin (0.013f * (float) i * (float) (k + 1 + layer))
                                 + 0.1f * std::sin (0.2f * (float) i);

            for (int start = 0; start < length; start += blockSize)
                engineLayer.recordImpactBlock (loop.data() + start, scratch.data(), std::min (blockSize, length - start));
        }
        engineLayer.setHasContent (0, true);
        setParameter ("layer_has_content_" + juce::String (layer + 1), 1.0f);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> rendered;

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.6f), 37);
        }
        if (b == 8)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 5);
        if (b == 12)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 64);
            midi.addEvent (juce::MidiMessage::noteOn (1, 55, 1.0f), 65);
        }

        buffer.clear();
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            rendered.insert (rendered.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }

    processor->releaseResources();
    return rendered;
}
} // namespace

TEST (DiagnosticModes, EveryModeLeavesTheAudioBitIdentical)
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    reloadProcessSwitches();
    const auto reference = renderScenario();

    float peak = 0.0f;
    for (auto v : reference)
        peak = std::max (peak, std::abs (v));
    ASSERT_GT (peak, 0.01f) << "the scenario must make sound";

    struct Mode
    {
        const char* name;
        std::vector<Setting> settings;
        const char* report;      // a file the release must have written, or null
        const char* linePrefix;  // a line standard error must carry, or null
    };

    const Mode modes[] = {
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
        { "reserved switches", { { "SABLOR_COMPARE_SAMPLE_ACCURATE_LEVEL_KERNEL", "1" },
                                 { "SABLOR_COMPARE_SAMPLE_ACCURATE_VOICE_RENDER_PER_LAYER_CORE", "1" },
                                 { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_TIMING", "1" },
                                 { "CORVANE_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER", "1" } }, nullptr, nullptr },
    };

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        std::vector<std::unique_ptr<testsupport::ScopedEnvironment>> environment;
        for (const auto& s : mode.settings)
            environment.push_back (std::make_unique<testsupport::ScopedEnvironment> (
                s.name, juce::String (s.value).replace ("{folder}", folder.get().getFullPathName())));
        reloadProcessSwitches();

        testsupport::StderrCapture capture;
        const auto rendered = renderScenario();
        const auto errors = capture.finish();

        ASSERT_EQ (rendered.size(), reference.size());
        size_t differing = 0;
        for (size_t i = 0; i < rendered.size(); ++i)
            differing += std::memcmp (&rendered[i], &reference[i], sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0u);

        if (mode.report != nullptr)
            EXPECT_GT (folder[mode.report].getSize(), 0) << mode.report;
        if (mode.linePrefix != nullptr)
            EXPECT_NE (errors.find (mode.linePrefix), std::string::npos) << errors.substr (0, 400);
        else
            EXPECT_EQ (errors.find ("Freeze "), std::string::npos);
    }

    reloadProcessSwitches();
}
