#pragma once

#include "persistence/FileOperationResult.h"

#include <functional>

/** The byte framing shared by the program's single-object files: a format identifier text with
    its NUL, signed 32-bit little-endian integers, and a text payload stored as its byte length
    + 1 followed by the UTF-8 bytes and a NUL. */
namespace fileframing
{
    bool writeFormatId (juce::OutputStream& out, const char* formatId);
    bool writeInt (juce::OutputStream& out, int value);
    bool writeTextPayload (juce::OutputStream& out, const juce::String& text);

    /** Reads framed values with every length checked against the bytes that remain; a failed
        read leaves the output untouched. */
    class Reader
    {
    public:
        explicit Reader (juce::InputStream& streamToRead) : in (streamToRead) {}

        /** Reads the identifier up to its NUL and compares it exactly (case-sensitive). */
        bool readFormatId (const char* expected);
        /** Needs at least 4 bytes left. */
        bool readInt (int& value);
        /** A length above 0 and not above the remaining bytes, then exactly that many bytes of
            valid UTF-8 (the final NUL dropped). */
        bool readTextPayload (juce::String& text);

    private:
        juce::int64 remaining() const;

        juce::InputStream& in;
    };

    /** Writes a file through a uniquely named temporary file beside the target, which then
        replaces the target; on any failure the target is left as it was and the temporary
        file is removed. Creates the target's folder when missing. writeBody returns false when
        its writing failed, reported as WRITE_FAILED with writeErrorMessage. temporaryFileFlags
        are juce::TemporaryFile's option flags. */
    FileOperationResult writeThroughTemporaryFile (const juce::File& target,
                                                   const std::function<bool (juce::OutputStream&)>& writeBody,
                                                   const juce::String& writeErrorMessage,
                                                   int temporaryFileFlags = 0);
}
