/*
 * Checks the automation commands that read and change the nine Vortane units, by sending JSON
 * requests through the command dispatcher and comparing the replies with the processor's own data.
 * Most checks run on a real editor: a test writes a unit directly, sends a request, then reads the
 * reply, the unit or the widget. One test puts a plain component in the editor's place to show
 * what still works without the Vortane tab. The last fixture renders a held note on a second
 * thread while requests read and stop the voice's rotation. Requests count units from 1, whereas
 * the underlying array and the tab's widgets count from 0.
 */
#include "automation/VortaneTools.h"
#include "automation/RequestValues.h"
#include "persistence/PresetBrowserModel.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/vortane/VortaneTabComponent.h"
#include "ui/vortane/VortaneWidget.h"

#include "automation/ToolEditorFixture.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vortanetoolstest
{
using tooleditorfixture::errorOf;
using tooleditorfixture::request;

// Property names come back in the order they were added to the object, and juce::StringArray
// compares in order, so an expectation built on this fixes the key order of a reply as well as its
// key set. A value that is not an object gives an empty list, which then fails the comparison
// instead of crashing.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// Points are appended in the order given, in x/y coordinates, and the path is left open; a test
// that needs a closed path calls closeAt itself. The type defaults to attack, so a release path
// needs it passed explicitly.
VortanePath pathThrough (std::initializer_list<std::pair<float, float>> points, int type = VortanePath::attack)
{
    VortanePath path (type);
    for (const auto& [x, y] : points)
        path.appendPoint (VortanePoint (x, y));
    return path;
}

// The given position serves as both the current and the mouse-down position, and the event is
// marked as not dragged. A drag built with this therefore reports no distance from its start; a
// component under test sees movement only by comparing successive events.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}

struct VortaneTools : testing::Test
{
    tooleditorfixture::EditorWithTools session;

    // Takes the unit number as the requests do, 1 to 9, and returns a reference to the live data:
    // unit (9) is array element 8. The number is not checked here, so 0 would reach in front of
    // the first element. Writes through the reference bypass the commands and do not refresh the
    // widgets.
    VortaneData& unit (int number) { return session.processor.getModulationHub().getVortaneDefinitions()[number - 1]; }
    VortaneTabComponent* tab() const { return session.editor->getVortaneTab(); }
};

TEST_F (VortaneTools, UnitNumbersOutsideOneToNineAreRefusedFirst)
{
    const char* const commands[] = { "get_vortane_state", "get_vortane", "set_vortane", "clear_vortane_voice_state",
                                     "set_vortane_grid", "get_vortane_points", "set_vortane_static_mode" };
    // The void value stands for a request without an index key; the loop skips setting the key for
    // it. The other three lie just outside the range on either side or below zero, so a missing
    // index and a bad one must give the same message.
    const juce::var badIndices[] = { 0, 10, -1, juce::var() };

    for (const auto* command : commands)
    {
        for (const auto& index : badIndices)
        {
            // Every other key is wrong too: the index is tested before anything else.
            auto r = request (command, { { "xml", "" }, { "path_type", "sideways" } });
            if (! index.isVoid())
                r.getDynamicObject()->setProperty ("index", index);
            EXPECT_EQ (errorOf (session.run (r)), "Invalid index (must be 1-9 for C1-C9)") << command << " " << index.toString();
        }
    }

    // Nine is the upper edge of the range: it must be accepted and named C9, which catches a bound
    // that is one too low.
    const auto nine = session.run (request ("get_vortane", { { "index", 9 } }));
    EXPECT_TRUE (nine["success"]);
    EXPECT_EQ (nine["vortane"].toString(), "C9");
    EXPECT_EQ (keysOf (nine), juce::StringArray ({ "success", "vortane", "xml" }));
}

TEST_F (VortaneTools, StateReportsPathsSettingsAndTheTransformLock)
{
    unit (2).setAttackPath (pathThrough ({ { 0.5f, 0.1f }, { 0.8f, 0.5f }, { 0.5f, 0.8f } }));
    // Passing -1 still leaves the path closed, as the is_closed check further down confirms. The
    // untouched release path reports -1 as its closure index, so is_closed is the key to read for
    // whether a path is closed.
    unit (2).attackPath.closeAt (-1);
    unit (2).setBeats (4.0f);

    struct Case { float scale, bias; bool locked; };
    // The rows probe the tolerance around the defaults of scale 1 and bias 0. A scale off by
    // 0.00005 still counts as default, while a bias of 0.0002 already locks the unit. The last row
    // returns to the exact defaults, so the lock is seen to go away again.
    const Case cases[] = { { 1.5f, 0.0f, true }, { 1.00005f, 0.0f, false }, { 1.0f, 0.0002f, true }, { 1.0f, 0.0f, false } };

    for (const auto& c : cases)
    {
        unit (2).scale = c.scale;
        unit (2).bias = c.bias;
        const auto reply = session.run (request ("get_vortane_state", { { "index", 2 } }));
        ASSERT_TRUE (reply["success"]) << errorOf (reply);

        EXPECT_EQ (reply["transform_locked"], juce::var (c.locked)) << c.scale << " " << c.bias;
        EXPECT_EQ (reply["path_editing_blocked"], juce::var (c.locked));
        // An unlocked unit leaves the key out altogether instead of sending an empty reason, so a
        // client can test for its presence.
        EXPECT_EQ (reply.getDynamicObject()->hasProperty ("blocking_reason"), c.locked);
        if (c.locked)
            EXPECT_EQ (reply["blocking_reason"].toString(), "Transform is non-default; press RESCALE to unlock path editing");
        // JSON carries the number as a double; casting back to float allows a comparison at float
        // precision, where a scale of 1.00005 must not have been rounded to 1.
        EXPECT_FLOAT_EQ ((float) (double) reply["scale"], c.scale);
    }

    // The key list below holds for an unlocked unit; with a lock it would also contain
    // blocking_reason. Setting the defaults here keeps that list independent of which row the
    // table ends with.
    unit (2).scale = 1.0f;
    unit (2).bias = 0.0f;
    const auto reply = session.run (request ("get_vortane_state", { { "index", 2 } }));
    EXPECT_EQ (keysOf (reply), juce::StringArray ({ "success", "vortane", "attack_path", "release_path", "beats", "scope",
                                                    "trigger_mode", "num_taps", "voice_state", "path_editing_blocked",
                                                    "transform_locked", "scale", "bias", "editor_state" }));
    EXPECT_EQ ((int) reply["attack_path"]["num_points"], 3);
    EXPECT_TRUE (reply["attack_path"]["is_closed"]);
    EXPECT_EQ ((int) reply["release_path"]["closure_index"], -1);
    EXPECT_EQ ((double) reply["beats"], 4.0);
    EXPECT_EQ (reply["scope"].toString(), "voice");
    // Comparing the whole text shows that without a voice the object holds this single key, with
    // no stale angle or phase beside it.
    EXPECT_EQ (juce::JSON::toString (reply["voice_state"], true), "{\"is_present\": false}");
    EXPECT_EQ (keysOf (reply["editor_state"]), juce::StringArray ({ "interaction_mode", "is_read_only", "is_animating",
                                                                    "grid_enabled", "grid_visible", "static_mode" }));
    EXPECT_EQ (reply["editor_state"]["interaction_mode"].toString(), "Idle");
    EXPECT_FALSE (reply["editor_state"]["is_read_only"]);
}

TEST_F (VortaneTools, PointsGiveTheirRadiusAndClockwiseAngle)
{
    // Positions are measured from the centre (0.5, 0.5) with y growing downwards, and the radius
    // is twice the distance. So (0.5, 0) is straight up with radius 1 and angle 0, (1, 0.5) lies
    // to the right at a quarter turn, and (0.5, 0.75) lies below at distance 0.25, giving radius
    // 0.5 and angle pi.
    const auto xml = pathThrough ({ { 0.5f, 0.0f }, { 1.0f, 0.5f }, { 0.5f, 0.75f } }).toValueTree().toXmlString();
    ASSERT_TRUE (session.run (request ("set_vortane", { { "index", 3 }, { "xml", xml }, { "path_type", "release" } }))["success"]);

    const auto reply = session.run (request ("get_vortane_points", { { "index", 3 }, { "path_type", "release" } }));
    ASSERT_TRUE (reply["success"]) << errorOf (reply);
    EXPECT_EQ (keysOf (reply), juce::StringArray ({ "success", "vortane", "path_type", "num_points", "is_closed",
                                                    "closure_index", "points" }));
    // The pointer refers into the reply, which must stay alive while it is used. The two
    // assertions stop the test before the loop could dereference null or index past the end.
    const auto* points = reply["points"].getArray();
    ASSERT_NE (points, nullptr);
    ASSERT_EQ (points->size(), 3);

    const double expected[][2] = { { 1.0, 0.0 }, { 1.0, juce::MathConstants<double>::halfPi }, { 0.5, juce::MathConstants<double>::pi } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (keysOf ((*points)[i]), juce::StringArray ({ "x", "y", "radius", "angle" }));
        EXPECT_NEAR ((double) (*points)[i]["radius"], expected[i][0], 1.0e-5) << i;
        EXPECT_NEAR ((double) (*points)[i]["angle"], expected[i][1], 1.0e-5) << i;
    }

    // No path type reads the attack path, here empty; the type is matched exactly.
    unit (3).attackPath.clear();
    const auto attack = session.run (request ("get_vortane_points", { { "index", 3 } }));
    EXPECT_EQ (attack["path_type"].toString(), "attack");
    EXPECT_EQ ((int) attack["num_points"], 0);
    EXPECT_EQ ((int) attack["closure_index"], -1);
    // An empty path still sends a points array with no elements, so a client can iterate without
    // first testing for the key.
    ASSERT_NE (attack["points"].getArray(), nullptr);
    EXPECT_TRUE (attack["points"].getArray()->isEmpty());
    EXPECT_EQ (errorOf (session.run (request ("get_vortane_points", { { "index", 3 }, { "path_type", "Release" } }))),
               "Invalid path_type (must be 'attack' or 'release')");
}

TEST_F (VortaneTools, SetVortaneChecksItsXmlAndReplacesOnePathOrTheUnit)
{
    unit (4).setAttackPath (pathThrough ({ { 0.5f, 0.2f }, { 0.7f, 0.5f } }));
    // The exported text covers the unit as a whole, so comparing it after each refusal shows that
    // no part was applied before the error was found.
    const auto before = unit (4).toValueTree().toXmlString();
    const auto dataXml = unit (4).toValueTree().toXmlString();
    const auto attackTyped = pathThrough ({ { 0.2f, 0.2f }, { 0.3f, 0.7f }, { 0.6f, 0.6f } }).toValueTree().toXmlString();

    struct Case { const char* pathType; juce::String xml; const char* error; };
    // An empty path type in a row means the key is not sent. The rows cover empty text, a wrongly
    // cased type, text that is not XML, a document that declares its own entity, and the two
    // mismatches of root element: unit data sent with a path type, and a single path sent without
    // one.
    const Case refused[] = {
        { "", "", "Missing 'xml' parameter" },
        { "Attack", attackTyped, "Invalid path_type (must be 'attack' or 'release')" },
        { "", "this is not xml", "Failed to parse XML" },
        { "", "<?xml version=\"1.0\"?><!DOCTYPE VortaneData [<!ENTITY e \"x\">]><VortaneData beats=\"&e;\"/>",
          "Failed to parse XML" },
        { "release", dataXml, "XML root must be a VortanePath element when path_type is specified" },
        { "", attackTyped, "XML root must be a VortaneData element (use get_vortane to obtain valid XML)" },
    };

    for (const auto& c : refused)
    {
        auto r = request ("set_vortane", { { "index", 4 }, { "xml", c.xml } });
        if (juce::String (c.pathType).isNotEmpty())
            r.getDynamicObject()->setProperty ("path_type", c.pathType);
        EXPECT_EQ (errorOf (session.run (r)), c.error) << c.xml;
        EXPECT_EQ (unit (4).toValueTree().toXmlString(), before) << "a refused request changed the unit";
    }

    // An element typed attack becomes the release path; the attack path stays.
    const auto reply = session.run (request ("set_vortane", { { "index", 4 }, { "xml", attackTyped }, { "path_type", "release" } }));
    ASSERT_TRUE (reply["success"]) << errorOf (reply);
    EXPECT_EQ (keysOf (reply), juce::StringArray ({ "success", "vortane", "path_type" }));
    // The request's path_type wins over the type written in the XML. The three points arrive in
    // the release path, which keeps its own type, while the attack path keeps the two points set
    // at the start.
    EXPECT_EQ (unit (4).releasePath.getType(), (int) VortanePath::release);
    EXPECT_EQ (unit (4).releasePath.getPointCount(), 3);
    EXPECT_EQ (unit (4).attackPath.getPointCount(), 2);

    // The text of one unit makes another its copy, down to the text it exports.
    unit (2).setAttackPath (pathThrough ({ { 0.4f, 0.1f }, { 0.9f, 0.4f }, { 0.6f, 0.9f } }));
    unit (2).setBeats (3.0f);
    unit (2).scope = 1;
    // The export is a full document with an XML declaration and CRLF line ends. Because
    // set_vortane takes it unchanged, a client can hand the text of get_vortane straight back.
    const auto two = session.run (request ("get_vortane", { { "index", 2 } }))["xml"].toString();
    EXPECT_TRUE (two.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto set = session.run (request ("set_vortane", { { "index", 5 }, { "xml", two } }));
    ASSERT_TRUE (set["success"]) << errorOf (set);
    EXPECT_EQ (keysOf (set), juce::StringArray ({ "success", "vortane" }));
    // Equal text after the round trip covers the points, beats and scope set above in one
    // comparison, including how the numbers are written.
    EXPECT_EQ (session.run (request ("get_vortane", { { "index", 5 } }))["xml"].toString(), two);
}

TEST_F (VortaneTools, ClearAllEmptiesEveryUnitAndTheEditorStaysUsable)
{
    ASSERT_NE (tab(), nullptr);
    session.showTab (MainTabId::modulators);
    session.editor->setSize (1200, 900);

    // Each unit gets values that differ from what the clear should leave, so a unit or setting it
    // skipped would show. refreshUnit counts from 0 and is needed because the writes go directly
    // to the data.
    for (int n = 1; n <= 9; ++n)
    {
        unit (n).setAttackPath (pathThrough ({ { 0.5f, 0.15f }, { 0.8f, 0.5f }, { 0.5f, 0.85f }, { 0.2f, 0.5f } }));
        unit (n).setReleasePath (pathThrough ({ { 0.5f, 0.3f }, { 0.6f, 0.6f } }, VortanePath::release));
        unit (n).setBeats (2.0f);
        unit (n).scope = 1;
        unit (n).triggerMode = true;
        unit (n).scale = 1.5f;
        unit (n).sync = true;
        tab()->refreshUnit (n - 1);
    }

    // A point is held in the editor of unit 1 when everything is cleared.
    auto* widget = tab()->getWidget (0);
    ASSERT_NE (widget, nullptr);
    auto* disc = widget->getEditor();
    ASSERT_NE (disc, nullptr);
    disc->setSize (400, 400);
    // The loop left this unit at scale 1.5, which counts as a transform lock that blocks path
    // editing. Back at 1, the press below can take hold of a point; its pixel is asked of the
    // editor after the resize so that it matches the displayed position.
    unit (1).scale = 1.0f;
    disc->mouseDown (mouseAt (*disc, disc->displayedPointPixel (0, 2)));

    // The request arrives between mouse down and mouse up, so the editor may still remember a
    // point that no longer exists.
    const auto reply = session.run (request ("clear_all_vortanes"));
    EXPECT_EQ (juce::JSON::toString (reply, true), "{\"success\": true, \"message\": \"Cleared all 9 Vortanes and stopped all notes\"}");

    for (int n = 1; n <= 9; ++n)
    {
        const auto& u = unit (n);
        EXPECT_EQ (u.attackPath.getPointCount(), 0) << n;
        EXPECT_EQ (u.releasePath.getPointCount(), 0) << n;
        EXPECT_FALSE (u.attackPath.isClosed());
        EXPECT_EQ (u.getNumTaps(), 0);
        // The clear puts beats, scope and trigger mode back to fixed values: beats goes from 2 to
        // 16, not to zero.
        EXPECT_EQ (u.beats, 16.0f);
        EXPECT_EQ (u.scope, 0);
        EXPECT_FALSE (u.triggerMode);
        EXPECT_TRUE (u.sync) << "settings outside the list keep their values";

        const auto state = session.run (request ("get_vortane_state", { { "index", n } }));
        EXPECT_EQ ((int) state["attack_path"]["num_points"], 0);
        EXPECT_EQ ((int) state["num_taps"], 0);
    }
    // Scale is not reset by the clear. Unit 2 is checked because unit 1 had its scale changed by
    // hand before the press.
    EXPECT_EQ (unit (2).scale, 1.5f);

    // The editor goes on from the emptied unit: dragging, releasing and drawing touch no old point.
    disc->mouseDrag (mouseAt (*disc, { 250.0f, 120.0f }));
    disc->mouseUp (mouseAt (*disc, { 250.0f, 120.0f }));
    disc->mouseDown (mouseAt (*disc, { 200.0f, 60.0f }));
    disc->mouseDrag (mouseAt (*disc, { 300.0f, 200.0f }));
    disc->mouseUp (mouseAt (*disc, { 300.0f, 200.0f }));
    // Painting into an image runs the drawing code on the emptied unit without needing a window on
    // screen.
    juce::Image image (juce::Image::ARGB, 400, 400, true);
    juce::Graphics g (image);
    disc->paintEntireComponent (g, false);
    // How many points the gesture adds is left open; the test holds the count to the path's
    // capacity.
    EXPECT_LE (unit (1).attackPath.getPointCount(), VortanePath::maxPoints);
}

TEST_F (VortaneTools, GridAndStaticModeNeedAFlagAndWorkWhicheverTabShows)
{
    // Another tab is in front while the setters run, so they must reach the Vortane widget without
    // relying on it being visible.
    session.showTab (MainTabId::settings);

    for (const auto* command : { "set_vortane_grid", "set_vortane_static_mode" })
    {
        EXPECT_EQ (errorOf (session.run (request (command, { { "index", 1 } }))), "Missing 'enabled' parameter (must be true or false)");
        // A void value travels as JSON null and must be treated like a missing key, not read as
        // false.
        EXPECT_EQ (errorOf (session.run (request (command, { { "index", 1 }, { "enabled", juce::var() } }))),
                   "Missing 'enabled' parameter (must be true or false)");
    }

    const auto grid = session.run (request ("set_vortane_grid", { { "index", 6 }, { "enabled", true } }));
    ASSERT_TRUE (grid["success"]) << errorOf (grid);
    EXPECT_EQ (keysOf (grid), juce::StringArray ({ "success", "vortane", "grid_enabled", "grid_visible" }));
    EXPECT_TRUE (grid["grid_enabled"]);
    EXPECT_TRUE (tab()->getWidget (5)->isGridEnabled());

    // Sending true twice shows that the command sets the mode and does not toggle it; a toggle
    // would fail on the second pass. The value must reach the unit's data as well as the reply.
    for (const bool value : { true, true, false })
    {
        const auto reply = session.run (request ("set_vortane_static_mode", { { "index", 6 }, { "enabled", value } }));
        ASSERT_TRUE (reply["success"]) << errorOf (reply);
        EXPECT_EQ (reply["static_mode"], juce::var (value));
        EXPECT_EQ (unit (6).staticMode, value);
    }
}

TEST (VortaneToolsWithoutTab, TheWidgetSettersNeedTheTabAndTheStateOmitsTheEditor)
{
    testsupport::ScopedUserDataFolder home;
    pipetestsupport::ScopedSocketFolder sockets;
    CorvaneAudioProcessor processor;
    juce::Component editor;
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
    // Declared last because it is built from the objects above and is destroyed before them.
    CommandInterface commands (editor, processor, model, dataFolder, registry);

    // The callback writes to a local by reference, so this relies on the dispatcher replying
    // before executeCommand returns. Without a reply the result stays void and the text
    // comparisons below fail.
    const auto run = [&] (const juce::var& r)
    {
        juce::var result;
        commands.executeCommand (juce::JSON::toString (r, true), [&] (const juce::var& v) { result = v; });
        return result;
    };

    // Index and flag are both valid, which leaves the absent tab as the reason for the refusal.
    // Reading the state below still succeeds and merely drops editor_state.
    EXPECT_EQ (errorOf (run (request ("set_vortane_grid", { { "index", 1 }, { "enabled", true } }))), "VortaneTabComponent not found");
    EXPECT_EQ (errorOf (run (request ("set_vortane_static_mode", { { "index", 1 }, { "enabled", false } }))),
               "VortaneTabComponent not found");
    const auto state = run (request ("get_vortane_state", { { "index", 1 } }));
    EXPECT_TRUE (state["success"]);
    EXPECT_FALSE (state.getDynamicObject()->hasProperty ("editor_state"));
    EXPECT_EQ (vortanetools::getVortaneTab (editor), nullptr);
}

/** A processor rendering a held note on its own thread while the pipe reads and clears the
    voice's rotation on this one. */
struct VortaneVoiceTools : testing::Test
{
    testsupport::ScopedUserDataFolder home;
    pipetestsupport::ScopedSocketFolder sockets;
    CorvaneAudioProcessor processor;
    juce::Component editor;
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
    CommandInterface commands { editor, processor, model, dataFolder, registry };
    // Written by the test thread and read by the rendering loop, hence atomic.
    std::atomic<bool> running { true };
    std::thread audio;

    // Prepares units C1 and C2 alike, each with a closed three-point path, one tap and a time of
    // half a second, then gives C2 the global scope. Everything is set up and the routing rebuilt
    // before startNote, so no rendering thread runs while the definitions change.
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 128);
        for (int u : { 0, 1 })
        {
            auto& unit = processor.getModulationHub().getVortaneDefinitions()[u];
            unit.clearTaps();
            unit.attackPath.clear();
            unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 0.0f));
            unit.attackPath.appendPoint (VortanePoint::fromPolar (0.6f, 2.0f));
            unit.attackPath.appendPoint (VortanePoint::fromPolar (0.7f, 4.0f));
            unit.attackPath.closeAt (-1);
            unit.addTap ({ 0.0f, 1.0f, {} });
            unit.setTimeSeconds (0.5f);
        }
        processor.getModulationHub().getVortaneDefinitions()[1].scope = 1;
        processor.getModulationHub().rebuildModulationRouting();
    }

    // Starts the rendering thread, which uses this fixture's members until TearDown joins it. Call
    // it at most once per test: assigning to a std::thread that is still joinable ends the
    // program.
    void startNote()
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            // The note-on goes into the first block alone, since the MIDI buffer is cleared after
            // each pass. No note-off follows, so the note is held; leaving the event in would
            // start it again with every block.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            while (running.load())
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                midi.clear();
                // A block of 128 samples lasts about 2.7 ms at 48 kHz, so with this short pause
                // rendering can run faster than real time and the voice moves on quickly.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    // The order matters: the flag ends the loop, the join waits for the last block, and then the
    // resources can be released without a block still using them. The thread is not joinable if
    // the test never started a note. This also runs after a failed assertion.
    void TearDown() override
    {
        running.store (false);
        if (audio.joinable())
            audio.join();
        processor.releaseResources();
    }

    juce::var run (const juce::var& r)
    {
        juce::var result;
        commands.executeCommand (juce::JSON::toString (r, true), [&] (const juce::var& v) { result = v; });
        return result;
    }

    // Repeats the state request about once a millisecond until the condition accepts its
    // voice_state, for at most three seconds. It returns the whole last reply, also when time ran
    // out, so the caller has to assert what it waited for.
    template <typename Condition>
    juce::var waitForState (int index, Condition&& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        juce::var state;
        while (std::chrono::steady_clock::now() < end)
        {
            state = run (request ("get_vortane_state", { { "index", index } }));
            if (condition (state["voice_state"]))
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return state;
    }
};

TEST_F (VortaneVoiceTools, TheLastVoiceIsReadAndStoppedWithoutTouchingTheAudioThread)
{
    // No note has started yet, so there is nothing to stop, and that counts as success with its
    // own message, not as an error.
    EXPECT_EQ (juce::JSON::toString (run (request ("clear_vortane_voice_state", { { "index", 3 } })), true),
               "{\"success\": true, \"message\": \"No voice state to clear for C3\"}");

    startNote();
    auto state = waitForState (1, [] (const juce::var& v) { return (bool) v["is_rotation_active"]; });
    // A reference into the current state reply; it must not be used once state is assigned again
    // below.
    const auto& voice = state["voice_state"];
    ASSERT_TRUE (voice["is_present"]) << juce::JSON::toString (state);
    EXPECT_EQ (keysOf (voice), juce::StringArray ({ "is_present", "rotation_angle", "is_rotation_active", "cumulative_rotation",
                                                    "current_turn", "is_spiral_complete", "phase", "is_complete",
                                                    "has_release_first_point_adjustment", "release_first_point_radius",
                                                    "release_path_offset" }));
    EXPECT_EQ (voice["phase"].toString(), "attack");
    EXPECT_GE ((int) voice["current_turn"], 0);
    EXPECT_TRUE (state["path_editing_blocked"]);
    // Editing is blocked here by the turning voice while the transform is at its defaults, so the
    // two flags differ and the reason names the rotation.
    EXPECT_FALSE (state["transform_locked"]);
    EXPECT_EQ (state["blocking_reason"].toString(), "Voice rotation is active in Voice scope (isRotationActive=true)");

    // A global unit has no voice state, also while the note plays.
    EXPECT_EQ (juce::JSON::toString (run (request ("get_vortane_state", { { "index", 2 } }))["voice_state"], true),
               "{\"is_present\": false}");

    const auto cleared = run (request ("clear_vortane_voice_state", { { "index", 1 } }));
    EXPECT_EQ (keysOf (cleared), juce::StringArray ({ "success", "vortane", "message" }));
    EXPECT_EQ (cleared["message"].toString(), "Voice state rotation stopped and marked complete");

    // The rendering thread is still running, so the result is polled for instead of being expected
    // in the very next reply. The checks that follow repeat the condition because the wait can
    // also end by timeout.
    state = waitForState (1, [] (const juce::var& v) { return v["phase"].toString() == "complete"; });
    EXPECT_EQ (state["voice_state"]["phase"].toString(), "complete");
    EXPECT_TRUE (state["voice_state"]["is_complete"]);
    EXPECT_FALSE (state["voice_state"]["is_rotation_active"]);
    // The block is lifted together with the rotation, although the note itself is still held.
    EXPECT_FALSE (state["path_editing_blocked"]);
}
} // namespace vortanetoolstest
