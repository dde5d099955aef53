/*
 * Imports audio files into a processor's layers and checks what arrives, what is refused with
 * which message, and how running imports end. Files are written into a temporary folder, some with
 * damaged headers, and handed to the processor. The import works in the background and needs the
 * message thread to deliver its result or error, so tests pump messages before they look. The
 * lifetime tests destroy the processor while imports or posted steps are still under way. The last
 * test renders notes to compare the sound of a layer after import, file reload and copy.
 */
#include "engine/BlurLayer.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "processor/LayerBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace audioimporttest
{
/** Writes a 32-bit float WAV whose channel c holds value (c, frame). */
juce::File writeWav (const juce::File& file, double sampleRate, int channels, int frames,
                     const std::function<float (int, int)>& value)
{
    // A file output stream appends to an existing file, so an older one of the same name has to go
    // first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the header when it is destroyed, so the file is
    // whole once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned) channels, 32, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("cannot write wav");

    juce::AudioBuffer<float> block (channels, 4096);
    for (int start = 0; start < frames; start += 4096)
    {
        // The last block may be shorter: 4800 frames are written as 4096 and then 704. The value
        // function gets the frame counted from the start of the file, so a wave runs on across
        // blocks.
        const int n = std::min (4096, frames - start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, value (c, start + i));
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
    return file;
}

// One cycle takes 48 frames, which is 1 kHz at 48 kHz. The channel is ignored, so all channels
// carry the same signal.
float sine (int, int frame) { return 0.5f * std::sin ((float) frame * juce::MathConstants<float>::twoPi / 48.0f); }

// Holds one unprepared processor and collects its load errors in order of arrival. Tests call
// prepareToPlay themselves, since the rate matters to them and one needs the unprepared state. The
// user data folder is declared before the processor, so it is set up first and outlives it.
struct AudioImport : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
    std::vector<std::pair<juce::String, juce::String>> errors;

    AudioImport()
    {
        processor->loadErrorCallback = [this] (const juce::String& title, const juce::String& message)
        { errors.push_back ({ title, message }); };
    }

    ~AudioImport() override { processor->releaseResources(); }

    // The id has to name an existing ranged parameter, since the result of the cast is
    // dereferenced without a check.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters().getParameter (id));
    }
    // Takes the parameter's own units and converts them to the 0 to 1 range the host call expects:
    // 5 for coarse_tune_4 means 5, not a fraction. get returns the same plain units.
    void set (const juce::String& id, float plainValue) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (plainValue)); }
    float get (const juce::String& id) { return processor->getParameters().getRawParameterValue (id)->load(); }

    /** Posted errors arrive on the message thread. */
    void settle()
    {
        // The order matters: first wait until no import runs, then pump a little longer, because a
        // message posted just as the last import ended may still be queued.
        testsupport::pumpMessagesUntil ([this] { return processor->getLayerBank().getLayerFiles().getNumRunningImports() == 0; }, 20000);
        testsupport::pumpMessagesFor (30);
    }
};

TEST_F (AudioImport, FramesAreKeptWithinATenthOfAHertzAndRoundedUpOtherwise)
{
    struct Case { int frames; double fileRate, engineRate; int expected; };
    // The first rate differs by 0.05 Hz, so the count is left alone. 48000 frames at 48 kHz become
    // 44100 at 44.1 kHz. The third row expects 48001, one more than the plain quotient, so a
    // caller should take the count from this function and not work it out again.
    const Case cases[] = {
        { 48000, 48000.05, 48000.0, 48000 },
        { 48000, 48000.0, 44100.0, 44100 },
        { 44100, 44100.0, 48000.0, 48001 },
        { 1000, 22050.0, 44100.0, 2000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LayerFiles::importedFrameCount (c.frames, c.fileRate, c.engineRate), c.expected)
            << c.frames << " at " << c.fileRate;
}

TEST_F (AudioImport, ThirtySecondsAtMostWithTheDurationInTheMessage)
{
    processor->prepareToPlay (44100.0, 512);
    const auto flat = [] (int, int) { return 0.1f; };

    struct Case { const char* name; double rate; int frames; const char* duration; };
    // The limit is inclusive: 1323000 frames at 44.1 kHz are exactly 30 s and load, while 1345050
    // are 30.5 s. The last file has another rate than the engine, and its 60.0 s come from the
    // file's own rate.
    const Case cases[] = {
        { "exact.wav", 44100.0, 1323000, nullptr },
        { "over.wav", 44100.0, 1345050, "30.5" },
        { "minute.wav", 48000.0, 2880000, "60.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Errors and content are cleared for each file, otherwise the layer filled by the first
        // one would still count as filled after a refusal.
        errors.clear();
        processor->clearLayerContent (0);
        const auto file = writeWav (folder[c.name], c.rate, 1, c.frames, flat);
        processor->loadAudioFileIntoLayer (0, file);
        settle();

        if (c.duration == nullptr)
        {
            EXPECT_TRUE (errors.empty()) << (errors.empty() ? juce::String() : errors[0].second);
            // Layers are counted from 0 in calls but from 1 in parameter names, so layer 0 is
            // checked through the parameter ending in 1.
            EXPECT_GE (get ("layer_has_content_1"), 0.5f);
        }
        else
        {
            ASSERT_EQ (errors.size(), 1u);
            EXPECT_EQ (errors[0].first, "Load Failed");
            EXPECT_EQ (errors[0].second, juce::String ("Audio file is too long. Maximum length is 30 seconds.\n\nFile: ")
                                             + c.name + "\nDuration: " + c.duration + " seconds");
            EXPECT_EQ (get ("layer_has_content_1"), 0.0f);
        }
    }
}

TEST_F (AudioImport, FailuresNameTheFileAndLeaveTheLayerAlone)
{
    const auto wav = writeWav (folder["tone.wav"], 48000.0, 1, 4800, sine);
    processor->loadAudioFileIntoLayer (1, wav); // not prepared yet
    // The name says WAV but the content is text, so the refusal has to come from reading the file
    // and not from its extension.
    folder["notes.wav"].replaceWithText ("not audio at all");
    processor->prepareToPlay (48000.0, 256);
    processor->loadAudioFileIntoLayer (1, folder["missing.wav"]);
    processor->loadAudioFileIntoLayer (1, folder["notes.wav"]);
    // There is no such layer. The call is ignored without a message, which is why three errors are
    // expected from four calls.
    processor->loadAudioFileIntoLayer (9, wav);
    settle();

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "Load Failed", "Audio engine not ready. Please try again." },
        { "Load Failed", "File not found: missing.wav" },
        { "Load Failed", "Could not read audio file: notes.wav" },
    };
    // Comparing the whole list also fixes the order of the messages and shows that none was
    // reported twice.
    EXPECT_EQ (errors, expected);
    EXPECT_EQ (get ("layer_has_content_2"), 0.0f);
    EXPECT_FALSE (processor->getLayer (1)->hasContent (0));
    // A loading mark left behind by a failure would make later imports into this layer be refused.
    EXPECT_FALSE (processor->getLayerBank().getLayerFiles().isLayerLoading (1));
}

TEST_F (AudioImport, ARateNoLayerCouldHoldIsRefusedAsUnreadable)
{
    processor->prepareToPlay (48000.0, 256);

    // A header's rate makes the frame count of thirty seconds: one far above any layer's rate
    // would overflow it. The largest a layer holds still imports.
    for (const auto& [rate, accepted] : { std::pair<juce::uint32, bool> { 768000, true }, { 768001, false },
                                          { 4000000000u, false } })
    {
        SCOPED_TRACE (rate);
        errors.clear();
        // The file is written as an ordinary one, and just its rate is patched afterwards, so
        // nothing else in it gives a reason for refusal.
        const auto file = writeWav (folder["fast.wav"], 48000.0, 1, 480, sine);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto* data = static_cast<char*> (bytes.getData());
        const char tag[] = "fmt ";
        // Finds where the format chunk begins. Just the four letters are compared, since the array
        // also holds a closing zero.
        const auto fmt = std::search (data, data + bytes.getSize(), tag, tag + 4) - data;
        // If the tag is missing, the search returns the end of the data, and this stops the test
        // before the copy below would write past it.
        ASSERT_LT (fmt + 16, (long) bytes.getSize());
        const auto le = juce::ByteOrder::swapIfBigEndian (rate);
        // The sample rate lies 12 bytes into the chunk: 4 for the tag, 4 for the length, 2 for the
        // format and 2 for the channel count. WAV numbers are little-endian, hence the conversion
        // above.
        std::memcpy (data + fmt + 12, &le, 4);
        file.replaceWithData (bytes.getData(), bytes.getSize());

        processor->loadAudioFileIntoLayer (2, file);
        settle();
        if (accepted)
            EXPECT_TRUE (errors.empty());
        else
            EXPECT_EQ (errors, (std::vector<std::pair<juce::String, juce::String>> { { "Load Failed", "Could not read audio file: fast.wav" } }));
    }
}

TEST_F (AudioImport, AFrameTheReadersCannotStepThroughIsRefusedAsUnreadable)
{
    processor->prepareToPlay (48000.0, 256);

    // The framework's AIFF and WAV readers never get past a frame above 5760 bytes, which would
    // hang the import, and divide by the frame's bytes, which a frame under one byte makes zero.
    for (const auto& [channels, bits, accepted] : { std::tuple<int, int, bool> { 2, 16, true }, { 1441, 32, false },
                                                    { 512, 6208, false }, { 1, 0, false }, { 1, 4, false },
                                                    { 3, 2, false }, { 1, 8, true } })
    {
        // The rows lie close to both limits: 1441 channels of 32 bits are 5764 bytes, just too
        // many, and 3 channels of 2 bits are 6 bits, which round down to zero bytes. One channel
        // of 8 bits is the smallest frame that passes.
        SCOPED_TRACE (juce::String (channels) + " x " + juce::String (bits));
        errors.clear();
        const int frames = 64;
        juce::MemoryOutputStream out;
        // An accepted file has as much sound as its header claims, such as 64 * 2 * 16 / 8 = 256
        // bytes. The refused ones get 64 bytes whatever they claim, as the header alone has to
        // decide.
        const auto dataBytes = accepted ? frames * channels * bits / 8 : 64;
        out.write ("FORM", 4);
        // The length after the first 8 bytes: 4 for the form type, 26 for the COMM chunk with its
        // header, 16 for the start of the sound chunk, then the sound.
        out.writeIntBigEndian (4 + 26 + 16 + dataBytes);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian (frames);
        out.writeShortBigEndian ((short) bits);
        // AIFF stores the sample rate as a ten-byte floating-point number, which the stream has no
        // call for, so it is written as raw bytes.
        const unsigned char rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, sizeof (rate44100));
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + dataBytes);
        // Offset and block size of the sound chunk. They count towards its length, hence the 8
        // added above.
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        out.writeRepeatedByte (0, (size_t) dataBytes);
        const auto file = folder["wide.aiff"];
        file.replaceWithData (out.getData(), out.getDataSize());

        processor->loadAudioFileIntoLayer (2, file);
        settle();
        if (accepted)
            EXPECT_TRUE (errors.empty());
        else
            EXPECT_EQ (errors, (std::vector<std::pair<juce::String, juce::String>> { { "Load Failed", "Could not read audio file: wide.aiff" } }));
    }
}

// The framework's WAV and AIFF readers allocate a metadata chunk's claimed length at once and
// read into it whether or not they got the memory: a damaged length asked for 4 GB.
TEST_F (AudioImport, AMetadataChunkTheFrameworkCannotReadSafelyIsRefusedBeforeItIsRead)
{
    processor->prepareToPlay (48000.0, 256);

    // Builds a file whose INST chunk claims the given length but holds 20 bytes. The outer length
    // counts the 20 really present, so the claim is the one thing that does not fit.
    const auto aiff = [] (juce::uint32 claimed)
    {
        const int frames = 64, dataBytes = frames * 2;
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian (4 + 26 + 28 + 16 + dataBytes);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian (1);
        out.writeIntBigEndian (frames);
        out.writeShortBigEndian (16);
        const unsigned char rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, sizeof (rate44100));
        out.write ("INST", 4);
        // The cast keeps the bit pattern, so 0xffffffff is written as it stands.
        out.writeIntBigEndian ((int) claimed);
        out.writeRepeatedByte (0, 20);
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + dataBytes);
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        out.writeRepeatedByte (0, (size_t) dataBytes);
        return out.getMemoryBlock();
    };
    // A chunk after the sound, counted in the RIFF size, so that the reader walks to it: 64
    // bytes, or the text given.
    const auto wav = [this] (const char* chunk, juce::uint32 claimed, const std::string& text = {})
    {
        juce::MemoryBlock bytes;
        // Starts from a plain file made by the framework's own writer, so the appended chunk is
        // what decides between acceptance and refusal.
        writeWav (folder["plain.wav"], 48000.0, 1, 64, sine).loadFileAsData (bytes);
        {
            // Appends to the block instead of replacing it. The inner scope matters: the stream
            // cuts the block to its final size when it is destroyed, and the size is read right
            // after.
            juce::MemoryOutputStream out (bytes, true);
            out.write (chunk, 4);
            // With text, the true length is written and the claim is ignored, so those cases turn
            // on the content and not on the length.
            out.writeInt (text.empty() ? (int) claimed : (int) text.size());
            if (text.empty())
                out.writeRepeatedByte (0, 64);
            else
                out.write (text.data(), text.size());
        }
        // The RIFF length leaves out the first 8 bytes and sits at offset 4. Without the update
        // the reader would stop before the new chunk.
        const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes.getSize() - 8);
        std::memcpy (static_cast<char*> (bytes.getData()) + 4, &riffSize, 4);
        return bytes;
    };

    // The claims sit close to the limit where that is possible. In the AIFF file 20 + 8 + 8 + 128
    // = 164 bytes follow the INST header, so 165 is one too many, and 65 is one more than the 64
    // bytes after a WAV chunk's header. The accepted rows show that such chunks are not refused
    // merely for being there.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    } cases[] = {
        { "instrument.aiff", aiff (20), true },
        { "instrument.aiff", aiff (21 + 8 + 8 + 128), false },
        { "instrument.aiff", aiff (0xffffffffu), false },
        { "sampler.wav", wav ("smpl", 64), true },
        { "sampler.wav", wav ("smpl", 0xffffffffu), false },
        { "broadcast.wav", wav ("bext", 0xfffffff0u), false },
        { "instrument.wav", wav ("inst", 65), false },
        { "instrument.wav", wav ("INST", 0xffffff61u), false },
        { "cues.wav", wav ("cue ", 0xffffffffu), false },
        // The framework parses a WAV file's XML chunks itself: an unknown reference holding
        // markup read past the text, and a deep nesting would take the stack.
        { "described.wav", wav ("axml", 0, "<ebucore:ebuCoreMain/>"), true },
        { "described.wav", wav ("axml", 0, "<a>&<b>&#x;</a>"), false },
        { "described.wav", wav ("iXML", 0, juce::String::repeatedString ("<a>", 300).toStdString()), false },
        { "described.wav", wav ("axml", 0, "<a b=\"\xff\xfe\"/>"), false },
    };
    for (const auto& c : cases)
    {
        // Several cases share a file name, so the size is added to help tell them apart in a
        // failure.
        SCOPED_TRACE (juce::String (c.name) + " of " + juce::String ((juce::int64) c.bytes.getSize()) + " bytes");
        errors.clear();
        const auto file = folder[c.name];
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());

        processor->loadAudioFileIntoLayer (2, file);
        settle();
        if (c.accepted)
            EXPECT_TRUE (errors.empty());
        else
            EXPECT_EQ (errors, (std::vector<std::pair<juce::String, juce::String>> { { "Load Failed", "Could not read audio file: " + juce::String (c.name) } }));
    }
}

// A header of 0 bits a sample and no sound chunk: the framework's reader would divide by the
// frame's zero bytes on the first read.
TEST_F (AudioImport, AHeaderWithoutAWholeByteAFrameIsRefusedBeforeItIsRead)
{
    processor->prepareToPlay (48000.0, 256);
    const unsigned char header[] = { 0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x04, 0xde, 0x41, 0x49, 0x46, 0x46, 0x43, 0x4f, 0x4d, 0x4d,
                                     0x00, 0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x40, 0x0d, 0x75, 0xdf };
    const auto file = folder["narrow.aiff"];
    // The file ends after these 32 bytes, so the refusal has to rest on the header alone. An
    // integer division by zero could end the whole test run, not just fail this test.
    file.replaceWithData (header, sizeof (header));

    processor->loadAudioFileIntoLayer (2, file);
    settle();
    EXPECT_EQ (errors, (std::vector<std::pair<juce::String, juce::String>> { { "Load Failed", "Could not read audio file: narrow.aiff" } }));
}

TEST_F (AudioImport, ChannelsAreMixedFromTheFirstTwelveAndAMonoFileIsFedUnscaled)
{
    processor->prepareToPlay (48000.0, 256);
    // In this mode the layers keep the file's samples unchanged, so getSampleAt can be compared
    // with the values written.
    set ("content_mode_1", 1.0f);
    set ("content_mode_2", 1.0f);
    // Runs the processor's timer step at once, so that the mode change is in place before the
    // import starts. The call goes through the Timer base, where the method is public.
    static_cast<juce::Timer&> (*processor).timerCallback();

    // Channels 0..11 hold 0.24, the four beyond them 1: a mix of the first twelve gives 0.24.
    const auto wide = writeWav (folder["wide.wav"], 48000.0, 16, 9600, [] (int c, int) { return c < 12 ? 0.24f : 1.0f; });
    const auto mono = writeWav (folder["mono.wav"], 48000.0, 1, 9600, [] (int, int) { return 0.3f; });
    processor->loadAudioFileIntoLayer (0, wide);
    processor->loadAudioFileIntoLayer (1, mono);
    settle();
    ASSERT_TRUE (errors.empty());

    // Mixing all sixteen channels would give (12 * 0.24 + 4) / 16 = 0.43, well outside the
    // tolerance. The mono layer must hold 0.3 itself, not a share of it.
    EXPECT_NEAR (processor->getLayer (0)->getSampleAt (1000), 0.24f, 1.0e-3f);
    EXPECT_NEAR (processor->getLayer (1)->getSampleAt (1000), 0.3f, 1.0e-3f);
}

TEST_F (AudioImport, ASuccessfulImportLeavesTheLayerAudibleFilledAndOutOfRecordMode)
{
    processor->prepareToPlay (48000.0, 256);
    // Puts everything in the way of hearing layer 4: another layer is soloed, and layer 4 itself
    // is muted, detuned and recording.
    set ("solo_1", 1.0f);
    set ("mute_4", 1.0f);
    set ("coarse_tune_4", 5.0f);
    processor->setLayerRecording (3, true);

    // The listener is added after recording was switched on, so the list holds just the changes
    // the import makes.
    std::vector<std::pair<int, bool>> recordChanges;
    processor->addRecordModeListener ([&] (int layer, bool on) { recordChanges.push_back ({ layer, on }); });

    processor->loadAudioFileIntoLayer (3, writeWav (folder["tone.wav"], 48000.0, 2, 48000, sine));
    settle();

    EXPECT_TRUE (errors.empty()) << (errors.empty() ? juce::String() : errors[0].second);
    EXPECT_EQ (get ("mute_4"), 0.0f);
    // Layer 1 is still soloed, so layer 4 needs its own solo to be heard next to it.
    EXPECT_GE (get ("solo_4"), 0.5f);
    EXPECT_GE (get ("layer_has_content_4"), 0.5f);
    EXPECT_EQ (get ("coarse_tune_4"), 0.0f);
    EXPECT_FALSE (processor->isLayerRecording (3));
    EXPECT_TRUE (processor->getLayer (3)->hasContent (0));
    // The import first ends the recording that was running, then goes through record mode once
    // itself and leaves it. Listeners see all three changes, so they must not take the first one
    // for the end.
    EXPECT_EQ (recordChanges, (std::vector<std::pair<int, bool>> { { 3, false }, { 3, true }, { 3, false } }));
}

// Half a second of a 1 kHz sine of amplitude 0.5 at 48 kHz, encoded at 64 kbit/s: the
// decoder's own delay and padding shift it, so the tone is looked for in the middle. An
// Impact layer holds the file's samples as they are.
TEST_F (AudioImport, AnMp3FileImportsThroughTheFrameworksDecoder)
{
    processor->prepareToPlay (48000.0, 256);
    set ("content_mode_1", 1.0f);
    static_cast<juce::Timer&> (*processor).timerCallback();
    const juce::File mp3 (juce::String (FELLMOOR_SOURCE_DIR) + "/tests/processor/fixtures/tone-1k.mp3");
    ASSERT_TRUE (mp3.existsAsFile());
    processor->loadAudioFileIntoLayer (0, mp3);
    settle();

    ASSERT_TRUE (errors.empty()) << errors[0].second;
    EXPECT_GE (get ("layer_has_content_1"), 0.5f);
    const auto& layer = *processor->getLayer (0);
    EXPECT_TRUE (layer.hasContent (0));

    int crossings = 0;
    double power = 0.0;
    // 4800 frames, or 100 ms, taken from 125 ms onwards. The half second is 24000 frames long, so
    // the window stays clear of the shifted start and end.
    for (int i = 6000; i < 6000 + 4800; ++i)
    {
        const auto previous = layer.getSampleAt (i - 1), current = layer.getSampleAt (i);
        // Counts upward crossings of zero, one for each cycle, so 100 ms of 1 kHz give 100. One
        // more or less may fall on the window's edges.
        crossings += previous < 0.0f && current >= 0.0f ? 1 : 0;
        power += (double) current * current;
    }
    EXPECT_NEAR (crossings, 100, 2); // 100 ms of 1 kHz
    // The effective level of a sine is its amplitude divided by the square root of 2, here about
    // 0.354. The wide tolerance allows for the lossy coding.
    EXPECT_NEAR (std::sqrt (power / 4800.0), 0.5 / std::sqrt (2.0), 0.05);
}

TEST_F (AudioImport, ASecondImportIntoTheSameLayerIsRefusedWhileTheFirstRuns)
{
    processor->prepareToPlay (48000.0, 256);
    // Twenty seconds of stereo keep the first import busy long enough for the second request to
    // meet it.
    const auto file = writeWav (folder["long.wav"], 48000.0, 2, 48000 * 20, sine);

    processor->getLayerBank().getLayerFiles().loadAudioFileIntoLayerAsync (2, file);
    // The second request is made after the layer is marked as loading. Without this wait it could
    // come too early and be accepted.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return processor->getLayerBank().getLayerFiles().isLayerLoading (2); }, 5000));
    processor->loadAudioFileIntoLayer (2, file);
    settle();

    ASSERT_FALSE (errors.empty());
    EXPECT_EQ (errors[0].first, "Load In Progress");
    EXPECT_EQ (errors[0].second, "Layer 3 is already loading a file. Please wait.");
    // One error in all: the refusal of the second request must not disturb the first import.
    EXPECT_EQ (errors.size(), 1u);
    EXPECT_GE (get ("layer_has_content_3"), 0.5f); // the first one finished
    EXPECT_FALSE (processor->getLayerBank().getLayerFiles().isLayerLoading (2));
}

TEST_F (AudioImport, AnImportTheBusyMessageThreadNeverServesFailsVisiblyAndChangesNothing)
{
    processor->prepareToPlay (48000.0, 256);
    const auto kept = writeWav (folder["kept.wav"], 48000.0, 1, 4800, sine);
    processor->loadAudioFileIntoLayer (2, kept);
    settle();
    ASSERT_TRUE (errors.empty());
    const auto before = processor->getLayer (2)->getSampleAt (100);
    // Makes sure the comparison at the end is not between two silent samples.
    ASSERT_NE (before, 0.0f);

    // Shortens the time an import waits for the message thread, so that it gives up well within
    // the 2 s allowed below.
    processor->importMessageThreadWaitMs = 100;
    processor->getLayerBank().getLayerFiles().loadAudioFileIntoLayerAsync (2, writeWav (folder["late.wav"], 48000.0, 1, 4800, [] (int, int) { return 0.25f; }));
    // The message thread stays busy (no messages served) until the import has given up on it.
    const auto busyUntil = juce::Time::getMillisecondCounter() + 2000;
    // Sleeps without pumping, on the very thread the import is waiting for. The time limit keeps
    // the test from hanging if the import never gives up.
    while (processor->getLayerBank().getLayerFiles().getNumRunningImports() > 0 && juce::Time::getMillisecondCounter() < busyUntil)
        juce::Thread::sleep (5);
    // Now messages are served again: the error arrives, and whatever else the import had posted
    // must no longer touch the layer.
    settle();

    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].first, "Load Failed");
    EXPECT_TRUE (errors[0].second.contains ("late.wav")) << errors[0].second;
    EXPECT_GE (get ("layer_has_content_3"), 0.5f);
    EXPECT_EQ (processor->getLayer (2)->getSampleAt (100), before) << "the layer keeps what it held";
    EXPECT_FALSE (processor->isLayerRecording (2));
    EXPECT_FALSE (processor->getLayerBank().getLayerFiles().isLayerLoading (2));
}

TEST (AudioImportLifetime, DestroyingTheProcessorStopsRunningImports)
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    const auto file = writeWav (folder["long.wav"], 44100.0, 2, 44100 * 25, sine);
    // Both flags live outside the loop, since a late message could still reach the callback that
    // refers to them after its processor has gone.
    bool gone = false, shownAfterDestruction = false;

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<CorvaneAudioProcessor> processor (static_cast<CorvaneAudioProcessor*> (createPluginFilter()));
        processor->prepareToPlay (48000.0, 256); // resampling keeps the import busy
        gone = false;
        processor->loadErrorCallback = [&] (const juce::String&, const juce::String&) { shownAfterDestruction = gone; };

        // Four imports of 25 s run at once, each on its own layer, so the destructor has several
        // to stop.
        for (int layer = 0; layer < 4; ++layer)
            processor->getLayerBank().getLayerFiles().loadAudioFileIntoLayerAsync (layer, file);
        processor->getLayerBank().getLayerFiles().loadAudioFileIntoLayerAsync (0, file); // refused: its message is posted

        // Waits 0, 40 and 80 ms in turn, so that destruction meets the imports at different
        // stages, the first time before any message was served.
        testsupport::pumpMessagesFor (round * 40);
        const auto start = juce::Time::getMillisecondCounter();
        processor.reset();
        gone = true;
        // Each import must notice that it should stop. The limit fails a destructor that takes too
        // long over them.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    }

    // Messages posted by imports of processors that are gone do nothing.
    testsupport::pumpMessagesFor (100);
    EXPECT_FALSE (shownAfterDestruction);
}

// Hosts may destroy the processor on a worker while the message thread runs what it posted.
// Each case posts a step and holds it at a point where it still uses the processor; the
// destruction must wait for it, and nothing posted may start after it began.
TEST (AudioImportLifetime, DestructionOnAWorkerWaitsForAPostedStepThatHasBegun)
{
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder folder;
    const auto file = writeWav (folder["short.wav"], 48000.0, 1, 4800, sine);

    // Calls onFilled when the parameter it listens to reaches 0.5 or more, which for a content
    // flag means the layer has been filled.
    struct HasContentEar : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> onFilled;
        void parameterValueChanged (int, float v) override
        {
            if (v >= 0.5f && onFilled)
                onFilled();
        }
        void parameterGestureChanged (int, bool) override {}
    };

    using Post = std::function<void (CorvaneAudioProcessor&, HasContentEar&, std::function<void()> step)>;
    // Each entry starts one kind of work and arranges for step to run inside the message that
    // delivers it. The entries return without pumping, so step runs later, in the loop below.
    const std::pair<const char*, Post> cases[] = {
        { "a load error", [] (CorvaneAudioProcessor& p, HasContentEar&, std::function<void()> step)
          {
              p.loadErrorCallback = [step] (const juce::String&, const juce::String&) { step(); };
              p.loadAudioFileIntoLayer (0, juce::File ("/nonexistent/missing.wav"));
          } },
        { "an import's result", [&file] (CorvaneAudioProcessor& p, HasContentEar& ear, std::function<void()> step)
          {
              ear.onFilled = step;
              p.getParameters().getParameter ("layer_has_content_1")->addListener (&ear);
              p.getLayerBank().getLayerFiles().loadAudioFileIntoLayerAsync (0, file);
          } },
        { "a restore's last steps", [] (CorvaneAudioProcessor& p, HasContentEar&, std::function<void()> step)
          {
              juce::MemoryBlock chunk;
              p.getStateInformation (chunk);
              p.addStateRestoredListener (step);
              // The state is restored on another thread, so that its last steps are left for the
              // message thread to run. Joining at once keeps the local chunk alive for as long as
              // it is read.
              std::thread ([&] { p.setStateInformation (chunk.getData(), (int) chunk.getSize()); }).join();
          } },
        { "a layout update", [] (CorvaneAudioProcessor& p, HasContentEar&, std::function<void()> step)
          {
              // The preparation posted one; its delivery tells the layout listeners.
              p.addChannelLayoutListener ([step] (const sablor::ChannelLayoutInfo&) { step(); });
          } },
    };

    for (const auto& [what, post] : cases)
    {
        // Declared before the processor, so the listener outlives the parameter it is registered
        // with.
        HasContentEar ear;
        auto processor = std::unique_ptr<CorvaneAudioProcessor> (static_cast<CorvaneAudioProcessor*> (createPluginFilter()));
        processor->prepareToPlay (48000.0, 256);

        juce::WaitableEvent begun;
        std::atomic<bool> destroyed { false }, destroyedDuringStep { false }, stepDone { false };
        // The other thread empties the unique_ptr as soon as it begins to destroy the processor,
        // so the step needs its own pointer to the object.
        auto* raw = processor.get();

        post (*processor, ear, [&, raw]
        {
            // Some of these callbacks can fire more than once. Just the first call holds the
            // message thread, and later ones return without touching the processor.
            if (stepDone.exchange (true))
                return;
            begun.signal();
            // Signalling lets the other thread start the destruction, and the pause gives it time
            // to finish if it does not wait. In that case destroyed is already set when it is read
            // below.
            juce::Thread::sleep (150);
            destroyedDuringStep = destroyed.load();
            juce::ignoreUnused (raw->getLayer (0)->hasContent (0)); // the processor is still there
        });

        std::thread host ([&]
        {
            // The wait is bounded, so the thread ends and can be joined even if the step never
            // runs.
            begun.wait (20000);
            processor.reset();
            destroyed = true;
        });

        // The step runs inside this call, so it has finished by the time the call returns,
        // although stepDone is set at its start. The destruction can then complete without further
        // pumping.
        testsupport::pumpMessagesUntil ([&] { return stepDone.load(); }, 20000);
        host.join();
        // Delivers anything still queued while the locals that the step refers to exist.
        testsupport::pumpMessagesFor (30);

        EXPECT_TRUE (stepDone.load()) << what;
        EXPECT_FALSE (destroyedDuringStep.load()) << what;
    }
}
} // namespace

namespace audioimporttest
{
/** Renders blocks after a note-on and returns the output's energy. */
double renderNote (CorvaneAudioProcessor& processor, int blocks)
{
    // The processor has to be prepared for blocks of 256 frames. The energy is the sum of squared
    // samples, so silence gives exactly 0 and equal renders can be compared by a ratio.
    juce::AudioBuffer<float> buffer (2, 256);
    double energy = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        // The note starts in the first block and is held through the rest, so calls with the same
        // block count measure the same stretch of sound.
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        // Every channel: the surround scene places each layer at its own position.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                energy += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    }

    // Note off and a full reset, so the next note starts from the same place.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    processor.processBlock (buffer, off);
    processor.requestFullReset();
    juce::MidiBuffer none;
    // About one second at 48 kHz, not counted in the result. The reset is requested, not carried
    // out on the spot, so blocks have to be processed before the next note can start clean.
    for (int b = 0; b < 200; ++b)
        processor.processBlock (buffer, none);
    return energy;
}

TEST_F (AudioImport, AnImportedLayerSoundsSurvivesALayerFileAndSoundsAgainWhenCopied)
{
    processor->prepareToPlay (48000.0, 256);
    processor->loadAudioFileIntoLayer (2, writeWav (folder["tone.wav"], 48000.0, 1, 48000, sine));
    settle();
    ASSERT_TRUE (errors.empty());

    // 40 blocks are 10240 frames, about a fifth of the one-second tone, so the note does not run
    // out of material. This value is the reference for all later renders.
    const auto imported = renderNote (*processor, 40);
    EXPECT_GT (imported, 1.0);

    const auto file = folder["layer3.cvl"];
    ASSERT_TRUE (processor->saveLayerFile (2, file, false).ok);
    processor->clearLayerContent (2);
    // The cleared layer must be completely silent. Otherwise a match after loading would not prove
    // that the sound came from the file.
    EXPECT_EQ (renderNote (*processor, 40), 0.0);

    ASSERT_TRUE (processor->loadLayerFile (2, file).ok);
    EXPECT_NEAR (renderNote (*processor, 40), imported, imported * 1.0e-3);

    // Mute changes glide through the layers' level smoothers: let them settle first.
    const auto settleLevels = [this]
    {
        // Runs about one second of blocks without a note and throws the output away. Skipping it
        // after a mute change would let the glide leak into the measured energy.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer none;
        for (int b = 0; b < 200; ++b)
            processor->processBlock (buffer, none);
    };

    // Copies layer 3 to layer 5. Muting one at a time shows that each gives the reference energy
    // by itself, so the copy did not take the sound from its source.
    processor->copyLayer (2, 4);
    set ("mute_3", 1.0f);
    settleLevels();
    EXPECT_NEAR (renderNote (*processor, 40), imported, imported * 1.0e-3); // layer 5 alone
    set ("mute_3", 0.0f);
    set ("mute_5", 1.0f);
    settleLevels();
    EXPECT_NEAR (renderNote (*processor, 40), imported, imported * 1.0e-3); // layer 3 alone
    set ("mute_5", 0.0f);
    settleLevels();
    // Two equal layers give twice the energy in separate channels and four times when they add up
    // in the same one. The bound of 1.5 lies below both, yet one layer alone cannot reach it.
    EXPECT_GT (renderNote (*processor, 40), imported * 1.5); // both
}
} // namespace
