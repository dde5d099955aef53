/*
 * Reads environment variables as flags, text and numbers. The numeric readers go through the
 * string reader, so unset and empty both lead to their default. The two flag checks each hold the
 * same word list, which has to be changed in both.
 */
#include "common/EnvironmentFlag.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>

bool readEnvironmentFlag (const char* name)
{
    // A null name counts as unset, since std::getenv must not be given null.
    const char* raw = name != nullptr ? std::getenv (name) : nullptr;
    if (raw == nullptr)
        return false;

    // Copied at once: the environment's own storage may change under a later call.
    const std::string value (raw);

    for (const char* word : { "1", "true", "TRUE", "yes", "YES" })
        if (value == word)
            return true;

    return false;
}

bool isEnvironmentTrueWord (const char* value) noexcept
{
    if (value == nullptr)
        return false;

    for (const char* word : { "1", "true", "TRUE", "yes", "YES" })
        if (std::strcmp (value, word) == 0)
            return true;

    return false;
}

std::string readEnvironmentString (const char* name)
{
    const char* raw = name != nullptr ? std::getenv (name) : nullptr;
    return raw != nullptr ? std::string (raw) : std::string();
}

double readEnvironmentDouble (const char* name, double defaultValue)
{
    const auto text = readEnvironmentString (name);
    // Conversion stops at the first character that does not fit: "1.5x" gives 1.5.
    return text.empty() ? defaultValue : std::strtod (text.c_str(), nullptr);
}

int readEnvironmentInteger (const char* name, int defaultValue)
{
    const auto text = readEnvironmentString (name);
    if (text.empty())
        return defaultValue;

    const auto value = std::strtol (text.c_str(), nullptr, 10);
    // Where long has 64 bits, 3000000000 would not fit an int and becomes 2147483647.
    return (int) std::clamp (value, (long) std::numeric_limits<int>::min(), (long) std::numeric_limits<int>::max());
}
