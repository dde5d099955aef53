/*
 * Calls the parameter and MIDI tool handlers directly with JSON text and checks both the reply and
 * its effect on the processor. Parameter tests compare replies with the live host parameters,
 * while MIDI tests drain the keyboard queue after each call to see the exact bytes that were
 * queued. The queue and the parameter values are shared by the calls within a test, so leftovers
 * must be drained or reset before a comparison.
 */
#include "automation/ParameterTools.h"
#include "automation/ToolTestSupport.h"
#include "processor/LayerBank.h"
#include "processor/BlockRender.h"
#include "processor/MidiInputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace parametertoolstest
{
// Adds two shortcuts to the tool fixture: one reads back the injected MIDI, the other looks up a
// parameter. That id must exist, since the lookup result is dereferenced without a check.
class ParameterToolsTest : public tooltestsupport::ToolFixture
{
protected:
    /** The bytes of every message waiting for the audio thread, one vector per message. */
    std::vector<std::vector<int>> takeQueuedMidi()
    {
        std::vector<std::vector<int>> messages;
        // Draining empties the queue, so a second call returns just what was queued in between.
        // The bytes are copied out as ints, which lets them be compared with plain number lists.
        processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int)
        {
            messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        });
        return messages;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameters().getParameter (id); }
};

// The value is changed before the call so that the reply has to come from the live parameter and
// not from its default.
TEST_F (ParameterToolsTest, ListsEveryHostParameterInHostOrder)
{
    parameter ("master_volume").setValueNotifyingHost (0.25f);

    const auto reply = call (parametertools::getParameters);
    // The cast reaches the base class's getParameters, the flat list in host order; the
    // processor's own function of that name gives the object used for lookups by id.
    const auto& hostParameters = static_cast<juce::AudioProcessor&> (processor).getParameters();
    const auto* entries = reply["parameters"].getArray();
    ASSERT_NE (entries, nullptr);
    ASSERT_EQ (entries->size(), hostParameters.size());
    // The total is fixed here, so adding or removing a host parameter makes this line fail until
    // the number is updated.
    EXPECT_EQ ((int) reply["count"], 933);

    for (int i = 0; i < entries->size(); ++i)
    {
        const auto& entry = entries->getReference (i);
        auto* host = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (host, nullptr);
        ASSERT_EQ (entry["id"].toString(), host->paramID) << i;
        EXPECT_LE (entry["name"].toString().length(), 100);
        EXPECT_EQ (entry["name"].toString(), host->getName (100));
        // Key order is part of the reply. In this list actual_value is the fourth key, while the
        // single-parameter reply tested further down has name in that place.
        EXPECT_EQ (entry.getDynamicObject()->getProperties().getName (3).toString(), "actual_value");
    }

    const auto& volume = parameter ("master_volume");
    for (const auto& entry : *entries)
        if (entry["id"] == juce::var ("master_volume"))
        {
            EXPECT_DOUBLE_EQ ((double) entry["value"], (double) 0.25f);
            EXPECT_DOUBLE_EQ ((double) entry["actual_value"], (double) volume.convertFrom0to1 (0.25f));
        }
}

// Ids are matched by case, so "MASTER_VOLUME" is unknown to both the getter and the setter. The
// value is the normalised one from 0 to 1; actual_value is the same setting converted to the
// parameter's own range.
TEST_F (ParameterToolsTest, GetAndSetParameter)
{
    EXPECT_EQ (json (call (parametertools::getParameter)), R"({"success": false, "error": "Missing parameter id"})");
    EXPECT_EQ (json (call (parametertools::getParameter, R"({"id": "MASTER_VOLUME"})")),
               R"({"success": false, "error": "Unknown parameter: MASTER_VOLUME"})");
    EXPECT_EQ (json (call (parametertools::setParameter, R"({"id": "MASTER_VOLUME", "value": 0.5})")),
               R"({"success": false, "error": "Unknown parameter: MASTER_VOLUME"})");
    EXPECT_EQ (json (call (parametertools::setParameter, R"({"value": 0.5})")), R"({"success": false, "error": "Missing parameter id"})");

    // Above 1 lands on 1, on a continuous parameter and on a switch alike.
    for (const auto* id : { "master_volume", "tint_enabled" })
    {
        const auto reply = call (parametertools::setParameter, juce::String (R"({"id": ")") + id + R"(", "value": 1.5})");
        EXPECT_EQ (json (reply), juce::String (R"({"success": true, "id": ")") + id + R"(", "value": 1.0})");
        EXPECT_EQ (parameter (id).getValue(), 1.0f) << id;
    }

    // A request without a value is not refused: it reads as 0 and sets the parameter to 0.
    EXPECT_EQ (json (call (parametertools::setParameter, R"({"id": "master_volume"})")),
               R"({"success": true, "id": "master_volume", "value": 0.0})");

    parameter ("master_volume").setValueNotifyingHost (0.5f);
    const auto reply = call (parametertools::getParameter, R"({"id": "master_volume"})");
    const auto& keys = reply.getDynamicObject()->getProperties();
    ASSERT_EQ (keys.size(), 5);
    EXPECT_EQ (keys.getName (2).toString(), "value");
    EXPECT_EQ (keys.getName (3).toString(), "name");
    EXPECT_EQ ((double) reply["value"], 0.5);
    EXPECT_EQ (reply["name"].toString(), "Master Volume");
    EXPECT_DOUBLE_EQ ((double) reply["actual_value"], (double) parameter ("master_volume").convertFrom0to1 (0.5f));
}

// A product ending in exactly one half goes to the even neighbour: 62.5 becomes 62, and 0.5 * 127
// = 63.5 becomes 64. Both are needed, because always rounding halves up would give 63 for the
// first, and cutting off would give 63 for the second.
TEST_F (ParameterToolsTest, VelocityRoundsHalvesToEven)
{
    // A float velocity whose product with 127 is exactly 62.5.
    auto v = 62.5f / 127.0f;
    // Division may leave the product slightly off the tie, so v moves by single float steps, first
    // up until the product is at least 62.5, then down until it is no more than that.
    while (v * 127.0f < 62.5f)
        v = std::nextafter (v, 1.0f);
    while (v * 127.0f > 62.5f)
        v = std::nextafter (v, 0.0f);
    // Without an exact tie the first check below would prove nothing about halves, so the test
    // stops here.
    ASSERT_EQ (v * 127.0f, 62.5f);

    EXPECT_EQ (parametertools::velocityByte (v), 62);
    EXPECT_EQ (parametertools::velocityByte (0.5f), 64);
    EXPECT_EQ (parametertools::velocityByte (0.0f), 0);
    EXPECT_EQ (parametertools::velocityByte (1.0f), 127);
}

// Each row is one call with its exact reply and the bytes it must queue. The low half of the
// status byte is the channel minus one, so channel 16 turns 0xB0 into 0xBF. Note velocity is
// capped at 0.8: a request of 2.0 gives 0.8 * 127 = 101.6, stored as 102. Pitchbend is split into
// two 7-bit halves, low one first, so 8192 = 64 * 128 becomes 0x00, 0x40. A null number reads as
// 0, which is an invalid channel but a valid pressure, while an absent one takes its default.
TEST_F (ParameterToolsTest, InjectedMidiBytes)
{
    // Discards whatever is already waiting, so the first row is compared with its own bytes alone.
    takeQueuedMidi();

    const struct
    {
        Handler handler;
        const char* request;
        const char* reply;
        std::vector<int> bytes; // empty: nothing queued
    } cases[] = {
        { parametertools::triggerNote, R"({"note": 60, "on": true, "velocity": 2.0})", R"({"success": true, "note": 60, "velocity": 0.800000011920929, "on": true})", { 0x90, 60, 102 } },
        { parametertools::triggerNote, R"({"note": 60, "on": true})", R"({"success": true, "note": 60, "velocity": 0.0, "on": true})", { 0x90, 60, 0 } },
        { parametertools::triggerNote, R"({"note": 61, "on": false, "velocity": 0.5})", R"({"success": true, "note": 61, "velocity": 0.5, "on": false})", { 0x80, 61, 64 } },
        { parametertools::triggerNote, R"({"note": 62, "on": false, "velocity": -1})", R"({"success": true, "note": 62, "velocity": 0.0, "on": false})", { 0x80, 62, 0 } },
        { parametertools::triggerNote, R"({"note": 128, "on": true})", R"j({"success": false, "error": "Invalid note (must be 0-127)"})j", {} },
        { parametertools::triggerNote, R"({"note": -1, "on": true})", R"j({"success": false, "error": "Invalid note (must be 0-127)"})j", {} },

        // Checks run in order: the first failing one answers.
        { parametertools::sendMidiCc, R"({"cc": 200, "value": 300, "channel": 0})", R"j({"success": false, "error": "Invalid CC number (must be 0-127)"})j", {} },
        { parametertools::sendMidiCc, R"({"cc": 7, "value": 300, "channel": 0})", R"j({"success": false, "error": "Invalid CC value (must be 0-127)"})j", {} },
        { parametertools::sendMidiCc, R"({"cc": 7, "value": 100, "channel": null})", R"j({"success": false, "error": "Invalid MIDI channel (must be 1-16)"})j", {} },
        { parametertools::sendMidiCc, R"({"cc": 7, "value": 100})", R"({"success": true, "cc": 7, "value": 100, "channel": 1})", { 0xB0, 7, 100 } },
        { parametertools::sendMidiCc, R"({"cc": 1, "value": 0, "channel": 16})", R"({"success": true, "cc": 1, "value": 0, "channel": 16})", { 0xBF, 1, 0 } },

        { parametertools::sendMidiPitchbend, "{}", R"({"success": true, "value": 8192, "channel": 1})", { 0xE0, 0x00, 0x40 } },
        { parametertools::sendMidiPitchbend, R"({"value": 16383, "channel": 2})", R"({"success": true, "value": 16383, "channel": 2})", { 0xE1, 0x7F, 0x7F } },
        { parametertools::sendMidiPitchbend, R"({"value": 16384, "channel": 0})", R"j({"success": false, "error": "Invalid pitchbend value (must be 0-16383)"})j", {} },
        { parametertools::sendMidiPitchbend, R"({"value": 0, "channel": 17})", R"j({"success": false, "error": "Invalid MIDI channel (must be 1-16)"})j", {} },

        { parametertools::sendMidiChannelPressure, "{}", R"({"success": true, "value": 64, "channel": 1})", { 0xD0, 64 } },
        { parametertools::sendMidiChannelPressure, R"({"value": 128})", R"j({"success": false, "error": "Invalid channel pressure value (must be 0-127)"})j", {} },
        { parametertools::sendMidiChannelPressure, R"({"value": null})", R"({"success": true, "value": 0, "channel": 1})", { 0xD0, 0 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (json (call (c.handler, c.request)), juce::String (c.reply)) << c.request;

        const auto queued = takeQueuedMidi();
        // A refused request must leave the queue empty, and an accepted one must add exactly one
        // message.
        if (c.bytes.empty())
            EXPECT_TRUE (queued.empty()) << c.request;
        else
            EXPECT_EQ (queued, std::vector<std::vector<int>> { c.bytes }) << c.request;
    }
}

// Both limits belong to the valid range, so 60001 is refused at once instead of waiting. A missing
// value is refused like 0.
TEST_F (ParameterToolsTest, WaitBounds)
{
    for (const auto* text : { "{}", R"({"milliseconds": 0})", R"({"milliseconds": -5})", R"({"milliseconds": 60001})" })
        EXPECT_EQ (json (call (parametertools::wait, text)), R"j({"success": false, "error": "Invalid milliseconds (must be 1-60000)"})j") << text;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (json (call (parametertools::wait, R"({"milliseconds": 30})")), R"({"success": true})");
    // Only a lower bound is checked, since a sleeping thread may wake later than asked; the steady
    // clock can't be moved back by a change of system time.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (30));
}

// Sets up a recording layer, a selected layer, active toolbar playback and a held note, so that
// stopAll has something to clear in each place.
TEST_F (ParameterToolsTest, StopAllLeavesNothingRecordingSelectedOrSounding)
{
    processor.ensurePrepared();
    processor.setLayerRecording (3, true);
    processor.setSelectedLayer (2);
    processor.setToolbarPlayActive (true);
    call (parametertools::triggerNote, R"({"note": 64, "on": true, "velocity": 0.7})");
    // Confirms that the note registers as held straight after the call, without a block being
    // rendered; otherwise the later check that it was released could pass for nothing.
    ASSERT_TRUE (processor.getMidiInputs().getHeldNote (1, 64).held);

    EXPECT_EQ (json (call (parametertools::stopAll)),
               R"({"success": true, "message": "All recording and playback stopped, engine reset requested"})");

    for (int layer = 0; layer < 8; ++layer)
        EXPECT_FALSE (processor.isLayerRecording (layer)) << layer;
    // A selected layer of -1 means that none is selected; 0 would be a real layer.
    EXPECT_EQ (processor.getLayerBank().getSelectedLayer(), -1);
    EXPECT_FALSE (processor.getMidiInputs().isToolbarPlayActive());
    EXPECT_FALSE (processor.getMidiInputs().getHeldNote (1, 64).held);
    EXPECT_FALSE (processor.getMidiInputs().getHeldNote (1, 60).held);
    // The engine reset is only requested by the call, so what can be seen here is the pending flag
    // and not a finished reset.
    EXPECT_TRUE (processor.getBlockRender().isResetPending());

    // On an idle instance it answers the same.
    EXPECT_TRUE ((bool) call (parametertools::stopAll)["success"]);
}
} // namespace parametertoolstest
