// Layer files (".cvl") and layer copy: the engine's layer record through memory streams.

#include "processor/LayerFiles.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/LayerBank.h"
#include "processor/RawParameterCache.h"

#include "processor/AtomicParameterReads.h"
#include "processor/SuspendProcessingScope.h"

#include "common/JuceStreamReaderAdapter.h"
#include "engine/BlurLayerRecordSize.h"
#include "common/JuceStreamWriterAdapter.h"
#include "processor/LayerParameters.h"

namespace
{
// Saved with its terminating NUL, which is how loadLayerFile finds where the version number
// begins.
const char* const layerFileIdentifier = "d16bdf8d-9e12-4b6a-b65a-2ee9d72f0fb9";
// Written to each saved file and also the highest version accepted on loading; 1 to 4 are read.
constexpr int layerFileVersion = 4;

/** Files are read whole, so a size that no layer could use is refused before reading: the
    header, the largest useful record and room for the unused block version 2 put after it. */
juce::int64 maximumLayerFileSize() noexcept
{
    // The identifier's 36 characters, its NUL and the four-byte version: 41 bytes ahead of the
    // record.
    const auto header = (juce::int64) std::strlen (layerFileIdentifier) + 1 + 4;
    constexpr juce::int64 versionTwoTrailer = 64 * 1024;
    return header + sablor::maximumUsefulLayerRecordSize() + versionTwoTrailer;
}

using atomicparameterreads::isLayer;
using atomicparameterreads::isOnInOrder;

// Serialises the layer into a block of its own, which stays valid however the layer changes
// afterwards. Files, copies and the rollback in readRecord share this record format.
juce::MemoryBlock writeRecord (const sablor::BlurLayer& layer)
{
    juce::MemoryOutputStream out (256);
    corvane::JuceStreamWriterAdapter writer (out);
    layer.writeTo (writer);
    return out.getMemoryBlock();
}

/** Reads a record into the layer; on a failure the layer gets its previous record back. */
bool readRecord (sablor::BlurLayer& layer, juce::MemoryInputStream& in)
{
    // Taken before the first read, because readFrom may have changed part of the layer by the time
    // it throws.
    const auto previous = writeRecord (layer);

    try
    {
        corvane::JuceStreamReaderAdapter reader (in);
        layer.readFrom (reader);
        return true;
    }
    catch (const std::exception&)
    {
        // The stream reads the block in place without copying it, so the block has to outlive the
        // stream.
        juce::MemoryInputStream back (previous, false);
        corvane::JuceStreamReaderAdapter reader (back);
        // If even the previous record cannot be read back, the layer is emptied rather than left
        // half filled.
        try { layer.readFrom (reader); } catch (const std::exception&) { layer.clear(); }
        return false;
    }
}
} // namespace

//==============================================================================
FileOperationResult LayerFiles::saveLayerFile (int layer, const juce::File& target, bool overwrite)
{
    if (! isLayer (layer))
        return FileOperationResult::failure ("INVALID_LAYER", "Layer index " + juce::String (layer) + " is out of range (0-7)");

    // The index check above must come first, since the index goes straight into this array.
    if (! isOnInOrder (rawParameters.layerHasContent[layer]))
        return FileOperationResult::failure ("EMPTY_LAYER", "Layer " + juce::String (layer + 1) + " has no content");

    if (target.existsAsFile() && ! overwrite)
        return FileOperationResult::failure ("FILE_EXISTS", "File already exists: " + target.getFullPathName());

    // The whole file is built in memory first, so processing is suspended only while the layer is
    // serialised and not during the disk access that follows.
    juce::MemoryOutputStream bytes (256);
    bytes.write (layerFileIdentifier, std::strlen (layerFileIdentifier) + 1);
    bytes.writeInt (layerFileVersion);
    {
        const SuspendProcessingScope suspension (processor);
        corvane::JuceStreamWriterAdapter writer (bytes);
        processor.getLayer (layer)->writeTo (writer);
    }

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return FileOperationResult::failure ("WRITE_FAILED", "Parent directory does not exist: " + folder.getFullPathName());

    // A fresh, randomly named file beside the target: never one a user or a planted link
    // already owns.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::putNumbersInBrackets);
    const auto& temp = temporary.getFile();

    bool written = false;
    {
        // The inner scope closes the stream before the file is moved; some platforms refuse to
        // rename a file that is still open.
        juce::FileOutputStream out (temp);
        written = out.openedOk() && out.write (bytes.getData(), bytes.getDataSize());
        // Flushed before the status is read, so an error that shows only when buffered bytes reach
        // the disk also counts as a failed write.
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (! written)
    {
        temp.deleteFile();
        return FileOperationResult::failure ("WRITE_FAILED", "Failed to write temporary file");
    }

    // The target is not touched until the new file is complete, so a failed write leaves an
    // existing file as it was.
    if (! temp.moveFileTo (target))
    {
        temp.deleteFile();
        return FileOperationResult::failure ("WRITE_FAILED", "Failed to rename temporary file to final path");
    }

    return FileOperationResult::success();
}

// Checks everything that can be checked without the layer first, then suspends processing,
// replaces the layer's content and brings parameters and flags into line. A refusal before the
// record is read leaves the layer untouched.
FileOperationResult LayerFiles::loadLayerFile (int layer, const juce::File& source)
{
    if (! isLayer (layer))
        return FileOperationResult::failure ("INVALID_LAYER", "Layer index " + juce::String (layer) + " is out of range (0-7)");

    if (source.getFullPathName().isEmpty() || ! source.existsAsFile())
        return FileOperationResult::failure ("FILE_NOT_FOUND", "File not found: " + source.getFullPathName());

    // Checked before loading, because the file is read into memory in one piece.
    if (source.getSize() > maximumLayerFileSize())
        return FileOperationResult::failure ("FILE_TOO_LARGE", "File is too large for a layer file ("
                                                                   + juce::String (source.getSize()) + " bytes, at most "
                                                                   + juce::String (maximumLayerFileSize()) + ")");

    juce::MemoryBlock data;
    if (! source.loadFileAsData (data) || data.getSize() < 4)
        return FileOperationResult::failure ("INVALID_FORMAT", "File is too small or unreadable");

    juce::MemoryInputStream in (data, false);

    // The identifier runs to the first NUL, or to the end of a file that has none.
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    size_t idLength = 0;
    // The bound on size is tested before the byte, so data without a NUL is never read past its
    // end.
    while (idLength < size && bytes[idLength] != 0)
        ++idLength;

    if (juce::String::fromUTF8 (bytes, (int) idLength) != layerFileIdentifier)
        return FileOperationResult::failure ("INVALID_FORMAT", "File is not a valid .corvanelayer file (GUID mismatch)");

    // Steps over the NUL: a 36-character identifier puts the version at offset 37 and the record
    // at 41. The clamp covers a file that ends right after the identifier.
    in.setPosition ((juce::int64) std::min (idLength + 1, size));
    // With fewer than four bytes left the version becomes 0, which the range check below refuses.
    const int version = in.getNumBytesRemaining() >= 4 ? in.readInt() : 0;

    if (version < 1 || version > layerFileVersion)
        return FileOperationResult::failure ("UNSUPPORTED_VERSION", "File version " + juce::String (version)
                                                                        + " is not supported (expected 1-"
                                                                        + juce::String (layerFileVersion) + ")");

    {
        // Held from the read until the content flag is set, so block processing does not meet a
        // layer whose material and parameters disagree. It ends with this scope, before the held
        // notes are replayed.
        const SuspendProcessingScope suspension (processor);
        auto& engineLayer = *processor.getLayer (layer);

        // On failure readRecord has already put the earlier content back, so returning here skips
        // the parameter sync and leaves the content flag alone.
        if (! readRecord (engineLayer, in))
            return FileOperationResult::failure ("INVALID_FORMAT", "File is too small or unreadable");

        // The engine's current rate is applied after the record is read, and only once preparation
        // has supplied one.
        if (preparation.prepared && preparation.sampleRate > 0.0)
            engineLayer.setSampleRate (preparation.sampleRate);

        layers.syncLayerParametersFromEngine (layer);
        layers.dropPendingLayerSteps (layer);
        layers.setLayerHasContent (layer, true);
    }

    processor.replayHeldNotes (layer);

    // Version 2 carried an extra block after the record; nothing in it is used.
    if (version == 2 && in.getNumBytesRemaining() > 3)
    {
        const auto n = in.readInt();
        // A negative or oversized length is ignored. The layer is already loaded by then, so the
        // result is still success.
        if (n > 0 && n <= in.getNumBytesRemaining())
            in.skipNextBytes (n);
    }

    return FileOperationResult::success();
}

//==============================================================================
void LayerFiles::copyLayer (int from, int to)
{
    // Copying a layer onto itself or from an empty one does nothing, so the target's material is
    // never replaced by an empty record.
    if (! isLayer (from) || ! isLayer (to) || from == to || ! isOnInOrder (rawParameters.layerHasContent[from]))
        return;

    const SuspendProcessingScope suspension (processor);

    // The copy goes through the same record as a file does, so the two layers share no data
    // afterwards.
    const auto record = writeRecord (*processor.getLayer (from));
    juce::MemoryInputStream in (record, false);
    auto& target = *processor.getLayer (to);
    readRecord (target, in);

    layers.syncLayerParametersFromEngine (to);
    // Comes after the sync from the engine, so where both set the same parameter the source
    // layer's value stands.
    copyLayerParameters (processor.getParameters(), from, to);

    // The mode, length and start position are handed to the engine layer directly from the
    // parameter values, after the copy above has set them.
    target.setLayerMode (isOnInOrder (rawParameters.contentMode[to]) ? 1 : 0);
    // Parameter names count layers from 1, so layer 0 reads length_1. An absent parameter leaves
    // the engine's value alone.
    if (auto* length = processor.getParameters().getRawParameterValue ("length_" + juce::String (to + 1)))
        target.setLengthMultiplier (length->load());
    if (auto* start = rawParameters.impactStartPosition[to])
        target.setStartPosition (start->load());

    layers.dropPendingLayerSteps (to);

    layers.setLayerHasContent (to, true);
}
