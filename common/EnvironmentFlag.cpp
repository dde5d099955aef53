#include "common/EnvironmentFlag.h"

#include <cstdlib>
#include <cstring>
#include <string>

bool readEnvironmentFlag (const char* name)
{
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
