#pragma once

#include <cstdint>

namespace sablor
{

/** Reads the engine's little-endian byte form (layer records, state sections).

    Reads past the end of the data give 0, 0.0 or false; a read reports no failure of its
    own, so record readers guard themselves by the sizes they read. */
class IByteStreamReader
{
public:
    virtual ~IByteStreamReader() = default;

    /** Four bytes, IEEE single precision. */
    virtual float readFloat() = 0;

    /** Eight bytes, IEEE double precision. */
    virtual double readDouble() = 0;

    /** Four bytes, two's complement. */
    virtual int32_t readInt() = 0;

    /** One byte; any non-zero byte is true. */
    virtual bool readBool() = 0;

    virtual int64_t getPosition() = 0;

    /** True when the stream moved to the given byte position. */
    virtual bool setPosition (int64_t position) = 0;
};

} // namespace sablor
