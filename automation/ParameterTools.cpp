/*
 * Turns automation requests into actions on the plug-in processor: it reads and sets parameters,
 * injects MIDI, pauses the calling thread and stops the engine. Each handler reads its values from
 * the JSON request, rejects bad ones with an error reply, acts, and answers exactly once on every
 * path. Parameter handlers look the id up through one shared helper, which itself sends the error.
 * MIDI handlers build a status byte and data bytes and hand them to the processor's queue, so
 * their reply says the message was queued, not that it has sounded.
 */
#include "automation/ParameterTools.h"

#include "automation/RequestValues.h"
#include "processor/CorvaneAudioProcessor.h"

#include <cmath>

namespace parametertools
{
namespace
{
    constexpr int parameterNameLength = 100;

    /** The plain value the parameter's own conversion gives for its normalised value. */
    double actualValueOf (const juce::RangedAudioParameter& parameter)
    {
        return (double) parameter.convertFrom0to1 (parameter.getValue());
    }

    /** The parameter the request's "id" names; null after replying the error when none does. */
    juce::RangedAudioParameter* requestedParameter (CommandInterface& ci, const juce::String& id, ReplyCallback& reply)
    {
        // A null result means the reply has already been sent, so callers must return without
        // answering again.
        if (id.isEmpty())
        {
            reply (CommandInterface::makeResponse (false, "Missing parameter id"));
            return nullptr;
        }

        auto* parameter = ci.processor.getParameters().getParameter (id);
        if (parameter == nullptr)
            reply (CommandInterface::makeResponse (false, "Unknown parameter: " + id));
        return parameter;
    }

    /** The channel key: 1 when the request has none, else what it reads as (null reads as 0). */
    int channelOf (const juce::var& request)
    {
        return requestvalues::hasKey (request, "channel") ? requestvalues::readInt (request, "channel") : 1;
    }

    // The fallback stands in for a missing key only; a key that is present goes through readInt
    // whatever it holds.
    int optionalInt (const juce::var& request, const juce::Identifier& key, int fallback)
    {
        return requestvalues::hasKey (request, key) ? requestvalues::readInt (request, key) : fallback;
    }

    // Channels are 1-based in requests. Callers subtract 1 for the low four bits of the status
    // byte, so this check must come first or a bad channel would spill into the message type.
    bool isChannel (int channel) noexcept { return channel >= 1 && channel <= 16; }

    // For messages with a single data byte, such as channel pressure; the overload below serves
    // those with two.
    void queue (CommandInterface& ci, int status, int data1)
    {
        ci.processor.queueMidiMessage (juce::MidiMessage (status, data1, 0.0));
    }

    void queue (CommandInterface& ci, int status, int data1, int data2)
    {
        ci.processor.queueMidiMessage (juce::MidiMessage (status, data1, data2, 0.0));
    }

    juce::var channelReply (int value, int channel)
    {
        // The var takes shared ownership of the object, so nothing here deletes it.
        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        object->setProperty ("value", value);
        object->setProperty ("channel", channel);
        return juce::var (object);
    }
}

// For example, 0.8 gives 101.6 and so 102, while 0.5 gives exactly 63.5 and so 64, the even
// neighbour. The limit is applied after rounding, which keeps the result a legal data byte.
int velocityByte (float velocity) noexcept
{
    // The default rounding mode rounds a half to the even neighbour.
    return juce::jlimit (0, 127, (int) std::nearbyint (velocity * 127.0f));
}

void getParameters (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    juce::Array<juce::var> entries;

    // The cast reaches the base class's flat parameter list; the processor's own getParameters
    // gives the object that looks parameters up by id.
    for (auto* parameter : static_cast<juce::AudioProcessor&> (ci.processor).getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("id", withId->paramID);
        entry->setProperty ("name", parameter->getName (parameterNameLength));
        entry->setProperty ("value", (double) parameter->getValue());
        // Parameters without a range have no conversion to a plain value, so their entry simply
        // lacks this key.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            entry->setProperty ("actual_value", actualValueOf (*ranged));
        entries.add (juce::var (entry));
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("parameters", entries);
    // Counts the entries listed; parameters skipped for having no id are not included.
    object->setProperty ("count", entries.size());
    reply (juce::var (object));
}

void getParameter (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "id");
    auto* parameter = requestedParameter (ci, id, reply);
    if (parameter == nullptr)
        return;

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("id", id);
    object->setProperty ("value", (double) parameter->getValue());
    object->setProperty ("name", parameter->getName (parameterNameLength));
    object->setProperty ("actual_value", actualValueOf (*parameter));
    reply (juce::var (object));
}

void setParameter (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "id");
    auto* parameter = requestedParameter (ci, id, reply);
    if (parameter == nullptr)
        return;

    // A switch parameter would keep, report and save a value above 1 as it came.
    const auto value = juce::jlimit (0.0f, 1.0f, (float) requestvalues::readNumber (request, "value"));
    // Takes the normalised 0..1 value, not the plain one that getParameter reports as
    // "actual_value", and tells the host of the change.
    parameter->setValueNotifyingHost (value);

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("id", id);
    // Read back from the parameter rather than echoed, so the client sees what it holds after the
    // limit above and any adjustment of its own.
    object->setProperty ("value", (double) parameter->getValue());
    reply (juce::var (object));
}

void triggerNote (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto note = requestvalues::readInt (request, "note");
    if (note < 0 || note > 127)
    {
        reply (CommandInterface::makeResponse (false, "Invalid note (must be 0-127)"));
        return;
    }

    // A velocity outside 0..1 is replaced, not limited: 1.5 with "on" set becomes 0.8, not 1. The
    // test is written as a negation so that NaN, which fails both comparisons, gets the default
    // too.
    const bool on = requestvalues::readFlag (request, "on");
    auto velocity = (float) requestvalues::readNumber (request, "velocity");
    if (! (velocity >= 0.0f && velocity <= 1.0f))
        velocity = on ? 0.8f : 0.0f;

    // The low four bits of both status bytes are 0, so notes go out on channel 1.
    queue (ci, on ? 0x90 : 0x80, note, velocityByte (velocity));

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("note", note);
    // The 0..1 velocity after any replacement, not the byte that was queued.
    object->setProperty ("velocity", (double) velocity);
    object->setProperty ("on", on);
    reply (juce::var (object));
}

void sendMidiCc (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto cc = requestvalues::readInt (request, "cc");
    const auto value = requestvalues::readInt (request, "value");
    const auto channel = channelOf (request);

    // The checks run in a fixed order, so a request with several bad values gets the error of the
    // first one only.
    if (cc < 0 || cc > 127)
        return reply (CommandInterface::makeResponse (false, "Invalid CC number (must be 0-127)"));
    if (value < 0 || value > 127)
        return reply (CommandInterface::makeResponse (false, "Invalid CC value (must be 0-127)"));
    if (! isChannel (channel))
        return reply (CommandInterface::makeResponse (false, "Invalid MIDI channel (must be 1-16)"));

    // Channel 10 gives 0xB0 | 9 = 0xB9. After the checks above the masks change nothing.
    queue (ci, 0xB0 | (channel - 1), cc & 0x7F, value & 0x7F);

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("cc", cc);
    object->setProperty ("value", value);
    object->setProperty ("channel", channel);
    reply (juce::var (object));
}

void sendMidiPitchbend (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // 8192 is the centre of the 14-bit range, so a request without a value returns the bend to
    // rest.
    const auto value = optionalInt (request, "value", 8192);
    const auto channel = channelOf (request);

    if (value < 0 || value > 16383)
        return reply (CommandInterface::makeResponse (false, "Invalid pitchbend value (must be 0-16383)"));
    if (! isChannel (channel))
        return reply (CommandInterface::makeResponse (false, "Invalid MIDI channel (must be 1-16)"));

    // The low seven bits go first, then the high seven: 8192 is sent as 0 and 64, 10000 as 16 and
    // 78.
    queue (ci, 0xE0 | (channel - 1), value & 0x7F, (value >> 7) & 0x7F);
    reply (channelReply (value, channel));
}

void sendMidiChannelPressure (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto value = optionalInt (request, "value", 64);
    const auto channel = channelOf (request);

    if (value < 0 || value > 127)
        return reply (CommandInterface::makeResponse (false, "Invalid channel pressure value (must be 0-127)"));
    if (! isChannel (channel))
        return reply (CommandInterface::makeResponse (false, "Invalid MIDI channel (must be 1-16)"));

    queue (ci, 0xD0 | (channel - 1), value & 0x7F);
    reply (channelReply (value, channel));
}

void wait (CommandInterface&, const juce::var& request, ReplyCallback reply)
{
    const auto milliseconds = requestvalues::readInt (request, "milliseconds");
    if (milliseconds < 1 || milliseconds > 60000)
    {
        reply (CommandInterface::makeResponse (false, "Invalid milliseconds (must be 1-60000)"));
        return;
    }

    // Blocks the calling thread, so on the message thread no other event is handled until it ends.
    // The reply is sent afterwards, which lets a client use it as the end of the pause.
    juce::Thread::sleep (milliseconds);
    reply (CommandInterface::makeResponse (true));
}

void stopAll (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // The engine reset is only requested here; the reply does not wait for it to be carried out.
    ci.processor.stopAllAndRequestReset();
    reply (CommandInterface::makeResponse (true, "All recording and playback stopped, engine reset requested"));
}
}
