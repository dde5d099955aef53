/*
 * Pins the byte format shared by the two stream adapters, with the writer on a
 * juce::MemoryOutputStream and the reader on a juce::MemoryInputStream. The tests fix the exact
 * bytes, rewrite an earlier field through setPosition, read back what the writer produced, and
 * finally read from streams that end too early.
 */
#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using corvane::JuceStreamReaderAdapter;
using corvane::JuceStreamWriterAdapter;

namespace
{
std::vector<uint8_t> bytesOf (const juce::MemoryOutputStream& stream)
{
    const auto* data = static_cast<const uint8_t*> (stream.getData());
    return { data, data + stream.getDataSize() };
}
} // namespace

TEST (ByteStreamAdapters, WriterProducesLittleEndianBytes)
{
    juce::MemoryOutputStream stream;
    JuceStreamWriterAdapter writer (stream);

    EXPECT_TRUE (writer.writeInt (1));
    EXPECT_TRUE (writer.writeFloat (1.0f));
    EXPECT_TRUE (writer.writeBool (true));
    EXPECT_TRUE (writer.writeBool (false));
    EXPECT_TRUE (writer.writeInt (-2));
    EXPECT_TRUE (writer.writeDouble (1.0));

    // The sizes 4 + 4 + 1 + 1 + 4 + 8 give 22 bytes, with nothing between the fields. A bool takes
    // one byte, and -2 is stored in two's complement.
    const std::vector<uint8_t> expected = { 0x01, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x80, 0x3F,
                                            0x01,
                                            0x00,
                                            0xFE, 0xFF, 0xFF, 0xFF,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F };
    EXPECT_EQ (bytesOf (stream), expected);
    EXPECT_EQ (writer.getPosition(), (int64_t) expected.size());
}

TEST (ByteStreamAdapters, WriterSeeksBackToPatch)
{
    juce::MemoryOutputStream stream;
    JuceStreamWriterAdapter writer (stream);

    writer.writeInt (0);
    writer.writeInt (7);
    ASSERT_TRUE (writer.setPosition (0));
    writer.writeInt (0x01020304);
    // Position 8 is the end of the data, so anything written from here on would append again.
    ASSERT_TRUE (writer.setPosition (8));

    const std::vector<uint8_t> expected = { 0x04, 0x03, 0x02, 0x01, 0x07, 0x00, 0x00, 0x00 };
    EXPECT_EQ (bytesOf (stream), expected);
}

TEST (ByteStreamAdapters, ReaderRoundTripsEveryType)
{
    juce::MemoryOutputStream out;
    JuceStreamWriterAdapter writer (out);
    writer.writeInt (std::numeric_limits<int32_t>::min());
    writer.writeFloat (-0.1f);
    writer.writeDouble (44100.5);
    writer.writeBool (true);
    writer.writeFloat (std::numeric_limits<float>::infinity());

    // Passing false makes the stream read out's memory without copying it, so out must stay alive
    // and unwritten while in is used.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    JuceStreamReaderAdapter reader (in);
    EXPECT_EQ (reader.readInt(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ (reader.readFloat(), -0.1f);
    EXPECT_EQ (reader.readDouble(), 44100.5);
    EXPECT_TRUE (reader.readBool());
    EXPECT_TRUE (std::isinf (reader.readFloat()));
    EXPECT_EQ (reader.getPosition(), 21);

    // Offset 4 is just past the int, where the first float starts.
    ASSERT_TRUE (reader.setPosition (4));
    EXPECT_EQ (reader.readFloat(), -0.1f);
}

TEST (ByteStreamAdapters, ShortReadsGiveZero)
{
    // Any non-zero byte is true; what cannot be read in full reads as zero.
    const uint8_t bytes[] = { 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77 };

    struct Case
    {
        size_t available;
        char what;
    };

    // Each count is one byte short of what the type needs: 0 of 1, 3 of 4 and 7 of 8.
    const Case cases[] = { { 0, 'b' }, { 3, 'i' }, { 3, 'f' }, { 7, 'd' } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.what << " from " << c.available << " bytes");
        // Starting at bytes + 1 offers non-zero bytes, so a partial read that let them through
        // would not give zero.
        juce::MemoryInputStream in (bytes + 1, c.available, false);
        JuceStreamReaderAdapter reader (in);

        switch (c.what)
        {
            case 'b': EXPECT_FALSE (reader.readBool()); break;
            case 'i': EXPECT_EQ (reader.readInt(), 0); break;
            case 'f': EXPECT_EQ (reader.readFloat(), 0.0f); break;
            case 'd': EXPECT_EQ (reader.readDouble(), 0.0); break;
            default: break;
        }
    }

    juce::MemoryInputStream in (bytes, 1, false);
    JuceStreamReaderAdapter reader (in);
    EXPECT_TRUE (reader.readBool());
    // The bool used up the only byte, so the int meets an empty stream.
    EXPECT_EQ (reader.readInt(), 0);
}
