/*
 * Takes a saved state chunk apart into its header and sections, and builds chunks from chosen
 * sections, using the same reader and writer classes as the program. Tests use it to inspect
 * single sections or feed partial states.
 */
#pragma once

#include "persistence/StateChunk.h"

#include <vector>

namespace testsupport
{
struct ChunkSection
{
    int id = 0;
    int version = 0;
    juce::MemoryBlock body;
};

struct ParsedChunk
{
    bool ok = false;
    juce::String identifier;
    int version = 0;
    std::vector<ChunkSection> sections;

    // The first section with this id, or null. The pointer refers into sections and ends with
    // them.
    const ChunkSection* find (int id) const
    {
        for (const auto& s : sections)
            if (s.id == id)
                return &s;
        return nullptr;
    }

    std::vector<int> ids() const
    {
        std::vector<int> result;
        for (const auto& s : sections)
            result.push_back (s.id);
        return result;
    }
};

inline ParsedChunk parseChunk (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    StateChunkReader reader (in);
    ParsedChunk parsed;

    // An unreadable header leaves ok false and the list empty.
    if (! reader.readStateHeader (parsed.identifier, parsed.version))
        return parsed;

    StateSectionHeader header;
    juce::MemoryBlock body;
    while (reader.readStateSection (header, body))
        parsed.sections.push_back ({ header.id, header.version, body });

    // Sections read before a failure stay in the list, so ok has to be checked separately.
    parsed.ok = ! reader.failed;
    return parsed;
}

inline ParsedChunk parseChunk (const juce::MemoryBlock& block) { return parseChunk (block.getData(), block.getSize()); }

/** A chunk made of the given sections, in order. */
inline juce::MemoryBlock buildChunk (const std::vector<ChunkSection>& sections)
{
    juce::MemoryOutputStream out;
    // Construction writes the header, so an empty section list still gives a valid chunk.
    StateChunkWriter writer (out);
    for (const auto& s : sections)
        writer.writeStateSection (s.id, s.version, s.body.getData(), (int) s.body.getSize());
    return out.getMemoryBlock();
}
} // namespace testsupport
