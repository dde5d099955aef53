/*
 * Turns juce::var trees into JSON text and screens foreign text before it is parsed. Both writers
 * send the value through one recursive function that appends to a memory stream; a flag passed
 * down the recursion picks the one-line or the indented layout. The screening is separate: a
 * single loop over the characters, without recursion, tracks strings, bracket depth and the length
 * of numbers. Its two public forms differ just in whether numbers are checked. Nothing is kept
 * between calls.
 */
#include "persistence/JsonText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int indentSize = 2;

void writeSpaces (juce::OutputStream& out, int count)
{
    out.writeRepeatedByte (' ', (size_t) count);
}

void writeEscaped (juce::OutputStream& out, juce::juce_wchar c)
{
    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
}

void writeString (juce::OutputStream& out, const juce::String& text)
{
    out << '"';

    // The loop has no end condition because the terminating zero is handled as a case, which
    // writes the closing quote and returns.
    for (auto t = text.getCharPointer();;)
    {
        const auto c = t.getAndAdvance();

        switch (c)
        {
            case 0:    out << '"'; return;
            case '\"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            // BEL goes out as \u0007 below: "\a" is no JSON escape, whatever the framework writes.
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;

            default:
                // 32 to 126 go out as they are. 127 misses both this range and the next one, so
                // DEL is escaped together with the control characters.
                if (c >= 32 && c < 127)
                {
                    out << (char) c;
                }
                else if (c >= 128)
                {
                    // UTF-8 needs at most four bytes per character, so eight are ample. The
                    // pointer that write advances is a temporary, which leaves utf8 at the first
                    // byte; U+00E9, for instance, gives two bytes.
                    char utf8[8] {};
                    const auto bytes = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor (c);
                    juce::CharPointer_UTF8 (utf8).write (c);
                    out.write (utf8, bytes);
                }
                else
                {
                    writeEscaped (out, c);
                }
                break;
        }
    }
}

// Tests the type in turn and recurses for array elements and property values. Integers have no
// branch of their own and reach the last else, where toString gives their digits. indent is the
// column of the line that holds the value's opening bracket; the caller has already written that
// indent, so it is used here for inner lines and the closing bracket.
void write (juce::OutputStream& out, const juce::var& v, int indent, bool oneLine)
{
    if (v.isString())
    {
        writeString (out, v.toString());
    }
    else if (v.isVoid())
    {
        out << "null";
    }
    else if (v.isUndefined())
    {
        out << "undefined";
    }
    else if (v.isBool())
    {
        // The words are spelled out because a bool var's own toString gives 1 or 0.
        out << (static_cast<bool> (v) ? "true" : "false");
    }
    else if (v.isDouble())
    {
        const auto d = static_cast<double> (v);
        // JSON has no notation for infinity or NaN, so such a number is written as null and reads
        // back as no value.
        out << (std::isfinite (d) ? v.toString() : juce::String ("null"));
    }
    else if (const auto* array = v.getArray())
    {
        out << '[';

        if (oneLine)
        {
            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out << ", ";
                // The indent of 0 is a filler: with oneLine passed on, no nested call reads it.
                write (out, array->getReference (i), 0, true);
            }
        }
        else if (! array->isEmpty())
        {
            // An empty array skips this block and stays "[]" in the indented layout too.
            out << juce::newLine;

            for (int i = 0; i < array->size(); ++i)
            {
                // An array that is a property of the top-level object is written with indent 2, so
                // its elements start at column 4 and its closing bracket at column 2.
                writeSpaces (out, indent + indentSize);
                write (out, array->getReference (i), indent + indentSize, false);

                if (i < array->size() - 1)
                    out << ',';

                out << juce::newLine;
            }

            writeSpaces (out, indent);
        }

        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& properties = object->getProperties();

        if (oneLine)
        {
            out << '{';
            for (int i = 0; i < properties.size(); ++i)
            {
                if (i > 0)
                    out << ", ";
                writeString (out, properties.getName (i).toString());
                out << ": ";
                write (out, properties.getValueAt (i), 0, true);
            }
            out << '}';
            return;
        }

        // Unlike an empty array, an empty object still gets its line break here, with the closing
        // brace on the next line.
        out << '{' << juce::newLine;

        for (int i = 0; i < properties.size(); ++i)
        {
            writeSpaces (out, indent + indentSize);
            writeString (out, properties.getName (i).toString());
            out << ": ";
            write (out, properties.getValueAt (i), indent + indentSize, false);

            if (i < properties.size() - 1)
                out << ',';

            out << juce::newLine;
        }

        writeSpaces (out, indent);
        out << '}';
    }
    else
    {
        out << v.toString();
    }
}
} // namespace

namespace jsontext
{
    juce::String toString (const juce::var& value)
    {
        juce::MemoryOutputStream out (1024);
        write (out, value, 0, false);
        return out.toUTF8();
    }

    juce::String toOneLineString (const juce::var& value)
    {
        juce::MemoryOutputStream out (256);
        write (out, value, 0, true);
        return out.toUTF8();
    }

    namespace
    {
        /** One pass over the text outside strings: false when a bracket lies deeper than
            maximumDepth or, with maximumIntegerDigits above 0, a number has more integer
            digits than that. */
        bool scanJsonOutsideStrings (const juce::String& text, int maximumDepth, int maximumIntegerDigits)
        {
            // Counts brackets of both kinds together, without pairing them; whether the text is
            // well formed is left to the parser.
            int depth = 0;
            bool inString = false;
            // A string ends at the same kind of quote that opened it, so the apostrophe in "it's
            // [" does not end it and the bracket is not counted.
            juce::juce_wchar quote = 0;

            for (auto t = text.getCharPointer(); ! t.isEmpty();)
            {
                const auto c = t.getAndAdvance();

                if (inString)
                {
                    // The character after a backslash is skipped, so an escaped quote does not end
                    // the string. The test for the end keeps a text that stops at a backslash from
                    // being read past its terminator.
                    if (c == '\\' && ! t.isEmpty())
                        t.getAndAdvance();
                    else if (c == quote)
                        inString = false;
                }
                else if (c == '"' || c == '\'')
                {
                    inString = true;
                    quote = c;
                }
                else if (c == '[' || c == '{')
                {
                    // With a maximum of 64 the 64th nested bracket passes and the 65th fails.
                    if (++depth > maximumDepth)
                        return false;
                }
                else if (c == ']' || c == '}')
                {
                    --depth;
                }
                else if (maximumIntegerDigits > 0 && (c == '-' || juce::CharacterFunctions::isDigit (c)))
                {
                    // A number: its integer digits, then whatever fraction and exponent follow.
                    // After a minus the parser takes the next character as the first digit,
                    // whatever it is ("-.5", "-e5"), and gathers the digits after it; such a
                    // "digit" can be worth a million, so six fewer digits fit after it. A minus
                    // at the end would have it take the terminator and read on past it.
                    int digits = 1;
                    // digits starts at 1 for the character already taken, or for the one taken
                    // after a minus.
                    int limit = maximumIntegerDigits;
                    if (c == '-')
                    {
                        while (juce::CharacterFunctions::isWhitespace (*t))
                            ++t;
                        if (t.isEmpty())
                            return false;
                        // With 18 allowed, "-." lowers the limit to 12, which leaves room for 11
                        // digits after the point. The lower bound of 1 keeps a small maximum from
                        // turning the limit zero or negative.
                        if (! juce::CharacterFunctions::isDigit (t.getAndAdvance()))
                            limit = std::max (1, maximumIntegerDigits - 6);
                    }

                    for (; juce::CharacterFunctions::isDigit (*t); ++t)
                        if (++digits > limit)
                            return false;

                    // Skips the rest of the number so that its digits are not counted as a new
                    // one: "0.12345678901234567890" has one integer digit and passes.
                    while (juce::CharacterFunctions::isDigit (*t) || *t == '.' || *t == 'e' || *t == 'E' || *t == '+' || *t == '-')
                        ++t;
                }
            }

            return true;
        }
    }

    bool isNestedWithin (const juce::String& text, int maximumDepth)
    {
        // A digit limit of 0 turns the number check off.
        return scanJsonOutsideStrings (text, maximumDepth, 0);
    }

    bool isSafeToParse (const juce::String& text, int maximumDepth)
    {
        // The parser gathers integer digits in a 64-bit integer without a check.
        constexpr int maximumIntegerDigits = 18;
        // The largest 18-digit number is just under 10^18 and fits below 2^63, about 9.22 * 10^18;
        // some 19-digit numbers do not.
        return scanJsonOutsideStrings (text, maximumDepth, maximumIntegerDigits);
    }
}
