/*
 * Builds length-prefixed frames for outgoing text and reassembles incoming ones from pieces of any
 * size. The reader fills its header first, then a payload buffer sized from it; advance moves
 * between the two and reports when a frame is complete. The caller then takes the text before
 * feeding further bytes.
 */
#include "automation/PipeFraming.h"

#include "persistence/JsonText.h"

#include <cstring>

namespace pipeframing
{
juce::String replyText (const juce::var& value)
{
    return value.isVoid() ? juce::String ("null") : jsontext::toString (value);
}

juce::MemoryBlock encode (const juce::String& text)
{
    const auto bytes = (std::uint32_t) text.getNumBytesAsUTF8();
    juce::MemoryBlock frame (headerBytes + bytes);

    auto* out = static_cast<std::uint8_t*> (frame.getData());
    // Lowest byte first whatever the machine's own order: 300 bytes are written as 2C 01 00 00.
    for (std::size_t i = 0; i < headerBytes; ++i)
        out[i] = (std::uint8_t) ((bytes >> (8 * i)) & 0xff);

    std::memcpy (out + headerBytes, text.toRawUTF8(), bytes);
    return frame;
}

std::uint8_t* FrameReader::destination() noexcept
{
    return headerFilled < headerBytes ? header + headerFilled : payload.get() + payloadFilled;
}

std::size_t FrameReader::bytesWanted() const noexcept
{
    return headerFilled < headerBytes ? headerBytes - headerFilled : (std::size_t) length - payloadFilled;
}

FrameReader::State FrameReader::advance (std::size_t n)
{
    if (headerFilled < headerBytes)
    {
        headerFilled += n;
        if (headerFilled < headerBytes)
            return State::incomplete;

        length = (std::uint32_t) header[0] | ((std::uint32_t) header[1] << 8)
               | ((std::uint32_t) header[2] << 16) | ((std::uint32_t) header[3] << 24);

        if (length > maxRequestBytes)
        {
            // Ready for a new header, but the refused payload is still in the stream; bytes fed
            // next would be read as a length.
            headerFilled = 0;
            return State::tooLarge;
        }

        // At least one byte, so an empty payload still has a real pointer. With length 0 the frame
        // completes below at once.
        payload.malloc (length > 0 ? length : 1);
        payloadFilled = 0;
    }
    else
    {
        payloadFilled += n;
    }

    if (payloadFilled < length)
        return State::incomplete;

    haveFrame = true;
    headerFilled = 0;
    return State::complete;
}

std::size_t FrameReader::feed (const std::uint8_t* data, std::size_t size, State& state)
{
    std::size_t taken = 0;
    state = State::incomplete;

    while (taken < size && state == State::incomplete)
    {
        // Never past the current part: a frame with a 2-byte payload in a 9-byte piece takes 4,
        // then 2, and leaves 3 for the next call.
        const auto n = std::min (bytesWanted(), size - taken);
        std::memcpy (destination(), data + taken, n);
        taken += n;
        state = advance (n);

    }

    return taken;
}

juce::String FrameReader::takeText()
{
    if (! haveFrame)
        return {};

    haveFrame = false;
    const auto* bytes = reinterpret_cast<const char*> (payload.get());
    // Bytes that are not UTF-8 carry no request; empty text is answered as one that is not JSON.
    const auto text = length > 0 && juce::CharPointer_UTF8::isValidString (bytes, (int) length)
                          ? juce::String::fromUTF8 (bytes, (int) length)
                          : juce::String();
    // Copied into the text by now, so a large request does not hold its memory until the next one.
    payload.free();
    payloadFilled = 0;
    return text;
}
}
