/*
 * Exercises the command interface from both ends: requests sent through its socket by a client on
 * another thread, and JSON text handed straight to the dispatcher. The test thread is the message
 * thread, so a command that needs it is answered only while the test runs the message loop; a few
 * commands are answered on the pipe thread without it. Tests stop the loop, remove the editor or
 * destroy the interface at chosen moments to see how a waiting request ends. Others cover how
 * socket names are chosen and how request values are converted.
 */
#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "automation/pipe-client/PipeClient.h"
#include "common/StartupSettings.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"

#include "automation/PipeTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <sys/stat.h>

namespace commandinterfacetest
{
using Clock = std::chrono::steady_clock;

// Compared word for word with the reply a client gets when the message thread does not respond in
// time.
const juce::String timeOutText = "Timed out waiting for the message thread. If this command was sent from a host script, "
                                 "that script IS the message thread and cannot be blocked waiting on itself.";

class CommandInterfaceTest : public ::testing::Test
{
protected:
    // The startup settings outlive a single test. Without the reset, a window title set in one
    // test would change the socket names in the next.
    void TearDown() override { startup::resetStartupSettings(); }

    // Each call builds another interface over the same editor and processor, as the tests of
    // socket names need. The default wait of 10 s is longer than the client's 5 s, so a short
    // value is passed where the time-out reply itself is tested.
    std::unique_ptr<CommandInterface> makeInterface (int messageTimeoutMs = 10000)
    {
        return std::make_unique<CommandInterface> (*editor, processor, model, dataFolder, registry, messageTimeoutMs);
    }

    /** Sends one request from another thread while this (message) thread runs the loop. */
    pipeclient::Result send (const juce::String& path, const juce::String& text, bool pump = true, int timeoutMs = 5000)
    {
        // The strings are copied into the task, which runs on its own thread and shares nothing
        // with the caller.
        auto pending = std::async (std::launch::async, [p = path.toStdString(), t = text.toStdString(), timeoutMs]
                                   { return pipeclient::request (p, t, timeoutMs); });
        if (pump)
            testsupport::pumpMessagesUntil ([&] { return pending.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                            timeoutMs + 1000);
        // Without pumping, this call blocks the message thread until the client finishes, which is
        // how a busy host is imitated.
        return pending.get();
    }

    /** The dispatcher's reply to a text, on this thread. */
    juce::var dispatch (CommandInterface& ci, const juce::String& text)
    {
        juce::var result;
        int replies = 0;
        // This goes past the socket and its thread, so the reply must come before the call
        // returns; the count also catches a command that replies twice.
        ci.executeCommand (text, [&] (const juce::var& value) { result = value; ++replies; });
        EXPECT_EQ (replies, 1) << text;
        return result;
    }

    testsupport::ScopedUserDataFolder userData;
    // The socket folder is set up before a test can create an interface, because the interface
    // claims its socket during construction. Interfaces are local to the tests and so are gone
    // before these members are destroyed.
    pipetestsupport::ScopedSocketFolder sockets;
    CorvaneAudioProcessor processor;
    std::unique_ptr<juce::Component> editor = std::make_unique<juce::Component>();
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
};

TEST_F (CommandInterfaceTest, HelpOverTheSocketListsTheWholeTableInOrder)
{
    auto ci = makeInterface();
    ASSERT_TRUE (ci->isServing());
    EXPECT_EQ (ci->getPipeName(), sockets.pathOf ("corvane"));

    const auto result = send (ci->getPipeName(), "{\"command\": \"help\", \"commandId\": 7}");
    ASSERT_EQ (result.code, pipeclient::exitReply) << result.error;
    // The reply is JSON laid out over several lines, with CR LF line ends.
    EXPECT_NE (result.reply.find ("\r\n"), std::string::npos);

    const auto reply = pipetestsupport::parseJson (result.reply);
    EXPECT_TRUE ((bool) reply["success"]);
    // The request carried an id of 7, but it is not echoed; a client has to match replies by their
    // order.
    EXPECT_FALSE (reply.getDynamicObject()->hasProperty ("commandId"));

    const auto& commands = reply["commands"].getDynamicObject()->getProperties();
    // The checks stop the test here if the table has another size, since index 143 below must
    // exist. Adding a command means changing both counts, and the last name if it goes at the end.
    ASSERT_EQ (commands.size(), 144);
    ASSERT_EQ (CommandInterface::getNumCommands(), 144);
    EXPECT_EQ (commands.getName (0).toString(), "capture_render");
    EXPECT_EQ (commands.getName (143).toString(), "get_instance_signature");
    for (int i = 0; i < commands.size(); ++i)
    {
        // The help reply has to follow the order of the command table, so both are walked with one
        // index.
        EXPECT_EQ (commands.getName (i).toString(), CommandInterface::getCommandName (i));
        EXPECT_TRUE (commands.getValueAt (i).toString().isNotEmpty()) << commands.getName (i).toString();
    }

    EXPECT_EQ (reply["commands"]["help"].toString(), "Show this command list");
    EXPECT_EQ (reply["commands"]["reload_resources"].toString(), "Force hot-reload of YAML resources");
    EXPECT_EQ (reply["commands"]["get_layer_content"].toString(), "Check layer content. Params: layer (opt, 1-8)");
    EXPECT_EQ (reply["commands"]["click_record"].toString(),
               juce::String::fromUTF8 ("Control record button. Params: layer (1-8), latched (bool, opt) \xe2\x80\x94 true starts a "
                                       "sustained latched record session for automation; false simulates a press/release click"));
    // The same range appears in the layer descriptions checked above.
    EXPECT_EQ (layerRangeText(), "1-8");
}

TEST_F (CommandInterfaceTest, TheDispatcherAnswersEveryShapeOfRequest)
{
    auto ci = makeInterface();

    // Text that does not parse to a JSON object is refused as a whole. An object is looked up by
    // its exact command name: capitals and leading spaces count, and preset.tag does not match as
    // the beginning of preset.tag.add. The last case finds its command and fails on a missing
    // parameter instead.
    const struct { const char* request; const char* error; } cases[] = {
        { "not json", "Invalid command format" },
        { "", "Invalid command format" },
        { "[]", "Invalid command format" },
        { "\"help\"", "Invalid command format" },
        { "42", "Invalid command format" },
        { "{}", "Unknown command: " },
        { "{\"command\": \"HELP\"}", "Unknown command: HELP" },
        { "{\"command\": \" help\"}", "Unknown command:  help" },
        { "{\"command\": \"preset.tag\"}", "Unknown command: preset.tag" },
        { "{\"command\": \"preset.tag.add\", \"tag\": \"x\"}", "Missing preset_id" },
    };

    for (const auto& c : cases)
    {
        const auto reply = dispatch (*ci, c.request);
        // Two object values are equal only if they are the same object, so the replies are
        // compared as JSON text.
        EXPECT_EQ (juce::JSON::toString (reply, true),
                   juce::JSON::toString (CommandInterface::makeResponse (false, c.error), true)) << c.request;
    }

    // Deep nesting is refused before the parser could recurse into it.
    const auto deep = "{\"command\": \"help\", \"x\": " + juce::String::repeatedString ("[", 100000) + "}";
    // Recursion once per bracket could exhaust the stack and end the whole test program, so
    // getting any reply here is part of the check.
    EXPECT_EQ (dispatch (*ci, deep)["error"].toString(), "Invalid command format");

    // So is an integer too long for the parser's 64-bit accumulator.
    const auto huge = "{\"command\": \"help\", \"x\": " + juce::String::repeatedString ("9", 40) + "}";
    // A signed 64-bit integer holds at most 19 digits; this number has 40.
    EXPECT_EQ (dispatch (*ci, huge)["error"].toString(), "Invalid command format");

    const auto withId = dispatch (*ci, "{\"command\": \"help\", \"commandId\": \"abc\"}");
    // Both replies have the same text, so an id in the request changes nothing.
    EXPECT_EQ (juce::JSON::toString (withId), juce::JSON::toString (dispatch (*ci, "{\"command\": \"help\"}")));

    EXPECT_EQ (juce::JSON::toString (CommandInterface::makeResponse (true), true), "{\"success\": true}");
    // The text goes under "message" on success and under "error" on failure, as the table of cases
    // above shows; without a text there is only the success flag.
    EXPECT_EQ (juce::JSON::toString (CommandInterface::makeResponse (true, "m"), true), "{\"success\": true, \"message\": \"m\"}");
}

TEST_F (CommandInterfaceTest, ReloadAndQuitReplyAtOnce)
{
    auto ci = makeInterface();

    // The callback is optional, and without one the command reports a failure.
    EXPECT_EQ (dispatch (*ci, "{\"command\": \"reload_resources\"}")["error"].toString(), "No reload callback registered");

    int reloads = 0;
    ci->reloadCallback = [&] { ++reloads; };
    const auto reloaded = dispatch (*ci, "{\"command\": \"reload_resources\"}");
    EXPECT_TRUE ((bool) reloaded["success"]);
    EXPECT_EQ (reloaded["message"].toString(), "Resources reloaded");
    // The counter is read straight after the reply, so the callback has run by then, and just
    // once.
    EXPECT_EQ (reloads, 1);

    // Without an application object (the plug-in) quit only replies.
    const auto quit = send (ci->getPipeName(), "{\"command\": \"quit\"}");
    ASSERT_EQ (quit.code, pipeclient::exitReply);
    EXPECT_EQ (pipetestsupport::parseJson (quit.reply)["message"].toString(), "Quitting");
    // Gives anything that quit may have put on the message queue the chance to run before the
    // interface is checked.
    testsupport::pumpMessagesFor (50);
    EXPECT_TRUE (ci->isServing());
}

TEST_F (CommandInterfaceTest, ABlockedMessageThreadStillAnswersPipeThreadCommands)
{
    // The short limit of 400 ms keeps the wait for the time-out reply brief and well below the
    // client's 5 s.
    auto ci = makeInterface (400);

    // This thread does not run the loop: only the pipe thread can answer.
    const auto start = Clock::now();
    // A message-thread answer would be the time-out reply, not the instance's report.
    const auto info = send (ci->getPipeName(), "{\"command\": \"get_instance_info\"}", false);
    ASSERT_EQ (info.code, pipeclient::exitReply);
    EXPECT_EQ (pipetestsupport::parseJson (info.reply)["pipe_name"].toString(), ci->getPipeName());

    // Unlike the request before it, help needs the message thread, which is blocked inside this
    // call.
    const auto help = send (ci->getPipeName(), "{\"command\": \"help\"}", false);
    const auto waited = pipetestsupport::millisecondsOf (Clock::now() - start);
    ASSERT_EQ (help.code, pipeclient::exitReply);
    const auto reply = pipetestsupport::parseJson (help.reply);
    EXPECT_FALSE ((bool) reply["success"]);
    EXPECT_EQ (reply["error"].toString(), timeOutText);
    // The clock started before the first request, so this is a lower bound: the interface must
    // have waited its full limit before giving up.
    EXPECT_GE (waited, 400);

    // The abandoned request does not run later, and the next one is served as usual.
    const auto next = send (ci->getPipeName(), "{\"command\": \"help\"}");
    ASSERT_EQ (next.code, pipeclient::exitReply);
    EXPECT_TRUE ((bool) pipetestsupport::parseJson (next.reply)["success"]);

    juce::String routed;
    // Called directly, this skips the choice of thread that a request from the socket goes
    // through. A command without a pipe-thread version gets an error that names it, rather than no
    // reply.
    ci->executeOnPipeThread ("{\"command\": \"help\"}", [&] (const juce::var& v) { routed = v["error"].toString(); });
    EXPECT_EQ (routed, "Command 'help' was routed to the pipe thread but has no off-message-thread implementation.");
    EXPECT_TRUE (CommandInterface::isPipeThreadCommand ("get_bus_negotiation"));
    // The lookup is case-sensitive here too.
    EXPECT_FALSE (CommandInterface::isPipeThreadCommand ("Get_instance_info"));
}

TEST_F (CommandInterfaceTest, AGoneEditorOrInterfaceEndsAWaitingRequest)
{
    auto ci = makeInterface();

    // Editor gone while the request waits in the queue: the reply is null.
    auto pending = std::async (std::launch::async, [p = ci->getPipeName().toStdString()]
                               { return pipeclient::request (p, "{\"command\": \"help\"}", 5000); });
    // Gives the request time to reach the server and be queued. This thread is not running the
    // loop, so the request cannot be handled yet.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    // The editor has to go before the loop runs; the queued request then finds it missing.
    editor.reset();
    testsupport::pumpMessagesUntil ([&] { return pending.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 6000);
    const auto gone = pending.get();
    ASSERT_EQ (gone.code, pipeclient::exitReply);
    // An empty value is written as the text null, so the client still receives a complete reply.
    EXPECT_EQ (gone.reply, "null");

    // Interface destroyed while its pipe thread waits for the message thread.
    editor = std::make_unique<juce::Component>();
    // The new interface is built before the old one is destroyed, so both exist for a moment and
    // the new one cannot take the old one's socket name. The request below therefore asks for the
    // name again.
    ci = makeInterface();
    auto waiting = std::async (std::launch::async, [p = ci->getPipeName().toStdString()]
                               { return pipeclient::request (p, "{\"command\": \"help\"}", 5000); });
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    const auto start = Clock::now();
    // The destructor runs on the very thread that the pipe thread is waiting for. It has to end
    // that wait; otherwise it could hang until the 10 s limit, far beyond the second allowed here.
    ci.reset();
    EXPECT_LT (pipetestsupport::millisecondsOf (Clock::now() - start), 1000);

    const auto ended = waiting.get();
    // Both endings are accepted, because it depends on timing whether a null reply still goes out
    // before the connection closes.
    EXPECT_TRUE (ended.code == pipeclient::exitNoReply || ended.reply == "null") << ended.reply;

    // The queued message finds the interface gone and does nothing.
    testsupport::pumpMessagesFor (50);
}

TEST_F (CommandInterfaceTest, NamesAreTakenInTurnAndATakenTitleIsNotVaried)
{
    auto first = makeInterface();
    auto second = makeInterface();
    EXPECT_EQ (first->getPipeName(), sockets.pathOf ("corvane"));
    // The first name has no number and counting starts at 2.
    EXPECT_EQ (second->getPipeName(), sockets.pathOf ("corvane-2"));
    ASSERT_TRUE (second->isServing());

    // A killed instance's socket is reclaimed by the next one.
    second.reset();
    auto third = makeInterface();
    EXPECT_EQ (third->getPipeName(), sockets.pathOf ("corvane-2"));

    startup::setStartupWindowTitle ("a/b:c? ");
    auto titled = makeInterface();
    // The slash, colon and question mark each become an underscore, and the space at the end is
    // trimmed.
    EXPECT_EQ (titled->getPipeName(), sockets.pathOf ("corvane-a_b_c_"));

    // A title names one instance: another with the same safe form serves no numbered socket.
    for (const auto* title : { "a/b:c? ", "a:b/c?" })
    {
        // Both titles shorten to a_b_c_, the first because it is identical and the second although
        // its characters differ.
        startup::setStartupWindowTitle (title);
        testsupport::StderrCapture capture;
        auto alike = makeInterface();
        // The error output is collected before the checks, so messages from failing checks do not
        // end up in it.
        const auto log = capture.finish();
        EXPECT_FALSE (alike->isServing()) << title;
        EXPECT_FALSE (juce::File (sockets.pathOf ("corvane-a_b_c_-2")).exists()) << title;
        EXPECT_NE (log.find (("ERROR: CommandInterface: no free command pipe (last tried " + sockets.pathOf ("corvane-a_b_c_") + ")").toStdString()),
                   std::string::npos) << log;
    }
    // The failed attempts must leave the socket of the running interface alone.
    EXPECT_TRUE (titled->isServing());
}

TEST_F (CommandInterfaceTest, WithEveryNameTakenOrABadFolderItLogsAndServesNothing)
{
    std::vector<std::unique_ptr<CommandInterface>> all;
    for (int i = 0; i < 32; ++i)
        all.push_back (makeInterface());
    // 32 interfaces use corvane and then corvane-2 to corvane-32, which is the last name tried.
    EXPECT_EQ (all.back()->getPipeName(), sockets.pathOf ("corvane-32"));

    testsupport::StderrCapture capture;
    auto extra = makeInterface();
    const auto log = capture.finish();
    EXPECT_FALSE (extra->isServing());
    EXPECT_NE (log.find (("ERROR: CommandInterface: no free command pipe (last tried " + sockets.pathOf ("corvane-32") + ")").toStdString()),
               std::string::npos) << log;
    // Frees all names first, so that the refusal below can only come from the permissions of the
    // folder.
    all.clear();
    extra.reset();

    ::chmod (sockets.folder().toRawUTF8(), 0755);
    // With mode 0755 other users can enter the folder. The interface then logs the reason and
    // serves nothing, although its names are free.
    testsupport::StderrCapture badFolder;
    auto refused = makeInterface();
    const auto folderLog = badFolder.finish();
    EXPECT_FALSE (refused->isServing());
    EXPECT_NE (folderLog.find ("open to other users"), std::string::npos) << folderLog;
}

TEST (PipeSuffix, UnsafeCharactersBecomeUnderscoresAndTheSuffixFitsASocketPath)
{
    // Spaces are trimmed at the ends but kept inside, and dots stay, unlike in capture file names.
    // Control characters such as tab become underscores, while letters outside ASCII pass
    // unchanged.
    const struct { const char* title; const char* suffix; } cases[] = {
        { "a/b:c? ", "a_b_c_" },
        { "  spaced out  ", "spaced out" },
        { "\\*\"<>|", "______" },
        { "tab\there\x01", "tab_here_" },
        { "../up", ".._up" },
        { "\xc3\xbc-ok", "\xc3\xbc-ok" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CommandInterface::sanitisePipeSuffix (juce::String::fromUTF8 (c.title)), juce::String::fromUTF8 (c.suffix)) << c.title;

    // Cut at a character boundary: 31 two-byte characters after one byte fill 63 of 64.
    const auto cut = CommandInterface::sanitisePipeSuffix ("x" + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 40));
    // The input has 1 + 40 * 2 = 81 bytes. A 32nd two-byte character would end at byte 65, so the
    // cut falls before it and leaves no half character.
    EXPECT_EQ (cut.getNumBytesAsUTF8(), 63u);
    // The longest folder uses the largest 32-bit user id. The prefix has 37 bytes, the suffix up
    // to 64, and 3 more match a number such as -32, which makes 104. The 1 taken off is the
    // terminator counted by sizeof.
    EXPECT_LE (sizeof ("/run/user/4294967295/corvane/corvane-") - 1 + 64 + 3, localsocket::maxPathBytes());
}

TEST (RequestValues, ReadAsTheFrameworkConvertsJson)
{
    const auto request = juce::JSON::parse (R"({"t": "true", "y": " YES ", "one": 1, "f": "false", "zero": 0, "nul": null,
        "frac": 2.9, "neg": -3.7, "text": " 3x", "plus": "+3", "b": true, "arr": [1], "obj": {"a": 1}})");

    // Flags accept true and yes in any case and with spaces around them, or text that starts with
    // a number other than zero. Integers drop the fraction towards zero, so -3.7 gives -3, and
    // text is read up to the first character that does not fit. Arrays and objects count as true
    // but have no integer value.
    const struct { const char* key; bool flag; int integer; } cases[] = {
        { "t", true, 0 },      { "y", true, 0 },     { "one", true, 1 },   { "f", false, 0 },
        { "zero", false, 0 },  { "nul", false, 0 },  { "frac", true, 2 },  { "neg", true, -3 },
        { "text", true, 3 },   { "plus", true, 3 }, { "b", true, 1 },     { "missing", false, 0 },
        { "arr", true, 0 },    { "obj", true, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (requestvalues::readFlag (request, c.key), c.flag) << c.key;
        EXPECT_EQ (requestvalues::readInt (request, c.key), c.integer) << c.key;
    }

    // Numbers beyond the int range saturate rather than overflow.
    const auto huge = juce::JSON::parse (R"({"big": 1e300, "small": -1e300, "wide": 1099511627776, "digits": "99999999999999999999",
        "negdigits": " -99999999999999999999x"})");
    EXPECT_EQ (requestvalues::readInt (huge, "big"), std::numeric_limits<int>::max());
    EXPECT_EQ (requestvalues::readInt (huge, "small"), std::numeric_limits<int>::min());
    // The value is 2 to the power of 40, whose low 32 bits are zero; merely cutting it to an int
    // would give 0.
    EXPECT_EQ (requestvalues::readInt (huge, "wide"), std::numeric_limits<int>::max());
    EXPECT_EQ (requestvalues::readInt (huge, "digits"), std::numeric_limits<int>::max());
    // The leading space and the trailing letter are tolerated here as well, and the sign decides
    // which end of the range is used.
    EXPECT_EQ (requestvalues::readInt (huge, "negdigits"), std::numeric_limits<int>::min());
    EXPECT_TRUE (requestvalues::readFlag (huge, "digits"));
    EXPECT_EQ (requestvalues::toInt (huge["big"]), std::numeric_limits<int>::max());

    // Text that reads as no finite number, and numbers too large for single precision, give 0.
    const auto odd = juce::JSON::parse (R"({"nan": "nan", "inf": "-inf", "big": 1e300})");
    EXPECT_EQ (requestvalues::readNumber (odd, "nan"), 0.0);
    EXPECT_EQ (requestvalues::readNumber (odd, "inf"), 0.0);
    EXPECT_EQ (requestvalues::readNumber (odd, "big"), 1e300);
    // The largest float is about 3.4e38, so 1e300 would turn into infinity; the result is 0
    // instead, while the double above keeps the value.
    EXPECT_EQ (requestvalues::toFloat (odd["big"]), 0.0f);

    EXPECT_DOUBLE_EQ (requestvalues::readNumber (request, "frac"), 2.9);
    EXPECT_DOUBLE_EQ (requestvalues::readNumber (request, "b"), 1.0);
    EXPECT_EQ (requestvalues::readText (request, "one"), "1");
    // A boolean reads as the digit 1, not as the word true.
    EXPECT_EQ (requestvalues::readText (request, "b"), "1");
    EXPECT_EQ (requestvalues::readText (request, "missing"), "");
    // This tells a key holding null from an absent one, which readFlag and readInt cannot: both
    // give false and 0 for either.
    EXPECT_TRUE (requestvalues::hasKey (request, "nul"));
    EXPECT_FALSE (requestvalues::hasKey (request, "missing"));
}
}
