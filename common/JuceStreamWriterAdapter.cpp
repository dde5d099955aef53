/*
 * Passes typed writes and position calls to the wrapped stream, with no buffering in between. The
 * stream's success result comes back as it is, so a caller has to check it to notice a failed
 * write.
 */
#include "common/JuceStreamWriterAdapter.h"

namespace corvane
{

bool JuceStreamWriterAdapter::writeFloat (float value)       { return stream.writeFloat (value); }
bool JuceStreamWriterAdapter::writeDouble (double value)     { return stream.writeDouble (value); }
bool JuceStreamWriterAdapter::writeInt (int32_t value)       { return stream.writeInt (value); }
bool JuceStreamWriterAdapter::writeBool (bool value)         { return stream.writeBool (value); }
int64_t JuceStreamWriterAdapter::getPosition()               { return stream.getPosition(); }
bool JuceStreamWriterAdapter::setPosition (int64_t position) { return stream.setPosition (position); }

} // namespace corvane
