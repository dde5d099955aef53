/*
 * Drives the control curve commands through a live editor session and checks number validation,
 * copy and paste between curves, and the saving of curve files. A test sends JSON through
 * session.run, then compares the reply with what the tab, the processor or the written file holds.
 * Requests count curves from 1 while the tab and processor accessors count from 0, so curve 5 in a
 * request is index 4 in a check. The fixture shows the Controllers tab before a test starts, and
 * tests that want the tab to be missing switch away themselves.
 */
#include "automation/CurveTools.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/ControlCurvePresets.h"
#include "ui/curves/ControllersTabComponent.h"

#include "automation/ToolEditorFixture.h"

#include <gtest/gtest.h>

namespace curvetoolstest
{
using tooleditorfixture::errorOf;
using tooleditorfixture::request;

// A parse failure is recorded with EXPECT, so the test carries on with whatever value holds; the
// offending text is printed to find the row.
juce::var parsed (const juce::String& json)
{
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (json, value).wasOk()) << json;
    return value;
}

// Builds the tree that setCurveEditorState takes. Points are appended in the order given, with no
// sorting here.
juce::ValueTree shape (int mode, std::initializer_list<std::pair<double, double>> points)
{
    juce::ValueTree tree ("CurveEditor");
    tree.setProperty ("interpolationMode", mode, nullptr);
    for (const auto& [x, y] : points)
        tree.appendChild (CurveEditor::makePointTree (x, y, false), nullptr);
    return tree;
}

/** The working folder for one scope. */
struct ScopedCurrentDirectory
{
    explicit ScopedCurrentDirectory (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedCurrentDirectory() { previous.setAsCurrentWorkingDirectory(); }
    // Default member initialisers run before the constructor body, so this holds the old folder by
    // the time the body switches to the new one. Setting it after the switch would make the
    // destructor restore the wrong folder.
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};

// GoogleTest builds a new fixture object for each test, so neither the session nor the temporary
// folder is carried from one test to the next.
struct CurveTools : testing::Test
{
    tooleditorfixture::EditorWithTools session;
    testsupport::TempFolder folder;

    // Copy, paste and reading a curve need this tab on show, so tests start from the state where
    // those commands can succeed.
    void SetUp() override { session.showTab (MainTabId::controllers); }

    // Looked up again on each call, because tests change the main tab. Tests that dereference the
    // result first assert that it is not null.
    ControllersTabComponent* tab() const { return curvetools::getControllersTab (*session.editor); }

    // Takes raw JSON text so that a test can send nulls, wrong types and nested arrays exactly as
    // written.
    juce::var save (const juce::String& json) const { return session.run (parsed (json)); }
};

TEST_F (CurveTools, CurveNumbersTakeCurveOverIndexAndAreTestedFirst)
{
    // The result field has two meanings: digits alone are the curve number expected in the reply,
    // and other text is the expected error.
    struct Case { const char* json; const char* result; };
    // An explicit null curve is refused and does not fall back to the index of 4 beside it. The
    // config command does not take index as a substitute, and it words its error differently.
    const Case cases[] = {
        { R"({"command": "get_control_curve", "index": 4})", "4" },
        { R"({"command": "get_control_curve", "curve": 2, "index": 4})", "2" },
        { R"({"command": "get_control_curve", "curve": null, "index": 4})", "Invalid curve (must be 1-9)" },
        { R"({"command": "get_control_curve", "curve": 10})", "Invalid curve (must be 1-9)" },
        { R"({"command": "copy_control_curve", "index": 0})", "Invalid curve (must be 1-9)" },
        { R"({"command": "paste_control_curve", "curve": -1})", "Invalid curve (must be 1-9)" },
        { R"({"command": "get_control_curve_config", "index": 4})", "Curve must be 1-9" },
        { R"({"command": "get_control_curve_config", "curve": 9})", "9" },
    };

    // The number is checked before the tab is looked for.
    session.showTab (MainTabId::modulators);
    for (const auto& c : cases)
    {
        const auto reply = session.run (parsed (c.json));
        // With the tab hidden, a valid number for get_control_curve matches neither branch and
        // goes unchecked here, since that command then fails for want of the tab. The config row
        // for curve 9 must still answer.
        if (juce::String (c.result).containsOnly ("0123456789") && juce::String (c.json).contains ("get_control_curve_config"))
            EXPECT_EQ (reply["curve"].toString(), c.result) << c.json;
        else if (! juce::String (c.result).containsOnly ("0123456789"))
            EXPECT_EQ (errorOf (reply), c.result) << c.json;
    }

    session.showTab (MainTabId::controllers);
    // The second pass checks each row in full. The refusals must read the same as before, so the
    // visible tab has no effect on them.
    for (const auto& c : cases)
    {
        const auto reply = session.run (parsed (c.json));
        if (juce::String (c.result).containsOnly ("0123456789"))
            EXPECT_EQ (reply["curve"].toString(), c.result) << c.json << " " << errorOf (reply);
        else
            EXPECT_EQ (errorOf (reply), c.result) << c.json;
    }
}

TEST_F (CurveTools, TabToolsAnswerNotFoundWhileAnotherMainTabShows)
{
    // A copy source of -1 means that nothing has been copied yet.
    EXPECT_EQ (session.run (request ("get_control_curve_copy_source"))["copy_source"], juce::var (-1));
    EXPECT_EQ (errorOf (session.run (request ("paste_control_curve", { { "curve", 1 } }))), "No control curve copy source selected");

    session.showTab (MainTabId::modulators);
    // Curve 3 is in range, so the error must come from the missing tab and not from the number
    // check.
    for (const auto* command : { "get_control_curve", "copy_control_curve" })
        EXPECT_EQ (errorOf (session.run (request (command, { { "curve", 3 } }))), "ControllersTabComponent not found") << command;

    // The stored routing is read from the processor alone.
    const auto config = session.run (request ("get_control_curve_config", { { "curve", 3 } }));
    EXPECT_TRUE (config["success"]);
    EXPECT_TRUE (config["xml"].toString().contains ("<CurveConfig"));

    session.showTab (MainTabId::controllers);
    EXPECT_EQ (session.run (request ("copy_control_curve", { { "curve", 3 } }))["copy_source"], juce::var (3));
    session.showTab (MainTabId::dashboard);
    // A source is selected by now, which rules out the "No control curve copy source selected"
    // reply and leaves the tab as the cause.
    EXPECT_EQ (errorOf (session.run (request ("paste_control_curve", { { "curve", 4 } }))), "ControllersTabComponent not found");
    // Neither the tab change nor the failed paste clears the source, and reading it works without
    // the tab.
    EXPECT_EQ (session.run (request ("get_control_curve_copy_source"))["copy_source"], juce::var (3));
}

TEST_F (CurveTools, PasteGivesTheCopiedShapeAndKeepsTheTargetsRouting)
{
    ASSERT_NE (tab(), nullptr);
    ASSERT_TRUE (tab()->setCurveEditorState (1, shape (0, { { 0.0, 0.2 }, { 0.5, 0.9 }, { 1.0, 0.4 } })));
    // Taken before the copy and before the later edit, so the comparisons below are against the
    // shape as it was when copied.
    const auto copied = session.run (request ("get_control_curve", { { "curve", 2 } }))["xml"].toString();
    // The target's routing as its tab holds it: the processor's stored form may still be the default's.
    const auto targetConfig = tab()->getConfig (4)->toValueTree().toXmlString();
    const auto targetSource = session.processor.getCurveInputSourceType (4);

    ASSERT_TRUE (session.run (request ("copy_control_curve", { { "curve", 2 } }))["success"]);
    // A later edit of the source does not reach the copy.
    ASSERT_TRUE (tab()->setCurveEditorState (1, shape (1, { { 0.0, 1.0 }, { 1.0, 0.0 } })));

    const auto reply = session.run (request ("paste_control_curve", { { "curve", 5 } }));
    EXPECT_EQ (juce::JSON::toString (reply, true), "{\"success\": true, \"source\": 2, \"target\": 5}");
    EXPECT_EQ (session.run (request ("get_control_curve", { { "curve", 5 } }))["xml"].toString(), copied);
    EXPECT_EQ (session.run (request ("get_control_curve_config", { { "curve", 5 } }))["xml"].toString(), targetConfig);
    EXPECT_EQ (session.processor.getCurveInputSourceType (4), targetSource);
    // The source has since been changed to mode 1, so a 0 here shows that the interpolation mode
    // came from the copy along with the points.
    EXPECT_EQ (tab()->getEditor (4)->getInterpolationMode(), 0);
    // The paste must reach the processor as well as the visible editor; the two are compared as
    // text.
    EXPECT_EQ (session.processor.getCurveEditorTree (4).toXmlString(), tab()->getEditor (4)->toValueTree().toXmlString());

    // Without the editor's change callback the tool carries the curve on itself.
    int edits = 0;
    tab()->onCurveEdited = [&] { ++edits; };
    // Index 6 is curve 7, the target of the next paste.
    tab()->getEditor (6)->onChange = nullptr;
    const auto published = tab()->getPublishCount();
    ASSERT_TRUE (session.run (request ("paste_control_curve", { { "curve", 7 } }))["success"]);
    // An exact count catches a doubled notification as well as a missing one; the publish count
    // below is held to one more for the same reason.
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (tab()->getPublishCount(), published + 1);
    // The copied text is parsed and written out again so that both sides have the same XML
    // formatting.
    EXPECT_EQ (session.processor.getCurveEditorTree (6).toXmlString(), juce::ValueTree::fromXml (copied).toXmlString());
    // The thumbnail may be null, and it is compared only when there is one.
    if (auto* thumbnail = tab()->getThumbnail (6))
        EXPECT_EQ (thumbnail->toValueTree().toXmlString(), juce::ValueTree::fromXml (copied).toXmlString());

    // Onto itself, and the source stays.
    EXPECT_TRUE (session.run (request ("paste_control_curve", { { "curve", 2 } }))["success"]);
    EXPECT_EQ (session.run (request ("get_control_curve_copy_source"))["copy_source"], juce::var (2));
}

TEST_F (CurveTools, SavedFilesFollowTheCurveFileLayoutAndLoadIntoTheTab)
{
    // The shapes folder is not made here, so the save has to create it, and the .txt ending has to
    // give way to .cvv.
    const auto target = folder.get().getChildFile ("shapes/one.txt");
    // The request is uneven on purpose: the mode is in capitals, the second point has no x, and
    // the second output is a bare 7. The checks below show what each becomes in the file.
    const auto reply = save (R"({"command": "control_curve.file.save", "path": ")" + target.getFullPathName()
                             + R"(", "interpolation_mode": "LINEAR", "input_source": 101,
                                 "points": [{"x": 0, "y": 0.25, "is_fixed": true}, {"y": 0.5}, {"x": 1, "y": 0.75}],
                                 "fixed_outputs": [{"amount": 0.5, "output_parameter_id": "level_1", "output_mode": 2}, 7]})");
    ASSERT_TRUE (reply["success"]) << errorOf (reply);

    const auto written = folder.get().getChildFile ("shapes/one.cvv");
    // The expected path goes through JSON::toString so that it is escaped in the same way as in
    // the reply.
    EXPECT_EQ (juce::JSON::toString (reply, true), "{\"success\": true, \"path\": " + juce::JSON::toString (written.getFullPathName())
                                                       + ", \"points\": 3}");
    EXPECT_FALSE (target.exists());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    // The lines below read raw memory at fixed offsets, so this must stop the test when the file
    // is too short.
    ASSERT_GT (bytes.getSize(), (size_t) 46);
    // The header takes 45 bytes: 36 of identifier text, a zero byte, then two little-endian 32-bit
    // integers at offsets 37 and 41. The XML starts at offset 45.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) data, 36), "b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d");
    EXPECT_EQ (data[36], 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data + 37), 2u);
    // The stored length includes the closing zero byte. A length of 100 would mean a file of 145
    // bytes with 99 bytes of XML, hence the length - 1 below.
    const auto length = juce::ByteOrder::littleEndianInt (data + 41);
    EXPECT_EQ ((size_t) length + 45, bytes.getSize());
    EXPECT_EQ (data[bytes.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) data + 45, (int) length - 1);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ControlCurvePreset>")) << text;
    const auto preset = juce::ValueTree::fromXml (text);
    ASSERT_EQ (preset.getNumChildren(), 2);
    const auto editor = preset.getChild (0);
    EXPECT_EQ ((int) editor["interpolationMode"], 0);
    ASSERT_EQ (editor.getNumChildren(), 3);
    // The point sent without x is stored at x 0.
    EXPECT_EQ ((double) editor.getChild (1)["x"], 0.0);
    EXPECT_TRUE ((bool) editor.getChild (0)["isFixed"]);
    // A point sent without is_fixed is stored as not fixed.
    EXPECT_FALSE ((bool) editor.getChild (2)["isFixed"]);

    const auto config = preset.getChild (1);
    EXPECT_EQ ((int) config["inputSource"], 101);
    EXPECT_EQ ((int) config["inputSourceMenuIndex"], -1);
    // Four outputs are written although the request listed two entries.
    ASSERT_EQ (config.getNumChildren(), 4);
    // Properties are compared by position, so adding, dropping or reordering one in the writer
    // fails here.
    const char* const order[] = { "index", "inputSourceMenuIndex", "extraInputSource", "amount", "fineAmount",
                                  "outputParameterId", "outputMode", "outputSelectPrompt" };
    for (int i = 0; i < 4; ++i)
    {
        const auto output = config.getChild (i);
        ASSERT_EQ (output.getNumProperties(), 8);
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ (output.getPropertyName (p).toString(), order[p]);
        EXPECT_EQ ((int) output["index"], i);
        // Output 1 was sent as the number 7, and outputs 2 and 3 were not sent at all. They get
        // the same defaults: amount 1.0 and an empty parameter id.
        if (i > 0)
        {
            EXPECT_EQ ((int) output["inputSourceMenuIndex"], -1);
            EXPECT_EQ ((double) output["amount"], 1.0);
            EXPECT_EQ (output["outputParameterId"].toString(), "");
        }
    }
    EXPECT_EQ ((double) config.getChild (0)["amount"], 0.5);
    EXPECT_EQ (config.getChild (0)["outputParameterId"].toString(), "level_1");
    EXPECT_EQ ((int) config.getChild (0)["outputMode"], 2);

    // The Controllers tab's own reader takes the file with the points sent.
    ASSERT_NE (tab(), nullptr);
    juce::ValueTree loadedConfig;
    ASSERT_TRUE (readControlCurveFile (written, *tab()->getEditor (0), &loadedConfig).ok);
    const auto& points = tab()->getEditor (0)->getPoints();
    ASSERT_EQ (points.size(), (size_t) 3);
    EXPECT_FLOAT_EQ (points[0].y, 0.25f);
    // Points 0 and 1 both lie at x 0, so the reader has to accept a repeated x and keep both.
    EXPECT_FLOAT_EQ (points[1].x, 0.0f);
    EXPECT_FLOAT_EQ (points[2].y, 0.75f);
    EXPECT_EQ (tab()->getEditor (0)->getInterpolationMode(), 0);
    EXPECT_EQ ((int) loadedConfig["inputSource"], 101);
}

TEST_F (CurveTools, InterpolationModesAndExtensions)
{
    struct Mode { const char* value; int mode; };
    // Mode 0 comes from the word linear in either case or from an integer of 0 or less. Everything
    // else in the table gives 1, including true, null, an unknown word and 0.0, so how a number is
    // written matters as well as its value.
    const Mode modes[] = { { R"("linear")", 0 }, { R"("Linear")", 0 }, { "0", 0 }, { "-4", 0 }, { R"("smooth")", 1 },
                           { "7", 1 }, { "0.0", 1 }, { "true", 1 }, { R"("fast")", 1 }, { "null", 1 } };

    for (const auto& m : modes)
    {
        // The same file is written again for each mode, which relies on overwriting being allowed
        // by default.
        const auto file = folder.get().getChildFile ("mode.cvv");
        const auto reply = save (R"({"command": "control_curve.file.save", "path": ")" + file.getFullPathName()
                                 + R"(", "points": [{"x": 0, "y": 0}, {"x": 1, "y": 1}], "interpolation_mode": )" + m.value + "}");
        ASSERT_TRUE (reply["success"]) << errorOf (reply);
        // Declared inside the loop so that a mode read in an earlier pass cannot satisfy this one.
        ControlCurveContent content;
        ASSERT_TRUE (readControlCurveFile (file, content).ok);
        EXPECT_EQ ((int) content.editorTree["interpolationMode"], m.mode) << m.value;
    }

    // Leaves out interpolation_mode, which must give mode 1, and gives a path with no extension,
    // which must gain .cvv.
    const auto absent = save (R"({"command": "control_curve.file.save", "path": ")" + folder.get().getChildFile ("a").getFullPathName()
                              + R"(", "points": [{"x": 0, "y": 0}, {"x": 1, "y": 1}]})");
    EXPECT_EQ (absent["path"].toString(), folder.get().getChildFile ("a.cvv").getFullPathName());
    ControlCurveContent content;
    ASSERT_TRUE (readControlCurveFile (folder.get().getChildFile ("a.cvv"), content).ok);
    EXPECT_EQ ((int) content.editorTree["interpolationMode"], 1);

    // The extension is matched without regard to case and kept as typed, so no second ending is
    // added.
    const auto capitals = save (R"({"command": "control_curve.file.save", "path": ")" + folder.get().getChildFile ("B.CVV").getFullPathName()
                                + R"(", "points": [{"x": 0, "y": 0}, {"x": 1, "y": 1}]})");
    EXPECT_EQ (capitals["path"].toString(), folder.get().getChildFile ("B.CVV").getFullPathName());

    // A relative path lies in the working folder.
    const ScopedCurrentDirectory cwd (folder.get());
    const auto relative = save (R"({"command": "control_curve.file.save", "path": "sub/rel", "points": [{"x": 0, "y": 0}, {"x": 1, "y": 1}]})");
    EXPECT_EQ (relative["path"].toString(), folder.get().getChildFile ("sub/rel.cvv").getFullPathName());
    EXPECT_TRUE (folder.get().getChildFile ("sub/rel.cvv").existsAsFile());
}

TEST_F (CurveTools, RefusedSavesWriteNothingAndOverwriteDefaultsToTrue)
{
    const auto file = folder.get().getChildFile ("kept.cvv");
    const auto path = file.getFullPathName();
    // The folder named new does not exist, so a save that created folders before checking its
    // points would leave it behind for the check after the loop.
    const auto missing = folder.get().getChildFile ("new/x.cvv").getFullPathName();
    // Two points are the fewest accepted here; the row with a single point is refused.
    const juce::String two = R"([{"x": 0, "y": 0}, {"x": 1, "y": 1}])";

    struct Case { juce::String json; juce::String error; };
    // The last three rows fix the order of checking: points are taken in turn and the first bad
    // one decides the error. With 5 ahead of an x of 2 the object error is given, and with an x of
    // 1.2 ahead of 5 the range error is given.
    const Case refused[] = {
        { R"({"command": "control_curve.file.save", "points": )" + two + "}", "Missing 'path' parameter" },
        { R"({"command": "control_curve.file.save", "path": ")" + missing + R"(", "points": [{"x": 0, "y": 0}]})",
          "Missing or invalid 'points' array" },
        { R"({"command": "control_curve.file.save", "path": ")" + missing + R"(", "points": {"x": 0}})",
          "Missing or invalid 'points' array" },
        { R"({"command": "control_curve.file.save", "path": ")" + missing + R"(", "points": [{"x": 0, "y": 0}, 5, {"x": 2}]})",
          "Each point must be an object with x and y" },
        { R"({"command": "control_curve.file.save", "path": ")" + missing + R"(", "points": [{"x": 1.2, "y": 0.5}, 5]})",
          "Point x/y values must be in 0..1" },
        { R"({"command": "control_curve.file.save", "path": ")" + missing + R"(", "points": [{"x": 0.5, "y": -0.1}, {"x": 0, "y": 0}]})",
          "Point x/y values must be in 0..1" },
    };

    for (const auto& c : refused)
        EXPECT_EQ (errorOf (save (c.json)), c.error) << c.json;
    EXPECT_FALSE (folder.get().getChildFile ("new").exists()) << "a refused request made the folder";

    // Known contents let the checks below tell an untouched file from a rewritten one.
    ASSERT_TRUE (file.replaceWithText ("old"));
    // An existing file is refused before the points are looked at.
    EXPECT_EQ (errorOf (save (R"({"command": "control_curve.file.save", "overwrite": false, "path": ")" + path
                              + R"(", "points": [7, 8]})")),
               "File already exists: " + path);
    EXPECT_EQ (file.loadFileAsString(), "old");

    // No overwrite key is sent, so success over an existing file shows that the default is true.
    EXPECT_TRUE (save (R"({"command": "control_curve.file.save", "path": ")" + path + R"(", "points": )" + two + "}")["success"]);
    EXPECT_NE (file.loadFileAsString(), "old");
    EXPECT_TRUE (save (R"({"command": "control_curve.file.save", "overwrite": true, "path": ")" + path + R"(", "points": )" + two + "}")["success"]);

    // A folder in the way fails at the end and leaves no temporary file behind.
    const auto blocked = folder.get().getChildFile ("dir.cvv");
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_EQ (errorOf (save (R"({"command": "control_curve.file.save", "path": ")" + blocked.getFullPathName() + R"(", "points": )" + two + "}")),
               "Could not finalize file: " + blocked.getFullPathName());
    EXPECT_TRUE (blocked.isDirectory());
    // Only files directly in the folder are counted. The one expected is kept.cvv; dir.cvv is a
    // folder, and a leftover temporary file would make the count 2.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}
} // namespace curvetoolstest
