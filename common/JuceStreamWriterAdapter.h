#pragma once

#include "common/IByteStreamWriter.h"

#include <juce_core/juce_core.h>

namespace corvane
{

/** The engine's byte-stream writer over a framework output stream that outlives it (made on
    the caller's stack). Every call is forwarded unchanged. */
class JuceStreamWriterAdapter final : public sablor::IByteStreamWriter
{
public:
    explicit JuceStreamWriterAdapter (juce::OutputStream& destination) : stream (destination) {}

    bool writeFloat (float value) override;
    bool writeDouble (double value) override;
    bool writeInt (int32_t value) override;
    bool writeBool (bool value) override;
    int64_t getPosition() override;
    bool setPosition (int64_t position) override;

private:
    juce::OutputStream& stream;
};

} // namespace corvane
