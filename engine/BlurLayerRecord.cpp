// The layer record: the byte form of one layer, embedded unchanged in layer files, the host
// state and layer copies. It has no version of its own; the containers carry versions, and
// the reader's final seek to the stated end lets a longer record pass. The stored sample rate
// says what rate the loops were recorded at; the reader converts them (see readFrom).
//
//   int32   block size (bytes after this field; 56 without content)
//   float   input gain, level, 1.0 (reserved), 0.0 (reserved), transport mode
//   double  sample rate
//   int32   layer mode; float length multiplier; int32 node-length row
//   float   start position; int32 capture position; int32 content flag; int32 node count
//   node records (only with content), each:
//     int32 node size (8 + 4 x length), int32 position, int32 length, float x length

#include "engine/BlurLayer.h"
#include "engine/BlurLayerRecordSize.h"

#include "engine/LoopResampling.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace sablor
{

namespace
{
// The fixed fields of the layout above: the block's, then each node record's.
constexpr int64_t blockFields = 4 + 5 * 4 + 8 + 7 * 4;
constexpr int64_t nodeFields = 4 + 4 + 4;

/** Seeks back to a placeholder and writes the byte count from its end up to here. */
void patchSize (IByteStreamWriter& writer, int64_t sizeField, int64_t afterSizeField)
{
    const auto end = writer.getPosition();
    writer.setPosition (sizeField);
    writer.writeInt ((int32_t) (end - afterSizeField));
    writer.setPosition (end);
}
} // namespace

bool BlurLayer::copyFrom (const BlurLayer& other) noexcept
{
    if (&other == this || nodeStorage == nullptr || nodeStorageSize != other.nodeStorageSize
        || nodeBaseCapacity != other.nodeBaseCapacity)
        return false;

    inputGain = other.inputGain.load();
    level = other.level.load();
    transportMode = other.transportMode.load();
    trimGain = other.trimGain.load();
    layerMode = other.layerMode.load();
    startPosition = other.startPosition.load();
    nodeLengthRow = other.nodeLengthRow;
    lengthMultiplier = other.lengthMultiplier.load();
    sampleRate = other.sampleRate;
    nodeBaseLength = other.nodeBaseLength;

    for (size_t k = 0; k < nodes.size(); ++k)
        nodes[k].assign (other.nodes[k].data, other.nodes[k].length, other.nodes[k].position);

    capturePosition = other.capturePosition;
    hasContentFlag = other.hasContentFlag.load();
    return true;
}

int64_t layerRecordSize (const BlurLayer& layer) noexcept
{
    if (! layer.hasContent (0))
        return blockFields;

    return blockFields + nodeFields * numBlurNodes + 4 * (int64_t) layer.getTotalLength();
}

int64_t maximumUsefulLayerRecordSize() noexcept
{
    int64_t total = blockFields;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        int64_t largest = 1;

        for (int row = 0; row < numBlurNodeLengthRows; ++row)
            largest = std::max (largest, (int64_t) blurNodeBaseLength (blurNodeLengthTable[row][k], BlurLayer::maximumAdoptedSampleRate));

        total += nodeFields + 4 * (int64_t) BlurLayer::maximumLengthMultiplier * largest;
    }

    return total;
}

void BlurLayer::writeTo (IByteStreamWriter& writer) const
{
    const auto blockStart = writer.getPosition();
    writer.writeInt (0);
    const auto blockDataStart = writer.getPosition();

    writer.writeFloat (inputGain);
    writer.writeFloat (level);
    writer.writeFloat (1.0f);
    writer.writeFloat (0.0f);
    writer.writeFloat (transportMode);
    writer.writeDouble (sampleRate);
    writer.writeInt (layerMode);
    writer.writeFloat (lengthMultiplier);
    writer.writeInt (nodeLengthRow);
    writer.writeFloat (startPosition);
    writer.writeInt (capturePosition);
    writer.writeInt (hasContentFlag ? 1 : 0);
    writer.writeInt (hasContentFlag ? numBlurNodes : 0);

    if (hasContentFlag)
    {
        for (const auto& node : nodes)
        {
            const auto nodeStart = writer.getPosition();
            writer.writeInt (0);
            const auto nodeDataStart = writer.getPosition();

            writer.writeInt (node.position);
            writer.writeInt (node.length);

            for (int i = 0; i < node.length; ++i)
                writer.writeFloat (node.data[i]);

            patchSize (writer, nodeStart, nodeDataStart);
        }
    }

    patchSize (writer, blockStart, blockDataStart);
}

bool BlurLayer::readNodeRecord (IByteStreamReader& reader, BlurNode& node, double ratio, bool& cut)
{
    const auto nodeSize = reader.readInt();
    const auto nodeEnd = reader.getPosition() + nodeSize;
    const auto storedPosition = reader.readInt();
    const auto storedLength = reader.readInt();

    if (storedLength <= 0)
    {
        reader.setPosition (nodeEnd);
        return false;
    }

    const auto position = std::clamp (storedPosition, 0, storedLength - 1);

    if (ratio == 1.0)
    {
        // Only what fits in the loop is read, straight into it: a stored length comes from a
        // file or a host and must not size anything. The excess is skipped by the seek below.
        node.setLength (storedLength);

        for (int i = 0; i < node.length; ++i)
            node.data[i] = storedSampleValue (reader.readFloat());

        node.position = position < node.length ? position : 0;
    }
    else
    {
        // Resampled while it is read, so nothing is sized by the stored length and only the
        // stored samples the loop needs are read. Samples past the node's own bytes count as 0.
        const auto fullLength = std::max (1.0, std::round ((double) storedLength * ratio));
        cut = cut || fullLength > (double) node.capacity;

        // A loop is stretched onto its rounded length exactly, so its seam stays one step wide.
        const bool circular = layerMode != 1;
        const auto scale = circular ? fullLength / (double) storedLength : ratio;
        node.setLength ((int) std::min (fullLength, (double) node.capacity));

        const auto samplesStart = reader.getPosition();
        const auto samplesInNode = std::max ((int64_t) 0, (nodeEnd - samplesStart) / 4);
        int64_t next = 0;

        const auto storedSample = [&] (int64_t i) -> double
        {
            if (i >= samplesInNode)
                return 0.0;

            if (i != next)
                reader.setPosition (samplesStart + 4 * i);

            next = i + 1;
            return (double) storedSampleValue (reader.readFloat());
        };

        if (node.data != nullptr)
            resampleLoop (storedSample, storedLength, scale, circular, node.data, node.length);

        const auto mapped = std::round ((double) position * scale);
        node.position = mapped < (double) node.length ? (int32_t) mapped : 0;
    }

    node.refreshGuards();
    reader.setPosition (nodeEnd);
    return true;
}

void BlurLayer::readFrom (IByteStreamReader& reader)
{
    const auto blockSize = reader.readInt();
    const auto blockDataStart = reader.getPosition();

    reader.readFloat(); // the input gain follows from the transport mode, set below
    const auto storedLevel = reader.readFloat();
    reader.readFloat();
    reader.readFloat();
    const auto storedTransportMode = reader.readFloat();
    const auto storedRate = reader.readDouble();
    const auto storedLayerMode = reader.readInt();
    const auto storedMultiplier = reader.readFloat();
    const auto storedRow = reader.readInt();
    const auto storedStart = reader.readFloat();
    const auto storedCapturePosition = reader.readInt();
    const bool contentFollows = reader.readInt() != 0;
    const auto nodeCount = std::clamp (reader.readInt(), 0, numBlurNodes);

    // A damaged number must not become a gain, a length or a resampling ratio: non-finite
    // values keep what the layer had.
    const bool rateUsable = storedRate > 0.0 && std::isfinite (storedRate);
    const bool otherRate = rateUsable && std::abs (storedRate - sampleRate) >= 1.0;

    // Before anything changes, so a failed allocation leaves the layer as it was. Without a
    // rate of its own the layer takes the stored one: converting to a placeholder rate now
    // and to the host's later would resample the material twice.
    Allocation adopted;
    const bool adopt = otherRate && ! rateGiven && storedRate >= minimumAdoptedSampleRate
                       && storedRate <= maximumAdoptedSampleRate;

    if (adopt)
        adopted = makeAllocation (storedRate);

    transportMode = storedTransportMode;
    layerMode = std::clamp (storedLayerMode, 0, 1);
    nodeLengthRow = std::clamp (storedRow, 0, numBlurNodeLengthRows - 1);

    if (std::isfinite (storedLevel))
        level = storedLevel;

    if (std::isfinite (storedMultiplier))
        lengthMultiplier = std::clamp (storedMultiplier, 0.25f, (float) maximumLengthMultiplier);

    if (std::isfinite (storedStart))
        startPosition = std::clamp (storedStart, 0.0f, 1.0f);

    if (adopt)
    {
        sampleRate = storedRate;
        installAllocation (std::move (adopted));
    }

    // A rate so far from the layer's that the ratio overflows is as damaged as a NaN.
    auto ratio = otherRate && ! adopt ? sampleRate / storedRate : 1.0;

    if (! (ratio > 0.0 && std::isfinite (ratio)))
        ratio = 1.0;

    recomputeNodeLengths();

    for (auto& node : nodes)
        node.clear();

    hasContentFlag = false;
    bool cut = false;

    if (contentFollows)
    {
        for (int i = 0; i < nodeCount; ++i)
            readNodeRecord (reader, nodes[(size_t) i], ratio, cut);

        hasContentFlag = nodeCount > 0;
    }

    if (cut)
        juce::Logger::writeToLog ("Layer record: loops stored at " + juce::String (storedRate, 0)
                                  + " Hz are longer than the layer holds at " + juce::String (sampleRate, 0)
                                  + " Hz; they were cut at its capacity");

    // Reduced once, against the lengths actually loaded.
    const auto total = getTotalLength();
    capturePosition = total <= 0 ? 0 : ((storedCapturePosition % total) + total) % total;

    reader.setPosition (blockDataStart + blockSize);
    updateInputGain();
}

} // namespace sablor
