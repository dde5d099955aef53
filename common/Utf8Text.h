#pragma once

#include <cstddef>
#include <cstdint>

/** True when every byte of the range, NULs and what follows them included, belongs to a
    character as RFC 3629 encodes it: no overlong form, no surrogate, nothing past U+10FFFF.
    JUCE's isValidString stops at the first NUL and takes overlong forms, and a juce::String
    holding one is written past its buffer when it is copied from a later character: JUCE
    sizes the copy by the characters it decodes and copies the bytes. */
inline bool isWellFormedUtf8 (const char* text, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = p + size;

    while (p < end)
    {
        const auto lead = *p++;
        if (lead < 0x80)
            continue;

        int following = 0;
        std::uint32_t character = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
            following = 1, character = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            following = 2, character = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            following = 3, character = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        if (end - p < following)
            return false;

        for (int i = 0; i < following; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            character = (character << 6) | (*p & 0x3fu);
        }

        if (character < smallest || character > 0x10ffff || (character >= 0xd800 && character <= 0xdfff))
            return false;
    }

    return true;
}
