#include "persistence/FileFraming.h"

#include "common/Utf8Text.h"

#include <new>
#include <string>

namespace fileframing
{
    bool writeFormatId (juce::OutputStream& out, const char* formatId)
    {
        return out.writeString (formatId);
    }

    bool writeInt (juce::OutputStream& out, int value)
    {
        return out.writeInt (value);
    }

    bool writeTextPayload (juce::OutputStream& out, const juce::String& text)
    {
        const auto bytes = text.getNumBytesAsUTF8();
        return out.writeInt ((int) bytes + 1) && out.write (text.toRawUTF8(), bytes + 1);
    }

    juce::int64 Reader::remaining() const
    {
        return in.getNumBytesRemaining();
    }

    bool Reader::readFormatId (const char* expected)
    {
        if (remaining() <= 3)
            return false;

        // Never reads past what an exact match would need, however long the file runs unbroken.
        const std::string wanted (expected);
        std::string found;

        for (size_t i = 0; i <= wanted.size(); ++i)
        {
            char c = 0;

            if (in.read (&c, 1) != 1)
                return false;

            if (c == 0)
                return found == wanted;

            found += c;
        }

        return false;
    }

    bool Reader::readInt (int& value)
    {
        if (remaining() <= 3)
            return false;

        char bytes[4];

        if (in.read (bytes, 4) != 4)
            return false;

        value = (int) juce::ByteOrder::littleEndianInt (bytes);
        return true;
    }

    bool Reader::readTextPayload (juce::String& text)
    {
        int length = 0;

        if (! readInt (length) || length <= 0 || length > remaining())
            return false;

        juce::MemoryBlock bytes;

        try
        {
            bytes.setSize ((size_t) length);
        }
        catch (const std::bad_alloc&)
        {
            return false; // a length the machine cannot hold is no payload of ours
        }

        if (in.read (bytes.getData(), length) != length)
            return false;

        auto* data = static_cast<const char*> (bytes.getData());
        const auto textLength = data[length - 1] == 0 ? length - 1 : length;

        if (! isWellFormedUtf8 (data, (size_t) textLength))
            return false;

        text = juce::String::fromUTF8 (data, textLength);
        return true;
    }

    FileOperationResult writeThroughTemporaryFile (const juce::File& target,
                                                   const std::function<bool (juce::OutputStream&)>& writeBody,
                                                   const juce::String& writeErrorMessage,
                                                   int temporaryFileFlags)
    {
        // Its outcome shows when the temporary file is opened.
        target.getParentDirectory().createDirectory();

        juce::TemporaryFile temporary (target, temporaryFileFlags);

        {
            juce::FileOutputStream out (temporary.getFile(), 16384);

            if (! out.openedOk())
                return FileOperationResult::failure ("WRITE_FAILED", "Could not open file for writing");

            const bool written = writeBody (out);
            out.flush();

            // The stream's last flush does not report a short write (a full disk, a size
            // limit), so the bytes on disk are counted as well.
            if (! written || out.getStatus().failed() || temporary.getFile().getSize() != out.getPosition())
                return FileOperationResult::failure ("WRITE_FAILED", writeErrorMessage);
        }

        // Moving the finished file over an empty folder would delete the folder.
        if (target.isDirectory() || ! temporary.overwriteTargetFileWithTemporary())
            return FileOperationResult::failure ("WRITE_FAILED", "Could not finalize file");

        return FileOperationResult::success();
    }
}
