#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The binary form of the instrument's whole state: a header (format identifier with its NUL,
    then a version) followed by self-describing sections, each an id, a version, a body size
    and the body. Integers are signed 32-bit little-endian. Readers skip ids they do not know
    and never look at section versions. */
namespace statechunk
{
    inline constexpr const char* formatId = "82df2ebb-c435-4f7e-bb80-893857636670";
    inline constexpr int formatVersion = 103;
}

enum class StateSectionId : int
{
    parameters = 1,
    layers = 2,
    vortane = 3,
    controlCurves = 4,
    outputLayout = 5,
    midiLearn = 6,
    surroundPanner = 7,
    vortanePhases = 8,
    currentPreset = 9
};

struct StateSectionHeader
{
    int id = 0;
    int version = 0;
    int size = 0;
};

/** Writes the header on construction, then sections. */
class StateChunkWriter
{
public:
    explicit StateChunkWriter (juce::OutputStream& destination);

    /** False as soon as one write fails. The body is written only when size > 0. */
    bool writeStateSection (int id, int version, const void* data, int size);
    /** A version-1 section. */
    bool writeSection (int id, const juce::MemoryBlock& body);

    bool headerWritten() const noexcept { return headerOk; }

private:
    juce::OutputStream& out;
    bool headerOk = false;
};

/** Reads a chunk from a stream of known length; every size is checked against what remains
    before anything is read or allocated. */
class StateChunkReader
{
public:
    explicit StateChunkReader (juce::InputStream& source) : in (source) {}

    /** The identifier up to its NUL and the version. A shortfall (also a missing NUL) sets
        failed. The caller compares the identifier. */
    bool readStateHeader (juce::String& identifier, int& version);

    /** The next section. False without setting failed at the exact end of the data; false with
        failed set for a short or implausible header (id < 1, negative version or size, a size
        beyond the data) or for stray bytes. */
    bool readStateSection (StateSectionHeader& header, juce::MemoryBlock& body);

    bool failed = false;

private:
    juce::int64 remaining() const;
    bool readInt (int& value);

    juce::InputStream& in;
};

/** The tree's default XML text (declaration, CR LF line ends, attributes wrapped at 60 columns)
    followed by one NUL. A tree that cannot be rendered gives a single NUL byte. */
juce::MemoryBlock treeToXmlBytes (const juce::ValueTree& tree);

/** The tree of the UTF-8 XML text in the block (ending at the first NUL or at the end). An
    invalid tree when the text is empty, not valid UTF-8, not well-formed, or declares a
    DOCTYPE or entities. */
juce::ValueTree xmlBytesToTree (const juce::MemoryBlock& block);
