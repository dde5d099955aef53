#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** The automation socket's frames: a 32-bit little-endian byte count, then that many bytes of
    UTF-8 JSON, both ways. */
namespace pipeframing
{
    /** The largest request payload accepted; a reply has no limit but the length field. */
    inline constexpr std::uint32_t maxRequestBytes = 4194304;
    inline constexpr std::size_t headerBytes = 4;

    /** The reply text of a value: the project's JSON layout, "null" for an empty value. */
    juce::String replyText (const juce::var& value);

    /** The bytes of one frame carrying the text as UTF-8. */
    juce::MemoryBlock encode (const juce::String& text);

    /** Reads one request frame from bytes that arrive in pieces of any size. It asks for
        exactly the bytes the frame still lacks, so bytes of a following frame stay unread, and
        allocates the payload once, at its final size. */
    class FrameReader
    {
    public:
        enum class State
        {
            incomplete,
            complete,  // takeText gives the payload; the reader then starts a new frame
            tooLarge   // the length was above maxRequestBytes; the payload was not read
        };

        /** Where the next bytes go and how many are still missing (never 0 while incomplete). */
        std::uint8_t* destination() noexcept;
        std::size_t bytesWanted() const noexcept;

        /** Counts n bytes that were put at destination(). */
        State advance (std::size_t n);

        /** Copies up to size bytes in; returns how many it took. */
        std::size_t feed (const std::uint8_t* data, std::size_t size, State& state);

        juce::String takeText();

        /** Whether part of a frame has arrived. */
        bool isMidFrame() const noexcept { return headerFilled > 0; }
        std::uint32_t getLength() const noexcept { return length; }

    private:
        std::uint8_t header[headerBytes] {};
        std::size_t headerFilled = 0;
        std::uint32_t length = 0;
        juce::HeapBlock<std::uint8_t> payload;
        std::size_t payloadFilled = 0;
        bool haveFrame = false;
    };
}
