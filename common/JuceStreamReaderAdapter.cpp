/*
 * Passes typed reads and position calls to the wrapped stream. The adapter keeps no buffer or
 * position of its own, so reading the stream directly also moves what the adapter reads next.
 */
#include "common/JuceStreamReaderAdapter.h"

namespace corvane
{

float JuceStreamReaderAdapter::readFloat()                 { return stream.readFloat(); }
double JuceStreamReaderAdapter::readDouble()               { return stream.readDouble(); }
int32_t JuceStreamReaderAdapter::readInt()                 { return stream.readInt(); }
bool JuceStreamReaderAdapter::readBool()                   { return stream.readBool(); }
int64_t JuceStreamReaderAdapter::getPosition()             { return stream.getPosition(); }
bool JuceStreamReaderAdapter::setPosition (int64_t position) { return stream.setPosition (position); }

} // namespace corvane
