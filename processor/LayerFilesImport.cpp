// Audio-file import into a layer: decode, check, resample, mix to mono and capture through
// the layer's own record path.

#include "processor/LayerFiles.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/LayerBank.h"
#include "processor/OwnerLifetime.h"
#include "processor/RawParameterCache.h"

#include "common/Log.h"
#include "common/Utf8Text.h"
#include "engine/BlurLayerRecordSize.h"
#include "persistence/XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double maximumImportSeconds = 30.0;
constexpr int maximumMixedChannels = 12;
constexpr int resamplerLookAhead = 64;
// The framework's WAV and AIFF readers copy at most this many bytes a step and never get past a
// larger frame; no real file has one, so a header that claims it is damaged.
constexpr juce::uint64 largestReadableFrameBytes = 480 * 3 * 4;

/** Counts an import for the processor's destruction, which waits until none runs. */
struct ImportCount
{
    ImportCount (std::atomic<int>& c, std::mutex& m, std::condition_variable& cv, bool alreadyCounted)
        : count (c), mutex (m), finished (cv)
    {
        if (! alreadyCounted)
            count.fetch_add (1);
    }

    ~ImportCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        count.fetch_sub (1);
        finished.notify_all();
    }

    std::atomic<int>& count;
    std::mutex& mutex;
    std::condition_variable& finished;
};

/** Lets the audio thread capture into the layer again when the import is over. */
struct CaptureBlock
{
    CaptureBlock (LayerBank& b, int l) : bank (b), layer (l) { bank.setCaptureBlocked (layer, true); }
    ~CaptureBlock()
    {
        if (! handedOver)
            bank.setCaptureBlocked (layer, false);
    }
    LayerBank& bank;
    const int layer;
    bool handedOver = false;
};
} // namespace

LayerFiles::LayerFiles (CorvaneAudioProcessor& p, LayerBank& bank, const RawParameterCache& raw, Preparation prep,
                        std::shared_ptr<OwnerLifetime> lifetime)
    : processor (p), layers (bank), rawParameters (raw), preparation (prep), alive (std::move (lifetime))
{
    audioFormatManager.registerBasicFormats();
}

bool LayerFiles::isImportableHeader (const juce::AudioFormatReader& reader)
{
    // A rate no layer could hold would make the frame count overflow.
    if (! (reader.sampleRate > 0.0) || reader.sampleRate > sablor::BlurLayer::maximumAdoptedSampleRate
        || reader.numChannels <= 0 || reader.lengthInSamples < 0)
        return false;

    // The WAV and AIFF readers step through whole frames of bytes and divide by the frame's
    // size: a frame under one byte would stop the program. FLAC reads by samples, and its
    // narrow mono streams are legal.
    const auto frameBytes = (juce::uint64) reader.numChannels * reader.bitsPerSample / 8;
    if (frameBytes == 0 && ! reader.getFormatName().containsIgnoreCase ("FLAC"))
        return false;

    return frameBytes <= largestReadableFrameBytes;
}

bool LayerFiles::hasReadableChunks (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    if (total < 12 || ! stream.setPosition (0))
        return true;

    char tag[4] = {};
    const auto readTag = [&stream, &tag] { return stream.read (tag, 4) == 4; };
    const auto is = [&tag] (const char* name) { return std::memcmp (tag, name, 4) == 0; };
    if (! readTag())
        return true;

    // The chunks as the framework's readers walk them, up to the end of the file.
    const auto walk = [&] (juce::int64 position, bool bigEndian, std::initializer_list<const char*> allocated,
                           juce::int64 wavDataLength)
    {
        while (position + 8 <= total && stream.setPosition (position) && readTag())
        {
            auto length = (juce::int64) (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
            if (wavDataLength >= 0 && is ("data") && length == 0xffffffff)
                length = wavDataLength;
            for (const auto* name : allocated)
                if (is (name) && length > total - (position + 8))
                    return false;
            if (! bigEndian && (is ("axml") || is ("iXML")))
            {
                juce::MemoryBlock text;
                stream.readIntoMemoryBlock (text, (ssize_t) std::min (length, total - (position + 8)));
                if (! isWellFormedUtf8 (static_cast<const char*> (text.getData()), text.getSize())
                    || ! xmltext::isSafeToParse (text.toString()))
                    return false;
            }
            position += 8 + length + (length & 1);
        }
        return true;
    };

    if (is ("FORM"))
    {
        stream.readIntBigEndian();
        if (! readTag() || ! (is ("AIFF") || is ("AIFC")))
            return true;
        return walk (12, true, { "INST" }, -1);
    }

    const bool rf64 = is ("RF64");
    if (! (rf64 || is ("RIFF")))
        return true;
    stream.readInt();
    if (! readTag() || ! is ("WAVE"))
        return true;

    // An RF64 file gives its data chunk's length in the "ds64" chunk that follows.
    juce::int64 start = 12, dataLength = -1;
    if (rf64)
    {
        if (! readTag() || ! is ("ds64"))
            return true;
        const auto length = (juce::int64) (juce::uint32) stream.readInt();
        stream.readInt64();
        dataLength = std::max<juce::int64> (0, stream.readInt64());
        start = 20 + length + (length & 1);
    }
    return walk (start, false, { "bext", "smpl", "inst", "INST", "cue " }, dataLength);
}

int LayerFiles::importedFrameCount (int frames, double fileRate, double engineRate) noexcept
{
    if (std::abs (fileRate - engineRate) <= 0.1)
        return frames;
    return (int) std::ceil ((double) frames * (engineRate / fileRate));
}

juce::Result LayerFiles::postLoadError (const juce::String& title, const juce::String& message)
{
    // Runs later on the message thread, and only while the processor lives; it reads the
    // editor's callback then, so a dialog never goes to an editor that has gone meanwhile.
    juce::MessageManager::callAsync ([this, lifetime = alive, title, message]
                                     {
                                         lifetime->runWhileAlive ([&]
                                         {
                                             if (processor.loadErrorCallback)
                                                 processor.loadErrorCallback (title, message);
                                             else if (! installedLoadErrorCallbacks.empty())
                                                 installedLoadErrorCallbacks.back().second (title, message);
                                         });
                                     });
    return juce::Result::fail (message);
}

int LayerFiles::installLoadErrorCallback (LoadErrorCallback callback)
{
    installedLoadErrorCallbacks.emplace_back (++lastLoadErrorCallbackId, std::move (callback));
    return lastLoadErrorCallbackId;
}

void LayerFiles::removeLoadErrorCallback (int id)
{
    const auto end = std::remove_if (installedLoadErrorCallbacks.begin(), installedLoadErrorCallbacks.end(),
                                     [id] (const auto& entry) { return entry.first == id; });
    installedLoadErrorCallbacks.erase (end, installedLoadErrorCallbacks.end());
}

bool LayerFiles::runOnMessageThreadAndWait (std::function<void()> fn)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        fn();
        return true;
    }

    struct Handover
    {
        std::atomic<bool> claimed { false };
        juce::WaitableEvent done;
    };
    auto handover = std::make_shared<Handover>();

    juce::MessageManager::callAsync ([handover, fn = std::move (fn), lifetime = alive]
                                     {
                                         if (handover->claimed.exchange (true))
                                             return; // the import has given up waiting
                                         lifetime->runWhileAlive (fn);
                                         handover->done.signal();
                                     });

    // Waits in short steps: the processor's destruction, on the message thread, must not be
    // left waiting for an import that waits for the message thread.
    const auto limitMs = processor.importMessageThreadWaitMs.load();
    for (int waited = 0; ! handover->done.wait (20); waited += 20)
    {
        if (importsCancelled.load() || waited >= limitMs)
        {
            if (! handover->claimed.exchange (true))
                return false;

            handover->done.wait (-1); // it is running now and will finish
            break;
        }
    }

    return alive->isAlive() && ! importsCancelled.load();
}

void LayerFiles::waitForImports()
{
    importsCancelled.store (true);
    std::unique_lock<std::mutex> lock (importMutex);
    importsFinished.wait (lock, [this] { return runningImports.load() == 0; });
}

void LayerFiles::loadAudioFileIntoLayerAsync (int layer, const juce::File& file)
{
    if (layer < 0 || layer >= numLayers || importsCancelled.load())
        return;

    runningImports.fetch_add (1);
    const bool launched = juce::Thread::launch ([this, layer, file] { importAudioFile (layer, file, true); });

    if (! launched)
    {
        const std::lock_guard<std::mutex> lock (importMutex);
        runningImports.fetch_sub (1);
        importsFinished.notify_all();
    }
}

juce::Result LayerFiles::loadAudioFileIntoLayer (int layer, const juce::File& file)
{
    return importAudioFile (layer, file, false);
}

juce::Result LayerFiles::importAudioFile (int layer, const juce::File& file, bool alreadyCounted)
{
    const ImportCount counted (runningImports, importMutex, importsFinished, alreadyCounted);
    const auto cancelled = juce::Result::fail ("The import was cancelled");

    if (layer < 0 || layer >= numLayers)
        return juce::Result::fail ("No layer " + juce::String (layer + 1));
    if (importsCancelled.load())
        return cancelled;

    const juce::String n (layer + 1);

    if (layerLoading[layer].exchange (true))
    {
        return postLoadError ("Load In Progress", "Layer " + n + " is already loading a file. Please wait.");
    }

    struct LoadingFlag
    {
        std::atomic<bool>& flag;
        ~LoadingFlag() { flag.store (false); }
    } const loading { layerLoading[layer] };

    const auto name = file.getFileName();

    if (! file.existsAsFile())
    {
        return postLoadError ("Load Failed", "File not found: " + name);
    }

    if (juce::FileInputStream chunks (file); chunks.openedOk() && ! hasReadableChunks (chunks))
    {
        return postLoadError ("Load Failed", "Could not read audio file: " + name);
    }

    std::unique_ptr<juce::AudioFormatReader> reader (audioFormatManager.createReaderFor (file));
    if (reader == nullptr || ! isImportableHeader (*reader))
    {
        return postLoadError ("Load Failed", "Could not read audio file: " + name);
    }

    const double fileRate = reader->sampleRate;
    const auto seconds = (double) reader->lengthInSamples / fileRate;
    if (seconds > maximumImportSeconds)
    {
        return postLoadError ("Load Failed", "Audio file is too long. Maximum length is 30 seconds.\n\nFile: " + name
                                          + "\nDuration: " + juce::String (seconds, 1) + " seconds");
    }

    // Only the channels the mix uses are read: a header may claim thousands, and the rest would
    // only take memory. The 64 zero frames past the end are the resampler's look-ahead.
    const int frames = (int) reader->lengthInSamples;
    const int channels = std::min ((int) reader->numChannels, maximumMixedChannels);
    juce::AudioBuffer<float> source;

    try
    {
        source.setSize (channels, frames + resamplerLookAhead);
        source.clear();
    }
    catch (const std::bad_alloc&)
    {
        return postLoadError ("Load Failed", "Not enough memory to load: " + name);
    }

    if (! reader->read (&source, 0, frames, 0, true, true))
    {
        return postLoadError ("Load Failed", "Failed to read audio data from: " + name);
    }
    reader.reset();

    // Float files can hold NaN, infinities or huge values; none of them may reach the mix.
    for (int c = 0; c < channels; ++c)
    {
        auto* samples = source.getWritePointer (c);
        for (int i = 0; i < frames; ++i)
            samples[i] = sablor::storedSampleValue (samples[i]);
    }

    // The rate preparation stored: a host or test may prepare without the framework's rate.
    const double engineRate = preparation.prepared ? preparation.sampleRate : 0.0;
    if (! (engineRate > 0.0))
    {
        return postLoadError ("Load Failed", "Audio engine not ready. Please try again.");
    }

    if (std::abs (fileRate - engineRate) > 0.1)
    {
        const auto resampledFrames = importedFrameCount (frames, fileRate, engineRate);
        juce::AudioBuffer<float> resampled (channels, resampledFrames);
        for (int c = 0; c < channels; ++c)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.process (fileRate / engineRate, source.getReadPointer (c), resampled.getWritePointer (c),
                                  resampledFrames);
        }
        source = std::move (resampled);
    }
    else
    {
        source.setSize (channels, frames, true, false, true);
    }

    if (importsCancelled.load())
        return cancelled;

    const int blockSize = preparation.blockSize;
    if (blockSize <= 0)
    {
        return postLoadError ("Load Failed", "Audio engine not ready. Please try again.");
    }

    // From here until the import ends the audio thread leaves this layer's capture alone.
    CaptureBlock captureBlock (layers, layer);

    // One message-thread step empties the layer and arms it, so an import that cannot get
    // there in time has changed nothing.
    if (! runOnMessageThreadAndWait ([this, layer]
                                     {
                                         layers.setLayerRecording (layer, false);
                                         layers.clearLayerContent (layer);
                                         layers.applyLayerContentMode (layer);
                                         layers.setLayerRecording (layer, true);
                                         if (auto* coarse = processor.getParameters().getParameter ("coarse_tune_" + juce::String (layer + 1)))
                                             coarse->setValueNotifyingHost (0.5f);
                                     }))
    {
        if (! importsCancelled.load() && alive->isAlive())
            return postLoadError ("Load Failed", "The program did not respond in time; the layer is unchanged. File: " + name);
        return cancelled;
    }

    auto& engineLayer = *processor.getLayer (layer);
    const bool impact = rawParameters.contentMode[layer] != nullptr && rawParameters.contentMode[layer]->load() >= 0.5f;
    engineLayer.setLayerMode (impact ? 1 : 0);
    if (auto* start = rawParameters.impactStartPosition[layer])
        engineLayer.setStartPosition (start->load());
    if (auto* length = processor.getParameters().getRawParameterValue ("length_" + n))
        engineLayer.setLengthMultiplier (length->load());

    const int total = source.getNumSamples();
    const int mixed = channels;
    juce::AudioBuffer<float> block (1, blockSize), discarded (1, blockSize);

    for (int offset = 0; offset < total; offset += blockSize)
    {
        if (importsCancelled.load())
            return cancelled;

        const int m = std::min (blockSize, total - offset);
        auto* in = block.getWritePointer (0);
        auto* out = discarded.getWritePointer (0);
        juce::FloatVectorOperations::clear (in, blockSize);

        for (int c = 0; c < mixed; ++c)
            juce::FloatVectorOperations::add (in, source.getReadPointer (c, offset), m);
        if (mixed > 1)
            juce::FloatVectorOperations::multiply (in, 1.0f / (float) mixed, m);

        const std::lock_guard<std::mutex> writing (importMutex);
        if (engineLayer.getLayerMode() == 1)
            engineLayer.recordImpactBlock (in, out, m);
        else
            engineLayer.recordBlurBlock (&in, &out, 1, m);
    }

    const auto complete = [this, layer]
    {
        layers.makeLayerAudible (layer);
        processor.getLayer (layer)->setHasContent (0, true);
        layers.syncLayerParametersFromEngine (layer);
        layers.setLayerHasContent (layer, true);
        layers.setLayerRecording (layer, false);
        layers.setCaptureBlocked (layer, false);
        processor.replayHeldNotes (layer);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        complete();
        return juce::Result::ok();
    }

    // The completion lifts the capture block itself, after record mode is off, so the audio
    // thread never records its input over the imported material.
    captureBlock.handedOver = true;
    juce::MessageManager::callAsync ([complete, lifetime = alive] { lifetime->runWhileAlive (complete); });
    return juce::Result::ok();
}
