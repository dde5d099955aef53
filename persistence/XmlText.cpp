#include "persistence/XmlText.h"

#include "common/Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
    bool startsWith (const char* p, const char* prefix) noexcept
    {
        return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
    }

    /** std::strstr in a form the sanitizers do not slow down: their strstr measures the whole
        rest of the text on every call, so a text of many sections took time growing with the
        square of its length in the fuzz and sanitizer builds (minutes for a 1.5 MB test text). */
    const char* find (const char* p, const char* text) noexcept
    {
        for (p = std::strchr (p, text[0]); p != nullptr; p = std::strchr (p + 1, text[0]))
            if (startsWith (p, text))
                return p;
        return nullptr;
    }

    void skipPast (const char*& p, const char* terminator) noexcept
    {
        const char* end = find (p, terminator);
        p = end != nullptr ? end + std::strlen (terminator) : p + std::strlen (p);
    }

    /** Steps over a comment, CDATA section or processing instruction that begins at p: what
        they hold is neither markup nor references. False when none begins there. */
    bool skipUnparsedSection (const char*& p) noexcept
    {
        // The end is searched for after the opener, as the parser does: "<!-->" and "<?>"
        // end nothing.
        for (const auto& [opener, terminator] : { std::pair { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" } })
        {
            if (startsWith (p, opener))
            {
                p += std::strlen (opener);
                skipPast (p, terminator);
                return true;
            }
        }
        return false;
    }

    /** Steps over spaces and comments, as the parser does between a tag's parts; only the
        four spaces the program writes count, a subset of the parser's. False at an unclosed
        comment. */
    bool skipSpaceInTag (const char*& p) noexcept
    {
        for (;;)
        {
            while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
                ++p;
            if (! startsWith (p, "<!--"))
                return true;
            const char* end = find (p + 4, "-->");
            if (end == nullptr)
                return false;
            p = end + 3;
        }
    }

    /** Steps over a name of ASCII letters, digits and "_-:.", which the parser takes whole
        as a name too. False when none begins at p; a name begins with a letter, '_' or ':',
        since the framework's element asserts on any other. */
    bool skipName (const char*& p) noexcept
    {
        const auto isLetter = [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };
        if (! isLetter (*p))
            return false;
        while (isLetter (*p) || (*p >= '0' && *p <= '9') || *p == '-' || *p == '.')
            ++p;
        return true;
    }

    enum class Tag { opens, closesItself, unreadable };

    /** Reads the start tag beginning at p, up to and with its '>' or "/>". The parser ends a
        tag early at anything else (a quote where no value begins, an unquoted value, a name
        character of its own) and reads what follows as content, elements too, so a tag is
        unreadable unless it has the form the program writes: name, then name="value" pairs. */
    Tag readStartTag (const char*& p) noexcept
    {
        ++p;
        if (! skipSpaceInTag (p) || ! skipName (p))
            return Tag::unreadable;

        for (;;)
        {
            if (! skipSpaceInTag (p))
                return Tag::unreadable;
            if (startsWith (p, "/>"))
            {
                p += 2;
                return Tag::closesItself;
            }
            if (*p == '>')
            {
                ++p;
                return Tag::opens;
            }
            if (! skipName (p) || ! skipSpaceInTag (p) || *p++ != '=' || ! skipSpaceInTag (p))
                return Tag::unreadable;

            const char quote = *p;
            const char* end = quote == '"' || quote == '\'' ? std::strchr (p + 1, quote) : nullptr;
            if (end == nullptr)
                return Tag::unreadable;
            p = end + 1;
        }
    }

    /** Whether elements nest deeper than the limit, or a start tag or "<!" is one the parser
        could end early (and so nest what the count skips). Comments, CDATA and processing
        instructions between elements are skipped. */
    bool nestsDeeperThan (const char* p, int limit) noexcept
    {
        int depth = 0;

        while (*p != 0)
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (skipUnparsedSection (p))
                continue;
            if (startsWith (p, "</"))
            {
                // The parser stops at the root's end; counting on from zero only overcounts.
                depth = std::max (0, depth - 1);
                skipPast (p, ">");
            }
            else if (startsWith (p, "<!"))
            {
                // The parser reads any other "<!" as a start tag without a name, steps one
                // character on and reads the rest as content: where it nests is anyone's guess.
                return true;
            }
            else
            {
                const auto tag = readStartTag (p);
                if (tag == Tag::unreadable || (tag == Tag::opens && ++depth > limit))
                    return true;
            }
        }

        return false;
    }

    /** Whether a processing instruction other than a leading XML declaration occurs. JUCE's
        parser loops forever on one followed by text inside an element; the program writes
        none but the declaration, so any other is refused rather than searched for safe forms. */
    bool hasInstructionBeyondTheDeclaration (const char* p) noexcept
    {
        if (startsWith (p, "\xef\xbb\xbf"))
            p += 3;

        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;

        if (startsWith (p, "<?"))
        {
            const char* end = find (p + 2, "?>");
            if (end == nullptr)
                return true;
            p = end + 2;
        }

        return find (p, "<?") != nullptr;
    }

    /** Whether "<!" followed by the keyword occurs, ignoring case, as JUCE's containsIgnoreCase
        finds it. Only '<' and '!' match those two characters ignoring case, so the search only
        compares at each "<!"; a state's text has none or a few, and the whole-text search
        folded the case of every character of it. */
    bool declares (const char* p, const char* keyword) noexcept
    {
        const auto length = (int) std::strlen (keyword);

        for (p = find (p, "<!"); p != nullptr; p = find (p + 2, "<!"))
            if (juce::CharPointer_UTF8 (p + 2).compareIgnoreCaseUpTo (juce::CharPointer_ASCII (keyword), length) == 0)
                return true;

        return false;
    }

    /** Whether an '&' anywhere begins anything but a complete reference: one of the five
        named ones (JUCE compares them ignoring case) or a decimal or hexadecimal character
        reference. JUCE's parser reads an unknown name up to the next ';' as markup of its own,
        and steps over the character that ends the digits of an unfinished hexadecimal
        reference, the text's terminator too, reading on past it. The program writes only
        complete references of characters, and no comments or CDATA, so an '&' in those is
        refused as well rather than trusting a guess of where the parser sees one. */
    bool hasIncompleteReference (const char* p) noexcept
    {
        const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
        const auto isHexDigit = [] (char c) { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c) >= 0; };

        while (*p != 0)
        {
            if (*p++ != '&')
                continue;

            const auto named = [&p]
            {
                for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                    if (juce::CharPointer_UTF8 (p).compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
                    {
                        p += std::strlen (name);
                        return true;
                    }
                return false;
            };
            if (named())
                continue;
            if (*p++ != '#')
                return true;

            const bool hex = *p == 'x' || *p == 'X';
            p += hex ? 1 : 0;
            int digits = 0;
            juce::int64 code = 0;
            for (; hex ? isHexDigit (*p) : isDigit (*p); ++p)
                if (++digits <= 12)
                    code = code * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);
            if (digits == 0 || digits > (hex ? 8 : 12) || *p++ != ';')
                return true;
            // A character beyond Unicode is written as an overlong form that decodes to another
            // (or to the terminator), and a copy sized by the decoded text overruns; a surrogate
            // or NUL is no character either.
            if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return true;
        }

        return false;
    }
}

namespace xmltext
{
    bool isSafeToParse (const juce::String& text)
    {
        const auto* raw = text.toRawUTF8();
        // The framework's parser decodes a lead byte's whole sequence, past the terminator too.
        if (! isWellFormedUtf8 (raw, std::strlen (raw)))
            return false;
        return ! (declares (raw, "DOCTYPE") || declares (raw, "ENTITY") || hasInstructionBeyondTheDeclaration (raw)
                  || nestsDeeperThan (raw, maxNestingDepth) || hasIncompleteReference (raw));
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        if (! isSafeToParse (text))
            return nullptr;

        juce::XmlDocument document (text);
        auto element = document.getDocumentElement();

        if (element == nullptr || document.getLastParseError().isNotEmpty())
            return nullptr;

        return element;
    }

    juce::ValueTree parseValueTree (const juce::String& text)
    {
        if (auto element = parse (text))
            return juce::ValueTree::fromXml (*element);

        return {};
    }
}
