/*
 * Pins down the byte layout of a saved blur layer and how the reader copes with records that are
 * damaged, cut short or stored at another sample rate. A record is a 60 byte little-endian header,
 * starting with the size of what follows it, and then, if there is content, eight nodes of size,
 * position, length and samples. recordOf and load go through the layer's own writer and reader,
 * while RecordBuilder assembles the bytes by hand so that a field can lie. For a complete record
 * the reader is expected to stop exactly at its end, whatever the fields claim.
 */
#include "BlurLayerTesting.h"
#include "engine/BlurLayerRecordSize.h"

#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

using namespace blurtest;

namespace
{
juce::MemoryBlock recordOf (const BlurLayer& layer)
{
    juce::MemoryOutputStream stream;
    corvane::JuceStreamWriterAdapter writer (stream);
    layer.writeTo (writer);
    return stream.getMemoryBlock();
}

// Decodes little-endian bytes on a host of either byte order, so the offsets and values in the
// tests describe the stored format itself.
int32_t intAt (const juce::MemoryBlock& bytes, size_t offset)
{
    return (int32_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
}

float floatAt (const juce::MemoryBlock& bytes, size_t offset)
{
    const auto bits = (uint32_t) intAt (bytes, offset);
    float value;
    // Copies the bit pattern unchanged, which lets the tests compare stored floats with EXPECT_EQ
    // instead of a tolerance.
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

double doubleAt (const juce::MemoryBlock& bytes, size_t offset)
{
    const auto bits = juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + offset);
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** Reads one record; returns where the reader was left. */
int64_t load (BlurLayer& layer, const juce::MemoryBlock& bytes)
{
    // With false the stream reads from the caller's block without copying it, so the block has to
    // outlive the stream. Here both uses end inside this function.
    juce::MemoryInputStream stream (bytes, false);
    corvane::JuceStreamReaderAdapter reader (stream);
    layer.readFrom (reader);
    return reader.getPosition();
}

/** Builds records field by field, for values no layer would write. */
struct RecordBuilder
{
    float level = 0.75f, transport = 1.0f, multiplier = 1.0f, start = 0.0f;
    double rate = 44100.0;
    // The content flag and node count are independent of the nodes vector, so a record can claim
    // more or fewer nodes than it holds.
    int32_t mode = 0, row = 0, capture = 0, contentFlag = 1, nodeCount = 8;

    struct Node
    {
        int32_t position, length;
        std::vector<float> samples;
        // Added to the node's size field and written as filler after its samples.
        int32_t extraBytes = 0;
    };

    std::vector<Node> nodes;
    // Filler after the last node. The block size covers it, so a reader has to skip it to reach
    // the end of the record.
    int32_t extraBlockBytes = 0;

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream s;
        // Holds the place of the block size, which is known only after the rest has been written.
        s.writeInt (0);
        // The input gain. A layer writes 0 or 0.032 here depending on its transport, so 0.5 would
        // show up if the reader took the stored value over.
        s.writeFloat (0.5f);
        s.writeFloat (level);
        s.writeFloat (1.0f);
        s.writeFloat (0.0f);
        s.writeFloat (transport);
        s.writeDouble (rate);
        s.writeInt (mode);
        s.writeFloat (multiplier);
        s.writeInt (row);
        s.writeFloat (start);
        s.writeInt (capture);
        s.writeInt (contentFlag);
        s.writeInt (nodeCount);

        for (const auto& node : nodes)
        {
            // The size counts the samples really written, not node.length. A node with 16 samples
            // that claims the largest int32 length still says 8 + 4 * 16 = 72, and a reader can
            // find the next node from that.
            s.writeInt ((int32_t) (8 + 4 * node.samples.size()) + node.extraBytes);
            s.writeInt (node.position);
            s.writeInt (node.length);

            for (auto v : node.samples)
                s.writeFloat (v);

            for (int i = 0; i < node.extraBytes; ++i)
                s.writeByte (0x7F);
        }

        for (int i = 0; i < extraBlockBytes; ++i)
            s.writeByte (0x7F);

        // The size field does not count its own four bytes. Writing at position 0 replaces the
        // placeholder and leaves the bytes behind it in place.
        const auto size = (int32_t) s.getDataSize() - 4;
        s.setPosition (0);
        s.writeInt (size);
        return s.getMemoryBlock();
    }

    /** Eight nodes of the given lengths, sample i of node k = k + i / 10000. */
    void addNodes (const std::vector<int>& lengths, int position = 0)
    {
        // Up to 10000 samples per node, the whole part of a value names the node and the fraction
        // its index: node 1, sample 1216 is 1.1216. A negative length is stored as given, with no
        // samples.
        for (size_t k = 0; k < lengths.size(); ++k)
        {
            Node node { position, lengths[k], {} };

            for (int i = 0; i < std::max (0, lengths[k]); ++i)
                node.samples.push_back ((float) k + (float) i / 10000.0f);

            nodes.push_back (node);
        }
    }
};

// The row 0 lengths at 44100 Hz. They add up to 11468, the length on which the capture position
// wraps in the tests below.
const std::vector<int> row0 = { 1117, 1217, 1297, 1409, 1483, 1567, 1637, 1741 };
} // namespace

TEST (BlurLayerRecord, EmptyLayerWritesTheSixtyByteHeader)
{
    BlurLayer layer;
    // The settings differ from one another and mostly from a new layer's values, so that swapped
    // or forgotten fields show.
    layer.setLevel (0.7f);
    layer.setTransportMode (1.0f);
    layer.setLayerMode (1);
    layer.setLengthMultiplier (2.0f);
    layer.setNodeLengthRow (3);
    layer.setStartPosition (0.25f);
    layer.setSampleRate (48000.0);

    const auto bytes = recordOf (layer);
    // Thirteen four-byte fields and one double make 13 * 4 + 8 = 60 bytes. The size at offset 0 is
    // therefore 56.
    ASSERT_EQ (bytes.getSize(), 60u);

    EXPECT_EQ (intAt (bytes, 0), 56);
    EXPECT_EQ (floatAt (bytes, 4), 0.0f); // input gain while playing
    EXPECT_EQ (floatAt (bytes, 8), 0.7f);
    EXPECT_EQ (floatAt (bytes, 12), 1.0f);
    EXPECT_EQ (floatAt (bytes, 16), 0.0f);
    EXPECT_EQ (floatAt (bytes, 20), 1.0f);
    EXPECT_EQ (doubleAt (bytes, 24), 48000.0);
    EXPECT_EQ (intAt (bytes, 32), 1);
    EXPECT_EQ (floatAt (bytes, 36), 2.0f);
    EXPECT_EQ (intAt (bytes, 40), 3);
    EXPECT_EQ (floatAt (bytes, 44), 0.25f);
    EXPECT_EQ (intAt (bytes, 48), 0);
    // Without content both the flag and the node count are 0, and no node records follow.
    EXPECT_EQ (intAt (bytes, 52), 0);
    EXPECT_EQ (intAt (bytes, 56), 0);

    layer.setTransportMode (0.0f);
    // With the transport at 0 the gain field is 0.032, so the written gain depends on the
    // transport mode.
    EXPECT_EQ (floatAt (recordOf (layer), 4), 0.032f);
}

TEST (BlurLayerRecord, LayerWithContentWritesEveryLoop)
{
    BlurLayer layer;
    fillLoops (layer, [] (int k, int i, int) { return (float) k + (float) i / 10000.0f; });
    const auto bytes = recordOf (layer);

    size_t expectedSize = 60;

    // Each node adds 12 bytes for size, position and length, plus 4 per sample. For row 0 that is
    // 60 + 8 * 12 + 4 * 11468 = 46028 bytes in all.
    for (auto length : row0)
        expectedSize += 12 + 4 * (size_t) length;

    ASSERT_EQ (bytes.getSize(), expectedSize);
    EXPECT_EQ (intAt (bytes, 0), (int32_t) expectedSize - 4);
    EXPECT_EQ (intAt (bytes, 52), 1);
    EXPECT_EQ (intAt (bytes, 56), 8);

    size_t offset = 60;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        SCOPED_TRACE (testing::Message() << "node " << k);
        const auto* node = layer.getNode (0, k);
        // A node's size leaves out its own four bytes but includes position and length: node 0
        // stores 8 + 4 * 1117 = 4476.
        EXPECT_EQ (intAt (bytes, offset), 8 + 4 * node->length);
        EXPECT_EQ (intAt (bytes, offset + 4), node->position);
        EXPECT_EQ (intAt (bytes, offset + 8), node->length);
        EXPECT_EQ (floatAt (bytes, offset + 12), (float) k);
        EXPECT_EQ (floatAt (bytes, offset + 12 + 4 * (size_t) (node->length - 1)), node->data[node->length - 1]);
        offset += 12 + 4 * (size_t) node->length;
    }
}

TEST (BlurLayerRecord, RoundTripRestoresSettingsAndContent)
{
    BlurLayer original;
    // Row and multiplier come before the capture because they are refused once the layer holds
    // content.
    original.setNodeLengthRow (6);
    original.setLengthMultiplier (0.5f);
    original.setMaximumBlockSize (512);
    const auto total = original.getTotalLength();
    // 123 samples more than the loops hold together, so the capture wraps past the end and its
    // position is neither 0 nor the total.
    std::vector<float> ramp ((size_t) total + 123);
    std::iota (ramp.begin(), ramp.end(), 0.5f);
    captureImpact (original, ramp); // leaves the capture position at 123
    // Nodes are written only for a layer marked as holding content, and the round trip needs them.
    original.setHasContent (0, true);
    original.setLevel (0.3f);
    original.setTransportMode (1.0f);
    original.setLayerMode (1);
    original.setStartPosition (0.6f);

    const auto bytes = recordOf (original);
    BlurLayer copy;
    EXPECT_EQ (load (copy, bytes), (int64_t) bytes.getSize());

    EXPECT_EQ (copy.getLevel(), 0.3f);
    EXPECT_EQ (copy.getTransportMode(), 1.0f);
    EXPECT_EQ (copy.getLayerMode(), 1);
    EXPECT_EQ (copy.getLengthMultiplier(), 0.5f);
    // The start sample depends on both the start position and the total length, so this also shows
    // that the loops came back with their row 6 lengths at half size.
    EXPECT_EQ (copy.getImpactStartSample(), original.getImpactStartSample());
    EXPECT_TRUE (copy.hasContent (0));

    for (int k = 0; k < numBlurNodes; ++k)
    {
        EXPECT_EQ (copy.getNode (0, k)->position, original.getNode (0, k)->position);
        EXPECT_EQ (loopSamples (copy, k), loopSamples (original, k)) << "node " << k;
    }

    // Byte for byte the same record, capture position and row included.
    EXPECT_EQ (recordOf (copy), bytes);
    // These two pin the stored values themselves. Equal records alone would not show that 123 and
    // 6 were written.
    EXPECT_EQ (intAt (bytes, 48), 123);
    EXPECT_EQ (intAt (bytes, 40), 6);
}

TEST (BlurLayerRecord, ReaderClampsEveryField)
{
    // One damaged field per case: edit changes a valid record, check looks at the layer that
    // loaded it.
    struct Case
    {
        const char* name;
        std::function<void (RecordBuilder&)> edit;
        std::function<void (const BlurLayer&)> check;
    };

    // Integers out of range go to the nearest bound, while capture positions wrap on the total of
    // 11468: 5 * 11468 + 7 becomes 7 and -1 becomes 11467. The last position of node 2 is 1297 - 1
    // = 1296. The two row cases drop the nodes and the content flag, because stored nodes bring
    // their own lengths and would hide the row. Their node count still says 8, so the reader must
    // also stop at the end of the block.
    const Case cases[] = {
        { "mode 5 is Impact", [] (auto& r) { r.mode = 5; }, [] (auto& l) { EXPECT_EQ (l.getLayerMode(), 1); } },
        { "mode -2 is Blur", [] (auto& r) { r.mode = -2; }, [] (auto& l) { EXPECT_EQ (l.getLayerMode(), 0); } },
        { "row 12 is row 11", [] (auto& r) { r.row = 12; r.nodes.clear(); r.contentFlag = 0; },
          [] (auto& l) { EXPECT_EQ (l.getNode (0, 0)->length, sablor::blurNodeLengthTable[11][0]); } },
        { "row -1 is row 0", [] (auto& r) { r.row = -1; r.nodes.clear(); r.contentFlag = 0; },
          [] (auto& l) { EXPECT_EQ (l.getNode (0, 0)->length, 1117); } },
        { "multiplier 10 is 4", [] (auto& r) { r.multiplier = 10.0f; },
          [] (auto& l) { EXPECT_EQ (l.getLengthMultiplier(), 4.0f); } },
        { "start 3 is 1", [] (auto& r) { r.start = 3.0f; },
          [] (auto& l) { EXPECT_LT (l.getImpactStartSample(), l.getTotalLength()); } },
        { "node position -4 is 0", [] (auto& r) { r.nodes[2].position = -4; },
          [] (auto& l) { EXPECT_EQ (l.getNode (0, 2)->position, 0); } },
        { "node position 99999 is the last", [] (auto& r) { r.nodes[2].position = 99999; },
          [] (auto& l) { EXPECT_EQ (l.getNode (0, 2)->position, 1296); } },
        { "capture position wraps", [] (auto& r) { r.capture = 5 * 11468 + 7; },
          [] (auto& l) { EXPECT_EQ (l.getTotalLength(), 11468); EXPECT_EQ (intAt (recordOf (l), 48), 7); } },
        { "negative capture position wraps", [] (auto& r) { r.capture = -1; },
          [] (auto& l) { EXPECT_EQ (intAt (recordOf (l), 48), 11467); } },
        { "input gain follows the transport", [] (auto& r) { r.transport = 0.0f; },
          [] (auto& l) { EXPECT_EQ (l.getTransportMode(), 0.0f); EXPECT_EQ (floatAt (recordOf (l), 4), 0.032f); } },
        { "node count 20 reads eight", [] (auto& r) { r.nodeCount = 20; },
          [] (auto& l) { EXPECT_TRUE (l.hasContent (0)); EXPECT_EQ (l.getNode (0, 7)->length, 1741); } },
        { "node count -1 reads none", [] (auto& r) { r.nodeCount = -1; },
          [] (auto& l) { EXPECT_FALSE (l.hasContent (0)); EXPECT_EQ (l.getNode (0, 0)->data[5], 0.0f); } },
        { "empty node stays empty", [] (auto& r) { r.nodes[4] = { 3, 0, {} }; },
          [] (auto& l) { EXPECT_EQ (l.getNode (0, 4)->data[0], 0.0f); EXPECT_EQ (l.getNode (0, 5)->data[0], 5.0f); } },
        { "short node keeps its own length", [] (auto& r) { r.nodes[1] = { 0, 10, std::vector<float> (10, 2.0f) }; },
          [] (auto& l) { EXPECT_EQ (l.getNode (0, 1)->length, 10); EXPECT_EQ (l.getNode (0, 1)->data[10], 2.0f); } },
        { "non-finite numbers keep the layer's values",
          [] (auto& r) { r.level = NAN; r.multiplier = NAN; r.rate = -1.0; r.start = INFINITY; },
          [] (auto& l) { EXPECT_EQ (l.getLevel(), 1.0f); EXPECT_EQ (l.getLengthMultiplier(), 1.0f);
                         // A rate of -1 must not lead to a conversion, so the stored length of
                         // 1117 stays as it is.
                         EXPECT_EQ (l.getNode (0, 0)->length, 1117); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordBuilder record;
        // The nodes have to be there before the edit, since several edits reach into them by
        // index.
        record.addNodes (row0);
        c.edit (record);
        const auto bytes = record.build();

        BlurLayer layer;
        // Holds for each case, including the ones where the node count or a node's length
        // disagrees with the bytes that follow.
        EXPECT_EQ (load (layer, bytes), (int64_t) bytes.getSize());
        c.check (layer);
    }
}

TEST (BlurLayerRecord, ReaderSkipsWhatItDoesNotUse)
{
    // Content flag 0 with node records behind it: no samples, and the reader ends after them.
    RecordBuilder flagged;
    flagged.contentFlag = 0;
    flagged.addNodes (row0);
    const auto flaggedBytes = flagged.build();

    BlurLayer layer;
    // Fills the layer with ones, so that the zero expected below proves the load emptied the old
    // loops.
    fillLoops (layer, [] (int, int, int) { return 1.0f; });
    EXPECT_EQ (load (layer, flaggedBytes), (int64_t) flaggedBytes.getSize());
    EXPECT_FALSE (layer.hasContent (0));
    EXPECT_EQ (layer.getNode (0, 3)->data[7], 0.0f);

    // Extra bytes inside the node and block sizes are passed over, and nothing after the
    // record is touched.
    RecordBuilder longer;
    longer.addNodes (row0);
    // The twelve extra bytes sit between the samples of node 0 and the header of node 1. Node 1
    // reads correctly only if the reader moves on by the stored size and not by the length.
    longer.nodes[0].extraBytes = 12;
    longer.extraBlockBytes = 20;
    auto bytes = longer.build();
    // Taken before the tail is appended, as this is where the reader has to stop.
    const auto recordSize = (int64_t) bytes.getSize();
    bytes.append ("tail", 4);

    EXPECT_EQ (load (layer, bytes), recordSize);
    EXPECT_TRUE (layer.hasContent (0));
    EXPECT_EQ (layer.getNode (0, 1)->data[0], 1.0f);
    EXPECT_EQ (layer.getNode (0, 1)->data[1216], 1.0f + 1216.0f / 10000.0f);
}

TEST (BlurLayerRecord, TruncatedRecordLoadsWithoutContent)
{
    RecordBuilder record;
    record.addNodes (row0);
    const auto full = record.build();

    // The cuts fall before the size, inside it, inside the header, just before the content flag,
    // inside the samples of node 0 (which start at byte 72) and one byte before the end.
    for (size_t cut : { (size_t) 0, (size_t) 3, (size_t) 40, (size_t) 52, (size_t) 100, full.getSize() - 1 })
    {
        SCOPED_TRACE (cut);
        BlurLayer layer;
        fillLoops (layer, [] (int, int, int) { return 1.0f; });
        load (layer, juce::MemoryBlock (full.getData(), cut));
        // Once the whole 60 byte header is there the layer counts as holding content, even if
        // samples are missing. A shorter record leaves it without content, although it was filled
        // before the load.
        EXPECT_EQ (layer.hasContent (0), cut >= 60);
        // Eight is one sample for each of the eight nodes.
        EXPECT_GE (layer.getTotalLength(), 8);
    }
}

TEST (BlurLayerRecord, StoredLengthsBeyondTheCapacityAreCutAndSkipped)
{
    BlurLayer layer;
    // At 44100 Hz this is 4 * 1213 = 4852, so the stored loop below has 5852 samples.
    const auto capacity = layer.getNode (0, 0)->capacity;

    // At the layer's own rate: a loop longer than its capacity, and one whose length claims
    // far more than the record holds.
    RecordBuilder record;
    record.multiplier = 4.0f;
    record.addNodes ({ capacity + 1000, 1217, 1297, 1409, 1483, 1567, 1637, 1741 });
    // Position 5352 lies inside the stored loop but outside the 4852 samples that are kept. It is
    // expected to go back to 0, not to the last kept sample.
    record.nodes[0].position = capacity + 500;
    // Claims 2147483647 samples and brings 16. Neither memory nor the place of the next node may
    // be worked out from that length.
    record.nodes[3] = { 0, std::numeric_limits<int32_t>::max(), std::vector<float> (16, 3.0f) };
    const auto bytes = record.build();

    EXPECT_EQ (load (layer, bytes), (int64_t) bytes.getSize());

    const auto* first = layer.getNode (0, 0);
    EXPECT_EQ (first->length, capacity);
    EXPECT_EQ (first->position, 0);
    // The loop is cut at its end: the kept samples are the first 4852, unchanged.
    EXPECT_EQ (first->data[capacity - 1], (float) (capacity - 1) / 10000.0f);

    // The node after the long one is read from its own bytes.
    EXPECT_EQ (layer.getNode (0, 1)->data[0], 1.0f);
    EXPECT_EQ (layer.getNode (0, 1)->length, 1217);

    // The lying node is cut to its capacity, and the reader finds the next node where the
    // lying node's size says it starts.
    const auto* lying = layer.getNode (0, 3);
    // The length becomes the full capacity although just 16 samples were stored.
    EXPECT_EQ (lying->length, lying->capacity);
    EXPECT_EQ (lying->data[15], 3.0f);
    EXPECT_EQ (layer.getNode (0, 4)->data[0], 4.0f);
    EXPECT_EQ (layer.getNode (0, 4)->length, 1483);
}

//==============================================================================
namespace
{
constexpr double toneHz = 300.0;

/** Node k holds a 300 Hz sine starting at phase k, sampled at the given rate. */
juce::MemoryBlock toneRecordAt (double rate, float multiplier)
{
    BlurLayer source;
    // Rate and multiplier fix the loop lengths, so they are set before the loops are filled.
    source.setSampleRate (rate);
    source.setLengthMultiplier (multiplier);
    fillLoops (source, [rate] (int k, int i, int)
               { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / rate + k); });
    return recordOf (source);
}

// Finds a node by walking over the ones before it, using their length fields. This needs a record
// with content whose lengths match its samples, as written by a layer.
int32_t storedLength (const juce::MemoryBlock& record, int node)
{
    size_t offset = 60;

    for (int k = 0; k < node; ++k)
        offset += 12 + 4 * (size_t) intAt (record, offset + 8);

    return intAt (record, offset + 8);
}

/** Collects what is written to the JUCE log while it lives. */
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    // The JUCE logger is one global pointer. It has to be cleared before this object goes away, or
    // later messages would be sent to a dead object.
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

TEST (BlurLayerRecord, LoopsStoredAtAnotherRateKeepTheirWholeDurationAtTheLayersRate)
{
    struct Case
    {
        double stored, current;
        float multiplier;
    };

    // Covers halving, small changes both up and down, and a large uneven reduction. At 96000 Hz
    // and multiplier 4, node 0 has 2432 * 4 = 9728 samples, which become 4864 at 48000 Hz.
    for (const auto c : { Case { 96000.0, 48000.0, 4.0f }, Case { 96000.0, 48000.0, 1.0f },
                          Case { 44100.0, 48000.0, 4.0f }, Case { 48000.0, 44100.0, 4.0f },
                          Case { 192000.0, 44100.0, 4.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.stored << " Hz to " << c.current << " Hz, x" << c.multiplier);
        const auto record = toneRecordAt (c.stored, c.multiplier);

        BlurLayer layer;
        // The layer gets its rate before the load, so the loops are converted while they are read.
        layer.setSampleRate (c.current);
        LogCapture log;
        EXPECT_EQ (load (layer, record), (int64_t) record.getSize());

        EXPECT_TRUE (layer.hasContent (0));
        EXPECT_EQ (doubleAt (recordOf (layer), 24), c.current);
        EXPECT_EQ (layer.getLengthMultiplier(), c.multiplier);
        // A message is expected when loops are cut. None here shows that the converted loops fit
        // their capacities.
        EXPECT_TRUE (log.lines.isEmpty());

        const auto ratio = c.current / c.stored;
        const auto pi = juce::MathConstants<double>::pi;

        for (int k = 0; k < numBlurNodes; ++k)
        {
            SCOPED_TRACE (testing::Message() << "node " << k);
            const auto stored = storedLength (record, k);
            const auto loop = loopSamples (layer, k);

            // The same duration, to the nearest sample.
            ASSERT_EQ ((int) loop.size(), (int) std::round (stored * ratio));
            // The rounded length may be off by half a sample at the new rate. The tiny extra term
            // allows for floating point error.
            EXPECT_NEAR ((double) loop.size() / c.current, stored / c.stored, 0.5 / c.current + 1.0e-12);

            // The same tone from the same phase: sample j is the stored loop at j / ratio, with
            // the ratio stretched by at most half a sample per loop so the seam stays even.
            const auto scale = (double) loop.size() / stored;
            EXPECT_NEAR (scale, ratio, 0.5 / stored + 1.0e-12);

            for (size_t j = 0; j < loop.size(); ++j)
            {
                const auto storedIndex = (double) j / scale;
                // Past the last stored sample the loop runs on into sample 0, so the expected
                // value is a straight line between the two. From 44100 to 48000 Hz, 4468 samples
                // become 4863, and the last one lies at index 4467.08: about 0.08 of sample 0 and
                // 0.92 of the last sample.
                const auto expected = storedIndex <= stored - 1
                                          ? std::sin (2.0 * pi * toneHz * storedIndex / c.stored + k)
                                          : (storedIndex - (stored - 1)) * std::sin (k) // towards sample 0
                                                + (stored - storedIndex) * std::sin (2.0 * pi * toneHz * (stored - 1) / c.stored + k);
                ASSERT_NEAR (loop[j], expected, 1.0e-3) << "sample " << j;
            }

            // The seam closes onto the loop's start, and the guards follow the new loop.
            const auto* node = layer.getNode (0, k);
            EXPECT_EQ (node->data[-1], loop.back());
            EXPECT_EQ (node->data[node->length], loop.front());
        }
    }
}

TEST (BlurLayerRecord, PositionsMoveWithTheResampledLoop)
{
    RecordBuilder record;
    record.rate = 96000.0;
    // Position 1000 is valid in each loop, as the shortest one has 1117 samples.
    record.addNodes (row0, 1000);
    record.nodes[5] = { 999, 1000, std::vector<float> (1000, 5.0f) }; // 499.5 rounds onto the end
    const auto bytes = record.build();

    BlurLayer layer;
    layer.setSampleRate (48000.0);
    load (layer, bytes);

    EXPECT_EQ (layer.getNode (0, 0)->length, 559); // 1117 / 2, rounded
    // 1000 * 559 / 1117 is about 500.4, which rounds to 500.
    EXPECT_EQ (layer.getNode (0, 0)->position, 500);
    EXPECT_EQ (layer.getNode (0, 5)->length, 500);
    // 499.5 rounds to 500, which is the length of the new loop and so one past its last index. It
    // has to wrap to 0.
    EXPECT_EQ (layer.getNode (0, 5)->position, 0);
}

TEST (BlurLayerRecord, ALayerWithoutARateTakesTheStoredOneAndConvertsOnce)
{
    const auto record = toneRecordAt (96000.0, 4.0f);

    // Set up like the layer behind the record, to give the capacity that adopting 96000 Hz should
    // lead to.
    BlurLayer original;
    original.setSampleRate (96000.0);
    original.setLengthMultiplier (4.0f);

    // As a host restores a session before it prepares: nothing is cut and nothing is
    // resampled yet, so the record comes back byte for byte.
    BlurLayer layer;
    EXPECT_EQ (load (layer, record), (int64_t) record.getSize());
    EXPECT_EQ (recordOf (layer), record);
    // The buffers have to grow with the adopted rate. Node 7 stores 3790 * 4 = 15160 samples,
    // while a new layer at 44100 Hz has room for 4 * 1831 = 7324 and would cut it.
    EXPECT_EQ (layer.getNode (0, 7)->capacity, original.getNode (0, 7)->capacity);

    // Then prepared at the same rate: unchanged; at another: converted from the full loops.
    layer.setSampleRate (96000.0);
    EXPECT_EQ (recordOf (layer), record);

    // A rate change on a layer with content resamples the loops it holds. They end up as long as
    // those of an empty layer set to 48000 Hz with the same multiplier.
    layer.setSampleRate (48000.0);
    BlurLayer at48;
    at48.setSampleRate (48000.0);
    at48.setLengthMultiplier (4.0f);
    EXPECT_EQ (nodeLengths (layer), nodeLengths (at48));

    const auto stored = (double) storedLength (record, 3);
    const auto loop = loopSamples (layer, 3);
    // The place of the last new sample, measured in stored samples. Comparing it with the original
    // tone shows that the end of the loop survived and was not cut off.
    const auto lastAt = (double) (loop.size() - 1) * stored / (double) loop.size();
    EXPECT_NEAR (loop.back(), std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * lastAt / 96000.0 + 3), 1.0e-3);

    // From now on the layer keeps its rate.
    load (layer, record);
    // The rate now belongs to the layer, so loading the 96000 Hz record again converts it: 9728
    // stored samples of node 0 become 4864.
    EXPECT_EQ (doubleAt (recordOf (layer), 24), 48000.0);
    EXPECT_EQ (nodeLengths (layer)[0], (int) std::round (storedLength (record, 0) / 2.0));
}

TEST (BlurLayerRecord, ResampledLoopsBeyondTheCapacityAreCutAtItAndLoggedOnce)
{
    BlurLayer layer;
    layer.setSampleRate (48000.0);
    const auto capacity = layer.getNode (0, 0)->capacity;

    RecordBuilder record;
    record.rate = 96000.0;
    record.multiplier = 4.0f;
    // The capacity at 48000 Hz is 4 * 1320 = 5280. The 10860 stored samples would become 5430,
    // which is 150 too many.
    record.addNodes ({ 2 * capacity + 300, 1217, 1297, 1409, 1483, 1567, 1637, 1741 });
    record.nodes[3] = { 0, std::numeric_limits<int32_t>::max(), std::vector<float> (16, 3.0f) };
    const auto bytes = record.build();

    LogCapture log;
    EXPECT_EQ (load (layer, bytes), (int64_t) bytes.getSize());

    // Cut after resampling: every kept sample is the stored one at twice the index.
    const auto first = loopSamples (layer, 0);
    ASSERT_EQ ((int) first.size(), capacity);
    // At half the rate, new sample j is stored sample 2 * j. Cutting the stored loop to 5280
    // before converting it would leave only 2640 samples.
    EXPECT_EQ (first[1000], 2000.0f / 10000.0f);
    EXPECT_EQ (first.back(), (float) (2 * (capacity - 1)) / 10000.0f);

    // 1217 / 2 = 608.5, rounded to 609. The node after the cut one is still found and converted as
    // usual.
    EXPECT_EQ (layer.getNode (0, 1)->length, 609);
    EXPECT_EQ (layer.getNode (0, 1)->data[0], 1.0f);

    // The lying node is cut too, and what its own bytes do not hold is silence.
    const auto* lying = layer.getNode (0, 3);
    EXPECT_EQ (lying->length, lying->capacity);
    // The 16 stored samples cover the first eight after halving, so index 7 still reads about 3
    // and index 8 is already silent.
    EXPECT_NEAR (lying->data[7], 3.0f, 1.0e-6f);
    EXPECT_NEAR (lying->data[8], 0.0f, 1.0e-6f);
    EXPECT_EQ (lying->data[lying->length - 1], 0.0f);
    EXPECT_EQ (layer.getNode (0, 4)->data[0], 4.0f);

    // Nodes 0 and 3 are both cut, yet the load logs a single line that names both rates.
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("96000 Hz")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("48000 Hz")) << log.lines[0];
}

TEST (BlurLayerRecord, DamagedRatesNeitherSizeMemoryNorBecomeRatios)
{
    struct Case
    {
        const char* name;
        double storedRate;
        bool prepared;
    };

    // An unprepared layer would normally take over the stored rate, so it has to turn these down.
    // A prepared one would divide by them or into them to get its resampling ratio.
    const Case cases[] = {
        { "huge, prepared", 1.0e300, true },       { "huge, unprepared", 1.0e300, false },
        { "denormal, prepared", 5.0e-324, true },   { "denormal, unprepared", 5.0e-324, false },
        { "beyond any interface", 1.0e9, false },   { "NaN", std::numeric_limits<double>::quiet_NaN(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordBuilder record;
        record.rate = c.storedRate;
        record.addNodes (row0);
        // Combines the bad rate with a length far beyond the bytes present, since the two together
        // could ask for a huge buffer.
        record.nodes[2] = { 7, std::numeric_limits<int32_t>::max(), std::vector<float> (16, 3.0f) };
        const auto bytes = record.build();

        BlurLayer layer;
        // The rate the layer must still have after the load: the one it was prepared with, or the
        // 44100 Hz of a new layer.
        const auto rate = c.prepared ? 48000.0 : 44100.0;

        if (c.prepared)
            layer.setSampleRate (rate);

        const auto capacities = [&layer]
        {
            std::vector<int> v;
            for (int k = 0; k < numBlurNodes; ++k)
                v.push_back (layer.getNode (0, k)->capacity);
            return v;
        };
        // Read before the load, because the capacities must not move in either direction.
        const auto before = capacities();

        LogCapture log;
        EXPECT_EQ (load (layer, bytes), (int64_t) bytes.getSize());
        EXPECT_EQ (capacities(), before);
        EXPECT_TRUE (layer.hasContent (0));

        EXPECT_EQ (doubleAt (recordOf (layer), 24), rate);

        for (int k = 0; k < numBlurNodes; ++k)
        {
            const auto* node = layer.getNode (0, k);
            // What a playable loop needs whatever the record said: at least one sample, no more
            // than the capacity, a position inside the loop and a finite last sample.
            EXPECT_GE (node->length, 1);
            EXPECT_LE (node->length, node->capacity);
            EXPECT_LT (node->position, node->length);
            EXPECT_TRUE (std::isfinite (node->data[node->length - 1]));
        }
    }
}

TEST (BlurLayerRecord, TheLargestRecordALayerWritesIsTheLargestUsefulSize)
{
    // The longest row at the largest adopted rate and multiplier: every loop at its capacity.
    std::array<int32_t, numBlurNodes> longest {};
    int64_t largest = 0;
    for (int row = 0; row < sablor::numBlurNodeLengthRows; ++row)
    {
        BlurLayer layer;
        // Rate, multiplier and row come before the content mark, after which row and multiplier
        // are refused. The loops need no audio, as their lengths alone decide the size.
        layer.prepare (BlurLayer::maximumAdoptedSampleRate);
        layer.setLengthMultiplier ((float) BlurLayer::maximumLengthMultiplier);
        layer.setNodeLengthRow (row);
        layer.setHasContent (0, true);
        largest = std::max (largest, (int64_t) recordOf (layer).getSize());
        // Kept per node, because the longest loop of one node may come from another row than that
        // of its neighbour.
        for (int k = 0; k < numBlurNodes; ++k)
            longest[(size_t) k] = std::max (longest[(size_t) k], layer.getNode (0, k)->length);
    }

    // The 60 byte header plus 12 bytes and the samples of each node, with every node at its own
    // longest.
    int64_t everyLongest = 60;
    for (const auto length : longest)
        everyLongest += 12 + 4 * (int64_t) length;

    // A real record uses one row for all nodes, so it may be smaller than the limit but not
    // larger. The limit itself has to match the sum of the per-node maxima exactly.
    EXPECT_LE (largest, sablor::maximumUsefulLayerRecordSize());
    EXPECT_EQ (everyLongest, sablor::maximumUsefulLayerRecordSize());
}

TEST (BlurLayerRecord, TheRecordSizeIsWhatTheWriterWrites)
{
    // The states in which the size could drift from the writer: no content, default loops, the
    // longest loops, and loops that were filled and then cleared.
    const struct
    {
        const char* name;
        std::function<void (BlurLayer&)> setUp;
    } cases[] = {
        { "empty", [] (BlurLayer&) {} },
        { "with content", [] (BlurLayer& l) { fillLoops (l, [] (int k, int i, int) { return (float) k + (float) i / 10000.0f; }); } },
        { "the longest loops", [] (BlurLayer& l)
          {
              // Same order as above: lengths first, then the content mark.
              l.prepare (BlurLayer::maximumAdoptedSampleRate);
              l.setLengthMultiplier ((float) BlurLayer::maximumLengthMultiplier);
              l.setNodeLengthRow (sablor::numBlurNodeLengthRows - 1);
              l.setHasContent (0, true);
          } },
        { "content cleared", [] (BlurLayer& l)
          {
              fillLoops (l, [] (int, int, int) { return 0.5f; });
              // Clearing removes the content mark, so the node records must drop out of the
              // calculated size as well.
              l.clear();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlurLayer layer;
        c.setUp (layer);
        // Compares the calculated size with the bytes really written. A change to the record
        // layout has to reach both, or this fails.
        EXPECT_EQ (sablor::layerRecordSize (layer), (int64_t) recordOf (layer).getSize());
    }
}
