#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Parses XML that came from a file or a command. Only the text itself is parsed: a document
    with a DOCTYPE or an entity declaration is refused, so no entity is ever expanded or
    fetched, and so is a document nested too deeply for the recursive parser. */
namespace xmltext
{
    inline constexpr int maxNestingDepth = 128;

    /** Whether the framework's parser may be given the text: well-formed UTF-8, no
        declaration, no processing instruction but the leading one, no nesting beyond the limit and no incomplete or
        non-character reference. Text the framework parses itself (a WAV file's XML chunks) is
        held to the same. */
    bool isSafeToParse (const juce::String& text);

    /** The document element, or null when the text is refused or is not well-formed XML. */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The value tree of the document element; an invalid tree when parse would give null. */
    juce::ValueTree parseValueTree (const juce::String& text);
}
