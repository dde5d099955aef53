#pragma once

#include "common/IByteStreamReader.h"

#include <juce_core/juce_core.h>

namespace corvane
{

/** The engine's byte-stream reader over a framework input stream that outlives it (made on
    the caller's stack). Every call is forwarded unchanged. */
class JuceStreamReaderAdapter final : public sablor::IByteStreamReader
{
public:
    explicit JuceStreamReaderAdapter (juce::InputStream& source) : stream (source) {}

    float readFloat() override;
    double readDouble() override;
    int32_t readInt() override;
    bool readBool() override;
    int64_t getPosition() override;
    bool setPosition (int64_t position) override;

private:
    juce::InputStream& stream;
};

} // namespace corvane
