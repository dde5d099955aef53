/*
 * Checks that presets saved from one processor can be loaded into another, and that their metadata
 * can be changed afterwards. A file holds a header with metadata followed by the embedded state,
 * and the fixture's helpers take that state out or wrap chosen bytes in a valid header. Global
 * parameters stay out of saved presets and are kept on loading. Where a save or load must fail,
 * the tests also verify that the file, the parameters and the suspended flag are as before.
 */
#include "processor/PresetFileIO.h"
#include "persistence/StateChunk.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "StateChunkLayout.h"
#include "processor/ProcessorStateStore.h"

#include <gtest/gtest.h>

namespace
{
class PresetFileIO : public ::testing::Test
{
protected:
    // Both processors ask shiftHeld instead of the keyboard. The reader looks the field up on each
    // call, so a test can change it at any time.
    PresetFileIO()
    {
        for (auto* p : { &source, &target })
        {
            p->getStateStore().setShiftKeyReader ([this] { return shiftHeld; });
            p->setToolbarPlayEnabled (false);
        }
    }

    static float plain (CorvaneAudioProcessor& p, const char* id)
    {
        auto* parameter = p.getParameters().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    static void setPlain (CorvaneAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getParameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The stream starts at the beginning of the file; readState finds its own way past the header
    // and metadata.
    static juce::MemoryBlock embeddedState (const juce::File& f)
    {
        juce::FileInputStream in (f);
        juce::MemoryBlock state;
        presetfile::readState (in, state);
        return state;
    }

    // Puts any bytes behind a valid header, so that a load gets as far as the state and has to
    // judge that. The header must be written first. A second call with the same name replaces the
    // file.
    juce::File writeRaw (const juce::MemoryBlock& state, const char* name = "raw.cvp")
    {
        juce::MemoryOutputStream out;
        presetfile::writeHeaderAndMetadata (out, PresetMetadata { "raw" });
        presetfile::writeState (out, state);
        const auto f = temp[name];
        f.replaceWithData (out.getData(), out.getDataSize());
        return f;
    }

    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder temp;
    // Declared before the processors, whose readers refer to it: they are destroyed first.
    bool shiftHeld = false;
    CorvaneAudioProcessor source, target;
};
} // namespace

TEST_F (PresetFileIO, SaveCreatesTheFolderAndLoadKeepsTheGlobalParameters)
{
    // level_1 belongs to the preset; the two parameters after it are global. The target gets a
    // different transposition, so that an overwritten value would show.
    setPlain (source, "level_1", 50.0f);
    setPlain (source, "master_transpose", 7.0f);
    setPlain (source, "surround_standard", 1.0f);
    setPlain (target, "master_transpose", -3.0f);

    const auto file = temp["new/folder/Evening.cvp"];
    ASSERT_TRUE (savePresetFile (file, source, makeDefaultPresetMetadata ("Evening")));
    EXPECT_TRUE (isPresetFile (file));
    EXPECT_EQ (readPresetMetadata (file).name, "Evening");
    // Just the preset itself: no temporary file stays behind in the new folder.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_FALSE (source.getStateStore().isSavingPreset());
    // Saving must leave the processor running again, as a suspended one is not asked for audio.
    EXPECT_FALSE (source.isSuspended());

    const auto chunk = testsupport::parseChunk (embeddedState (file));
    ASSERT_TRUE (chunk.ok);
    EXPECT_EQ (chunk.find (9), nullptr);

    int tintUpdates = 0;
    target.addTintListener ([&] { ++tintUpdates; });

    // Shift held: a host restore would be bypassed, a preset load is not.
    shiftHeld = true;
    ASSERT_TRUE (loadPresetFile (file, target));
    EXPECT_EQ (tintUpdates, 0); // the tint is global: kept, and not recomputed
    EXPECT_NEAR (plain (target, "level_1"), 50.0f, 1.0e-3f);
    EXPECT_NEAR (plain (target, "master_transpose"), -3.0f, 1.0e-3f);
    EXPECT_NEAR (plain (target, "surround_standard"), 0.0f, 1.0e-3f);
    EXPECT_FALSE (target.getStateStore().isLoadingPreset());
    EXPECT_FALSE (target.isSuspended());
}

TEST_F (PresetFileIO, SavingDuringAnAuditionWritesTheLiveStateWithoutGlobals)
{
    // While a state is held, the host receives these bytes instead of the current values. A preset
    // must not contain them.
    source.getStateStore().setHeldState (juce::MemoryBlock ("held", 4));
    setPlain (source, "level_2", 77.0f);

    const auto file = temp["Audition.cvp"];
    ASSERT_TRUE (savePresetFile (file, source, PresetMetadata { "Audition" }));

    const auto chunk = testsupport::parseChunk (embeddedState (file));
    ASSERT_TRUE (chunk.ok);
    const auto params = xmlBytesToTree (chunk.find (1)->body);
    // The full parameter count less the 10 globals, which shows that the current values were
    // written.
    EXPECT_EQ (params.getNumChildren(), source.getParameters().processor.getParameters().size() - 10);

    // The host still receives the held bytes.
    juce::MemoryBlock host;
    source.getStateInformation (host);
    EXPECT_EQ (host, juce::MemoryBlock ("held", 4));
}

TEST_F (PresetFileIO, LoadRefusesWhatIsNotAUsablePresetAndChangesNothing)
{
    setPlain (target, "level_3", 12.0f);
    int restored = 0;
    target.addStateRestoredListener ([&] { ++restored; });

    juce::MemoryOutputStream foreign;
    foreign.writeString ("b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d");
    foreign.writeInt (103);

    // It begins with the right format identifier, and isPresetFile accepts it for that. Loading
    // reads on and fails on the filler bytes.
    const auto garbage = temp["garbage.cvp"];
    {
        // The inner scope closes the stream, so the bytes are on disk before the file is read.
        juce::FileOutputStream out (garbage);
        out.writeString (presetfile::formatId);
        out.writeRepeatedByte (0x33, 20);
    }

    EXPECT_FALSE (loadPresetFile (temp["missing.cvp"], target));
    EXPECT_FALSE (loadPresetFile (temp.get(), target));
    EXPECT_TRUE (isPresetFile (garbage));
    EXPECT_FALSE (loadPresetFile (garbage, target));
    EXPECT_FALSE (loadPresetFile (writeRaw (foreign.getMemoryBlock(), "foreign.cvp"), target));
    EXPECT_FALSE (loadPresetFile (writeRaw ({}, "empty.cvp"), target));

    EXPECT_NEAR (plain (target, "level_3"), 12.0f, 1.0e-3f);
    // A refused load is not announced to the listeners either.
    EXPECT_EQ (restored, 0);
    EXPECT_FALSE (target.isSuspended());
}

// The name has 246 + 4 = 250 characters and fits the common limit of 255 bytes. The temporary file
// beside it needs a longer name that does not fit, so saving fails before the existing file is
// touched.
TEST_F (PresetFileIO, FailedSaveLeavesTheExistingFileUnchanged)
{
    // A name the file system just takes, but whose longer temporary sibling it refuses.
    const auto file = temp.get().getChildFile (juce::String::repeatedString ("x", 246) + ".cvp");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out << "an older file";
    }

    setPlain (source, "level_1", 1.0f);
    EXPECT_FALSE (savePresetFile (file, source, PresetMetadata { "Changed" }));

    EXPECT_EQ (file.loadFileAsString(), "an older file");
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles), 1);
    // The flags have to be cleared on the failing path as well.
    EXPECT_FALSE (source.getStateStore().isSavingPreset());
    EXPECT_FALSE (source.isSuspended());
}

TEST_F (PresetFileIO, LikedAndTagRewriteKeepsTheStateBytes)
{
    const auto file = temp["Tagged.cvp"];
    ASSERT_TRUE (savePresetFile (file, source, makeDefaultPresetMetadata ("Tagged")));
    const auto state = embeddedState (file);

    auto m = readPresetMetadata (file);
    // The property is left out of the JSON while it is false.
    EXPECT_FALSE (juce::JSON::parse (m.toJson()).hasProperty ("liked"));
    m.liked = true;
    m.tags.add ("bright");
    ASSERT_TRUE (rewritePresetMetadata (file, m));

    EXPECT_TRUE (readPresetMetadata (file).liked);
    EXPECT_EQ (readPresetMetadata (file).tags, juce::StringArray { "bright" });
    // The new metadata is longer, so the state moves within the file, yet its bytes must stay
    // identical.
    EXPECT_EQ (embeddedState (file), state);
    EXPECT_TRUE (loadPresetFile (file, target));
}
