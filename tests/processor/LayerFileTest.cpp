/*
 * Checks saving a layer to a file, loading it into the same or another layer, and copying one
 * layer onto another, along with the error codes and messages of refused calls. A file consists of
 * a 37-byte identifier, a four-byte version and the layer's record, and the tests make variants by
 * rewriting those first 41 bytes or by cutting or extending the rest. The fixture fills a layer
 * through the engine's own recording call and compares material by sampling it sparsely. A layer
 * has to be filled before it can be saved or copied. Calls count layers from 0, parameter ids from
 * 1.
 */
#include "engine/BlurLayer.h"
#include "engine/BlurLayerRecordSize.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"
#include "processor/LayerBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace layerfiletest
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
// 36 characters; with the terminating zero it takes up the 37 bytes written to a file.
const char* const identifier = "d16bdf8d-9e12-4b6a-b65a-2ee9d72f0fb9";

struct LayerFiles : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    // The factory returns the base type, hence the cast. The processor comes after the folders, so
    // it is destroyed before they are.
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };

    void SetUp() override { processor->prepareToPlay (rate, blockSize); }
    void TearDown() override { processor->releaseResources(); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        // The id must belong to an existing ranged parameter, since the result of the cast is
        // dereferenced at once.
        return *dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters().getParameter (id));
    }
    void set (const juce::String& id, float plainValue) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (plainValue)); }
    // Reads the plain value, not the 0 to 1 value that set has to convert to.
    float get (const juce::String& id) { return processor->getParameters().getRawParameterValue (id)->load(); }

    // Records a sine at half scale into the layer. A different frequency gives different material,
    // so tests can tell layers apart.
    void fill (int layer, float frequency = 0.3f)
    {
        auto& engineLayer = *processor->getLayer (layer);
        std::vector<float> out (blockSize), in (blockSize);
        for (int i = 0; i < blockSize; ++i)
            in[(size_t) i] = 0.5f * std::sin ((float) i * frequency);

        // recordImpactBlock takes no node index: the loops only count out as many samples as the
        // nodes hold together, and the layer decides where they go. The last block of a node is
        // shortened, so a length of 300 is fed as 128, 128 and 44.
        for (int k = 0; k < sablor::numBlurNodes; ++k)
            for (int start = 0; start < engineLayer.getNode (0, k)->length; start += blockSize)
                engineLayer.recordImpactBlock (in.data(), out.data(),
                                               std::min (blockSize, engineLayer.getNode (0, k)->length - start));

        // The engine layer and the parameter each keep their own note of whether there is content,
        // so both are set.
        engineLayer.setHasContent (0, true);
        set ("layer_has_content_" + juce::String (layer + 1), 1.0f);
    }

    /** The bytes of a layer file: identifier, version and the layer's record. */
    juce::MemoryBlock fileBytes (int layer, int version, const juce::MemoryBlock& extra = {})
    {
        // Writes a header of its own, then takes the record from a file saved by the processor, so
        // the record is real whatever version the header claims.
        juce::MemoryOutputStream out;
        out.write (identifier, 37);
        out.writeInt (version);
        const auto saved = folder["record.cvl"];
        saved.deleteFile();
        // Not an ASSERT, because GoogleTest allows those only in functions that return void.
        EXPECT_TRUE (processor->saveLayerFile (layer, saved, true).ok);
        juce::MemoryBlock whole;
        saved.loadFileAsData (whole);
        // Skips the saved file's own header: 37 bytes of identifier and 4 of version.
        out.write (static_cast<const char*> (whole.getData()) + 41, whole.getSize() - 41);
        out.write (extra.getData(), extra.getSize());
        return out.getMemoryBlock();
    }

    juce::File write (const char* name, const void* data, size_t size)
    {
        const auto f = folder[name];
        // Starting from a new, empty file keeps bytes of an earlier case with the same name out of
        // this one, and makes the zero-byte case a file that exists.
        f.deleteFile();
        f.create();
        if (size > 0) // replaceWithData deletes the file for no bytes
            f.replaceWithData (data, size);
        return f;
    }
    juce::File write (const char* name, const juce::MemoryBlock& block) { return write (name, block.getData(), block.getSize()); }

    // Takes every 97th sample as a cheap fingerprint. A longer or shorter layer usually shows as
    // well, through the number of values: a length of 1000 gives 11.
    std::vector<float> samples (int layer)
    {
        std::vector<float> s;
        const auto& l = *processor->getLayer (layer);
        for (int i = 0; i < l.getTotalLength(); i += 97)
            s.push_back (l.getSampleAt (i));
        return s;
    }
};

TEST_F (LayerFiles, SaveRefusesBeforeTouchingTheDisk)
{
    const auto target = folder["layer.cvl"];

    auto r = processor->saveLayerFile (2, target, false);
    EXPECT_EQ (r.code, "EMPTY_LAYER");
    // Messages count layers from 1, so index 2 is reported as layer 3.
    EXPECT_EQ (r.message, "Layer 3 has no content");
    EXPECT_FALSE (target.exists());

    EXPECT_EQ (processor->saveLayerFile (8, target, false).code, "INVALID_LAYER");
    EXPECT_EQ (processor->saveLayerFile (-1, target, false).code, "INVALID_LAYER");

    fill (2);
    // The layer now has content, so the refusal can only be about the file, whose text must
    // survive it.
    target.replaceWithText ("mine");
    r = processor->saveLayerFile (2, target, false);
    EXPECT_EQ (r.code, "FILE_EXISTS");
    EXPECT_EQ (r.message, "File already exists: " + target.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), "mine");

    const auto missing = folder["no/such/folder"];
    r = processor->saveLayerFile (2, missing.getChildFile ("layer.cvl"), false);
    EXPECT_EQ (r.code, "WRITE_FAILED");
    EXPECT_EQ (r.message, "Parent directory does not exist: " + missing.getFullPathName());
    // The missing folders must not be created on the way to the refusal.
    EXPECT_FALSE (folder["no"].exists());

    // Overwriting replaces the file and leaves nothing else behind, not even a ".tmp" the
    // user might own.
    const auto users = folder["layer.cvl.tmp"];
    users.replaceWithText ("also mine");
    ASSERT_TRUE (processor->saveLayerFile (2, target, true).ok);
    EXPECT_TRUE (target.loadFileAsString() != "mine");
    EXPECT_EQ (users.loadFileAsString(), "also mine");
    // The layer file and the user's own file; a third would be a leftover of the save.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (LayerFiles, LoadRefusesBadFilesAndChangesNothing)
{
    fill (4);
    set ("length_5", 1.0f);
    const auto before = samples (4);

    juce::MemoryOutputStream wrongId;
    // Differs from the real identifier in its last character only, so a comparison that stops
    // early would let it pass.
    wrongId.write ("d16bdf8d-9e12-4b6a-b65a-2ee9d72f0fbA", 37);
    wrongId.writeInt (4);

    juce::MemoryOutputStream noVersion;
    // The identifier is complete but the stream ends there. Reading the version past the end gives
    // 0, which is why the expected message speaks of version 0.
    noVersion.write (identifier, 37);

    juce::MemoryOutputStream version5;
    version5.write (identifier, 37);
    version5.writeInt (5);

    juce::MemoryOutputStream version0;
    version0.write (identifier, 37);
    version0.writeInt (0);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* code;
        const char* message;
    };
    // The first two are refused for their size; "text", with 11 bytes, is long enough to reach the
    // identifier check and fails there. Versions 0 and 5 lie just outside the accepted range on
    // either side.
    const Case cases[] = {
        { "short", juce::MemoryBlock ("abc", 3), "INVALID_FORMAT", "File is too small or unreadable" },
        { "empty", juce::MemoryBlock(), "INVALID_FORMAT", "File is too small or unreadable" },
        { "id", wrongId.getMemoryBlock(), "INVALID_FORMAT", "File is not a valid .corvanelayer file (GUID mismatch)" },
        { "text", juce::MemoryBlock ("hello world", 11), "INVALID_FORMAT", "File is not a valid .corvanelayer file (GUID mismatch)" },
        { "noversion", noVersion.getMemoryBlock(), "UNSUPPORTED_VERSION", "File version 0 is not supported (expected 1-4)" },
        { "v0", version0.getMemoryBlock(), "UNSUPPORTED_VERSION", "File version 0 is not supported (expected 1-4)" },
        { "v5", version5.getMemoryBlock(), "UNSUPPORTED_VERSION", "File version 5 is not supported (expected 1-4)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = processor->loadLayerFile (4, write (c.name, c.bytes));
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.code, c.code);
        EXPECT_EQ (r.message, c.message);
        // The layer must keep its material after each refusal, so nothing may be cleared before
        // the file has passed the checks.
        EXPECT_EQ (samples (4), before);
    }

    const auto missing = folder["missing.cvl"];
    auto r = processor->loadLayerFile (4, missing);
    EXPECT_EQ (r.code, "FILE_NOT_FOUND");
    EXPECT_EQ (r.message, "File not found: " + missing.getFullPathName());
    // A folder and an empty path count as not found, just like a missing file.
    EXPECT_EQ (processor->loadLayerFile (4, folder.get()).code, "FILE_NOT_FOUND");
    EXPECT_EQ (processor->loadLayerFile (4, juce::File()).code, "FILE_NOT_FOUND");
    // The file is missing too, so this shows that the layer index is checked first.
    EXPECT_EQ (processor->loadLayerFile (8, missing).code, "INVALID_LAYER");
    // No refused load may leave audio processing suspended.
    EXPECT_FALSE (processor->isSuspended());
}

TEST_F (LayerFiles, AFileLargerThanAnyUsefulRecordIsRefusedUnread)
{
    fill (4);
    const auto before = samples (4);
    // The largest useful file: 41 bytes of header plus the largest useful record.
    const auto useful = 41 + sablor::maximumUsefulLayerRecordSize();

    // A valid record followed by bytes nothing reads: loaded up to a small margin past the
    // largest useful record, refused beyond.
    for (const auto& [extraBytes, accepted] : { std::pair<juce::int64, bool> { 16 * 1024, true },
                                                { 4 * 1024 * 1024, false } })
    {
        SCOPED_TRACE (extraBytes);
        // Zeros in the full size wanted. Only the part beyond the real file is appended below, so
        // the total comes to useful + extraBytes. The real file must not be longer than that, as
        // the subtraction is unsigned.
        juce::MemoryBlock padding ((size_t) (useful + extraBytes), true);
        auto bytes = fileBytes (4, 4);
        bytes.append (padding.getData(), padding.getSize() - bytes.getSize());
        const auto r = processor->loadLayerFile (4, write ("big.cvl", bytes));
        EXPECT_EQ (r.ok, accepted) << r.message;
        if (! accepted)
        {
            EXPECT_EQ (r.code, "FILE_TOO_LARGE");
            // Only the actual size is compared; the limit named after "at most" is left open.
            EXPECT_TRUE (r.message.startsWith ("File is too large for a layer file (" + juce::String (bytes.getSize())
                                               + " bytes, at most "));
        }
        // Holds in both cases: the accepted file carries layer 5's own record, and the refused one
        // changes nothing.
        EXPECT_EQ (samples (4), before);
    }
}

TEST_F (LayerFiles, ABlurLayerLoadsBackAsBlurWithItsLengthIntoAnImpactLayer)
{
    set ("length_2", 2.0f);
    // Called by hand through the Timer base. It has to come before fill, which reads the node
    // lengths to know how much to record.
    static_cast<juce::Timer&> (*processor).timerCallback(); // the length reaches the engine layer
    fill (1);
    ASSERT_FLOAT_EQ (processor->getLayer (1)->getLengthMultiplier(), 2.0f);
    const auto saved = folder["blur.cvl"];
    ASSERT_TRUE (processor->saveLayerFile (1, saved, false).ok);
    const auto material = samples (1);

    // Puts the target in the other mode, so that the load has to switch it back and not merely
    // copy samples.
    processor->setLayerContentMode (6, 1);
    ASSERT_EQ (processor->getLayer (6)->getLayerMode(), 1);
    set ("level_7", 33.0f);

    const auto r = processor->loadLayerFile (6, saved);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_TRUE (r.code.isEmpty() && r.message.isEmpty());
    EXPECT_LT (get ("content_mode_7"), 0.5f);
    EXPECT_FLOAT_EQ (get ("length_7"), 2.0f);
    EXPECT_GE (get ("layer_has_content_7"), 0.5f);
    EXPECT_FLOAT_EQ (get ("level_7"), 33.0f); // other parameters stay
    EXPECT_EQ (samples (6), material);
    // The load has already applied the length; none is left waiting.
    EXPECT_FALSE (processor->getLayerBank().isLengthChangePending (6));
}

TEST_F (LayerFiles, EveryReadableVersionLoadsTheSameRecordWhateverFollows)
{
    fill (0, 0.7f);
    const auto material = samples (0);

    // A well-formed block after the record: its size, 5, and then five bytes.
    juce::MemoryOutputStream block;
    block.writeInt (5);
    block.write ("extra", 5);

    // Claims 2147483647 bytes while only one follows, so the size cannot be used for an allocation
    // or a read as it stands.
    juce::MemoryOutputStream hostileBlock;
    hostileBlock.writeInt (0x7fffffff);
    hostileBlock.write ("x", 1);

    juce::MemoryOutputStream negativeBlock;
    negativeBlock.writeInt (-8);

    struct Case
    {
        const char* name;
        int version;
        juce::MemoryBlock extra;
    };
    const Case cases[] = {
        { "v1", 1, {} },
        { "v2", 2, block.getMemoryBlock() },
        { "v2long", 2, hostileBlock.getMemoryBlock() },
        { "v2negative", 2, negativeBlock.getMemoryBlock() },
        { "v2none", 2, {} },
        { "v3", 3, {} },
        { "v4trailing", 4, juce::MemoryBlock ("trailing", 8) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = fileBytes (0, c.version, c.extra);
        // Emptied before each load; otherwise the material of the previous case would pass for a
        // successful one.
        processor->clearLayerContent (3);
        const auto r = processor->loadLayerFile (3, write (c.name, bytes));
        ASSERT_TRUE (r.ok) << r.message;
        EXPECT_EQ (samples (3), material);
        EXPECT_GE (get ("layer_has_content_4"), 0.5f);
    }
}

TEST_F (LayerFiles, ATruncatedRecordLoadsAsFarAsItGoes)
{
    fill (0);
    const auto bytes = fileBytes (0, 4);
    // 41 bytes are the bare header with no record, 45 add just four bytes of it, and half the file
    // ends somewhere in the middle.
    for (size_t keep : { (size_t) 41, (size_t) 45, (size_t) 60, bytes.getSize() / 2 })
    {
        SCOPED_TRACE ((int) keep);
        const auto r = processor->loadLayerFile (5, write ("cut.cvl", bytes.getData(), keep));
        EXPECT_TRUE (r.ok) << r.message;
        EXPECT_FALSE (processor->isSuspended());
        // How much was recovered is left open; the part that was missing must not turn into NaN or
        // infinity.
        for (float s : samples (5))
            EXPECT_TRUE (std::isfinite (s));
    }
}

TEST_F (LayerFiles, LoadingReStrikesTheHeldNotes)
{
    fill (0);
    const auto saved = folder["held.cvl"];
    ASSERT_TRUE (processor->saveLayerFile (0, saved, false).ok);

    processor->queueMidiMessage (juce::MidiMessage::noteOn (2, 50, (juce::uint8) 90));
    // Empties the queue, so that what is found later was put there by the load. The note stays
    // held, since no note-off was sent.
    processor->getMidiInputs().getKeyboardMidiQueue().drain ([] (const juce::MidiMessage&, int) {});

    ASSERT_TRUE (processor->loadLayerFile (1, saved).ok);

    std::vector<juce::MidiMessage> queued;
    processor->getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int) { queued.push_back (m); });
    ASSERT_EQ (queued.size(), 2u);
    // The order matters: a note-off after the new note-on would silence the note again. Channel
    // and velocity are those of the held note.
    EXPECT_TRUE (queued[0].isNoteOff());
    EXPECT_TRUE (queued[1].isNoteOn());
    EXPECT_EQ (queued[1].getChannel(), 2);
    EXPECT_EQ (queued[1].getVelocity(), 90);
}

//==============================================================================
TEST_F (LayerFiles, CopyRefusesSameOutOfRangeAndEmptySources)
{
    // Layer 3 has content, so copying it onto itself is not refused for being empty.
    fill (2);
    set ("level_5", 12.0f);

    processor->copyLayer (2, 2);
    processor->copyLayer (0, 8);
    processor->copyLayer (-1, 4);
    processor->copyLayer (1, 4); // empty source
    EXPECT_EQ (get ("layer_has_content_5"), 0.0f);
    EXPECT_FLOAT_EQ (get ("level_5"), 12.0f);
    EXPECT_FALSE (processor->getLayer (4)->hasContent (0));
}

TEST_F (LayerFiles, CopyCarriesMaterialAndSoundButNotSoloMuteOrTaps)
{
    processor->setLayerContentMode (0, 1);
    fill (0);
    // Set as a parameter and in the engine layer, because both are compared after the copy.
    set ("impact_start_position_1", 0.3f);
    processor->getLayer (0)->setStartPosition (0.3f);
    set ("level_1", 61.0f);
    set ("delay_c_layer_1_send", 0.4f);
    // Switched on at the target while the source has them off: they must still be on afterwards,
    // which shows they were not copied.
    set ("solo_5", 1.0f);
    set ("mute_5", 1.0f);

    auto& units = processor->getModulationHub().getVortaneDefinitions();
    // The tap points at the source's level. After the copy the number of taps is the same and this
    // one still aims at level_1, so it was neither duplicated for layer 5 nor moved to it.
    units[1].addTap (ModulationTap (0.0f, 1.0f, "level_1"));
    const auto taps = units[1].getNumTaps();

    processor->copyLayer (0, 4);

    EXPECT_GE (get ("content_mode_5"), 0.5f);
    EXPECT_EQ (processor->getLayer (4)->getLayerMode(), 1);
    EXPECT_NEAR (get ("impact_start_position_5"), 0.3f, 1.0e-4f);
    EXPECT_NEAR (processor->getLayer (4)->getStartPosition(), 0.3f, 1.0e-4f);
    EXPECT_GE (get ("layer_has_content_5"), 0.5f);
    EXPECT_FLOAT_EQ (get ("level_5"), 61.0f);
    // Compared with what the source reads back and not with 0.4, so any rounding by the parameter
    // does not count.
    EXPECT_NEAR (get ("delay_c_layer_5_send"), get ("delay_c_layer_1_send"), 1.0e-6f);
    EXPECT_GE (get ("solo_5"), 0.5f);
    EXPECT_GE (get ("mute_5"), 0.5f);
    EXPECT_EQ (samples (4), samples (0));
    // The copy leaves no length or mode change waiting for later.
    EXPECT_FALSE (processor->getLayerBank().isLengthChangePending (4));
    EXPECT_FALSE (processor->getLayerBank().isContentModeChangePending (4));
    EXPECT_EQ (units[1].getNumTaps(), taps);
    EXPECT_EQ (units[1].getTap (taps - 1).destinationHandle, "level_1");
    EXPECT_FALSE (processor->isSuspended());
}
} // namespace
