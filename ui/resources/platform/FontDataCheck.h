#pragma once

#include <cstddef>

/** True when the bytes are a font file the framework's font engine can take. The engine
    itself dereferences a null face for data it cannot parse, so data is checked first.
    Any thread. */
bool isUsableFontData (const void* data, size_t size);
