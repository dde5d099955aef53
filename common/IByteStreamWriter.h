#pragma once

#include <cstdint>

namespace sablor
{

/** Writes the engine's little-endian byte form (layer records, state sections). Each write
    returns true when the bytes were written. */
class IByteStreamWriter
{
public:
    virtual ~IByteStreamWriter() = default;

    /** Four bytes, IEEE single precision. */
    virtual bool writeFloat (float value) = 0;

    /** Eight bytes, IEEE double precision. */
    virtual bool writeDouble (double value) = 0;

    /** Four bytes, two's complement. */
    virtual bool writeInt (int32_t value) = 0;

    /** One byte: 1 for true, 0 for false. */
    virtual bool writeBool (bool value) = 0;

    virtual int64_t getPosition() = 0;

    /** True when the stream moved to the given byte position; record writers seek back to
        patch size fields. */
    virtual bool setPosition (int64_t position) = 0;
};

} // namespace sablor
