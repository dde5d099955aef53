/*
 * Checks the control curve file format byte by byte, and the rule that a body is taken whole or
 * refused with the caller's content untouched. Helpers build small editor and config trees and
 * frame any text by hand, so a test can spoil one part of the frame at a time. The same text is
 * also tried without a frame, as clipboard input. Special streams stand in for a full disk and for
 * a source of unknown length.
 */
#include "persistence/ControlCurveFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace controlcurvefiletest
{
// 36 characters; with the NUL that follows it takes up the first 37 bytes of a file.
const std::string formatId = "b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d";

// Lowest byte first: 2 becomes 02 00 00 00. The unsigned cast keeps the shift well defined for
// negative values, so -5 becomes fb ff ff ff.
void appendInt (std::string& bytes, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes += (char) ((uint32_t) v >> (8 * i));
}

// The length is passed separately from the text so that a test can state a wrong one.
std::string framed (int32_t version, const std::string& text, int32_t length, const std::string& id = formatId)
{
    std::string bytes = id;
    bytes += '\0';
    appendInt (bytes, version);
    appendInt (bytes, length);
    bytes += text;
    bytes += '\0';
    return bytes;
}

// The stored length counts the closing NUL, hence the 1 added.
std::string framed (int32_t version, const std::string& text) { return framed (version, text, (int32_t) text.size() + 1); }

juce::ValueTree editorTree (int mode = 0)
{
    juce::ValueTree tree ("CurveEditor");
    tree.setProperty ("interpolationMode", mode, nullptr);
    for (const auto& [x, y] : { std::pair { 0.0, 0.2 }, std::pair { 1.0, 0.9 } })
    {
        juce::ValueTree point ("Point");
        point.setProperty ("x", x, nullptr);
        point.setProperty ("y", y, nullptr);
        point.setProperty ("isFixed", true, nullptr);
        tree.appendChild (point, nullptr);
    }
    return tree;
}

juce::ValueTree configTree (int source)
{
    juce::ValueTree tree ("CurveConfig");
    tree.setProperty ("inputSource", source, nullptr);
    return tree;
}

// Mode 1 and source 107 are the values the tests look for after reading back.
std::string presetText() { return makeControlCurveText (editorTree (1), configTree (107)).toStdString(); }

bool readBytes (const std::string& bytes, ControlCurveContent& content)
{
    // The stream reads the caller's bytes without copying them, so they must outlive it.
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return readControlCurveStream (in, content);
}

/** Writes up to a byte budget, then fails every write. */
class FailingStream : public juce::OutputStream
{
public:
    explicit FailingStream (size_t budgetBytes) : budget (budgetBytes) {}
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) written; }
    bool write (const void*, size_t n) override
    {
        // A write that does not fit is refused as a whole and not counted. With a budget of 40 and
        // 37 written, 4 more bytes would make 41 and fail.
        if (written + n > budget)
            return false;
        written += n;
        return true;
    }

private:
    size_t budget, written = 0;
};

/** A stream that cannot tell its length. */
class UnsizedStream : public juce::MemoryInputStream
{
public:
    using juce::MemoryInputStream::MemoryInputStream;
    juce::int64 getTotalLength() override { return -1; }
};

TEST (ControlCurveFile, AWrittenFileIsFramedAndReadsBackBothTrees)
{
    testsupport::TempFolder temp;
    // The folder "sub" is not created here, so the write has to make it.
    const auto file = temp["sub/curve.cvv"];
    const auto editor = editorTree (1);
    const auto config = configTree (107);

    const auto result = writeControlCurveFile (file, editor, config);
    ASSERT_TRUE (result.ok) << result.message;

    juce::MemoryBlock block;
    ASSERT_TRUE (file.loadFileAsData (block));
    const std::string bytes ((const char*) block.getData(), block.getSize());
    const auto text = makeControlCurveText (editor, config).toStdString();

    // The identifier and its NUL fill bytes 0 to 36, the version 37 to 40, the length 41 to 44,
    // and the text starts at 45.
    ASSERT_EQ (bytes.size(), 37u + 4u + 4u + text.size() + 1u);
    EXPECT_EQ (bytes.substr (0, 36), formatId);
    EXPECT_EQ (bytes[36], '\0');
    // The explicit count is needed because a plain literal would end at its first NUL.
    EXPECT_EQ (bytes.substr (37, 4), std::string ("\x02\x00\x00\x00", 4));
    EXPECT_EQ ((int32_t) juce::ByteOrder::littleEndianInt (bytes.data() + 41), (int32_t) text.size() + 1);
    EXPECT_EQ (bytes.substr (45, text.size()), text);
    EXPECT_EQ (bytes.back(), '\0');

    ControlCurveContent content;
    ASSERT_TRUE (readControlCurveFile (file, content).ok);
    EXPECT_TRUE (content.editorTree.isEquivalentTo (editor));
    EXPECT_TRUE (content.configTree.isEquivalentTo (config));
}

TEST (ControlCurveFile, AnInvalidConfigurationIsWrittenAsAnEmptyCurveConfig)
{
    // An empty initialiser gives an invalid tree; the preset still gets both children, in this
    // order.
    const auto preset = makeControlCurvePresetTree (editorTree(), {});
    ASSERT_EQ (preset.getNumChildren(), 2);
    EXPECT_TRUE (preset.getChild (0).hasType ("CurveEditor"));
    EXPECT_TRUE (preset.getChild (1).hasType ("CurveConfig"));
    EXPECT_EQ (preset.getChild (1).getNumProperties(), 0);
    EXPECT_EQ (preset.getChild (1).getNumChildren(), 0);
    EXPECT_TRUE (makeControlCurveText (editorTree(), {}).contains ("<CurveConfig/>"));
}

TEST (ControlCurveFile, BodiesAreAcceptedOrRefusedWholly)
{
    const auto text = presetText();
    const auto bareEditor = editorTree (1).toXmlString().toStdString();
    const auto noEditor = juce::String ("<ControlCurvePreset><CurveConfig inputSource=\"3\"/></ControlCurvePreset>").toStdString();
    // The XML header is left out because a declaration may only stand at the start of a document.
    const auto noConfig = juce::String ("<ControlCurvePreset>")
                        + editorTree (1).toXmlString (juce::XmlElement::TextFormat().withoutHeader())
                        + "</ControlCurvePreset>";
    // The root is one that is accepted elsewhere, so the refusal must come from the DOCTYPE.
    const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"v\">]><CurveEditor interpolationMode=\"1\"/>";

    struct Case
    {
        const char* name;
        std::string bytes;
        bool accepted;
        bool hasConfig;
    };

    // Versions 0 and 3 sit just outside the accepted 1 and 2. The length past the end claims a
    // single byte more than there is, and the wrong identifier differs only in its last character.
    const std::vector<Case> cases {
        { "version 2", framed (2, text), true, true },
        { "version 1", framed (1, text), true, true },
        { "version 0", framed (0, text), false, false },
        { "version 3", framed (3, text), false, false },
        { "bare CurveEditor", framed (2, bareEditor), true, false },
        { "no CurveEditor child", framed (2, noEditor), false, false },
        { "no CurveConfig child", framed (2, noConfig.toStdString()), true, false },
        { "another root", framed (2, "<VortaneData/>"), false, false },
        { "not XML", framed (2, "curve"), false, false },
        { "DOCTYPE", framed (2, doctype), false, false },
        { "L of 0", framed (2, text, 0), false, false },
        { "L past the end", framed (2, text, (int32_t) text.size() + 2), false, false },
        { "negative L", framed (2, text, -5), false, false },
        { "wrong identifier", framed (2, text, (int32_t) text.size() + 1, "b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3e"), false, false },
        { "empty", std::string(), false, false },
    };

    for (const auto& c : cases)
    {
        ControlCurveContent content;
        // The marker shows whether the content was touched. A refusal must leave it, while an
        // accepted body without a config must replace it with an invalid tree.
        content.configTree = juce::ValueTree ("Marker");
        EXPECT_EQ (readBytes (c.bytes, content), c.accepted) << c.name;

        if (! c.accepted)
        {
            EXPECT_TRUE (content.configTree.hasType ("Marker")) << c.name << ": a refused body changed the content";
            EXPECT_FALSE (content.editorTree.isValid()) << c.name;
            continue;
        }

        EXPECT_TRUE (content.editorTree.isEquivalentTo (editorTree (1))) << c.name;
        EXPECT_EQ (content.configTree.isValid(), c.hasConfig) << c.name;
        // The cast makes the check hold whether the property came back as a number or as text.
        if (c.hasConfig)
            EXPECT_EQ ((int) content.configTree["inputSource"], 107) << c.name;
    }
}

TEST (ControlCurveFile, EveryCutOfAFileIsRefused)
{
    const auto bytes = framed (2, presetText());
    // Stops before the cut that loses only the closing NUL, which is checked on its own below.
    for (size_t length = 0; length < bytes.size() - 1; ++length)
    {
        ControlCurveContent content;
        EXPECT_FALSE (readBytes (bytes.substr (0, length), content)) << "cut at " << length;
    }

    // Only the final NUL may go: the text itself is whole.
    ControlCurveContent content;
    const auto withoutNul = bytes.substr (0, bytes.size() - 1);
    EXPECT_FALSE (readBytes (withoutNul, content)) << "L then reaches past the end";
}

TEST (ControlCurveFile, AStreamOfUnknownLengthIsRefused)
{
    const auto bytes = framed (2, presetText());
    // The bytes are a valid frame, so only the unknown length can cause the refusal.
    UnsizedStream in (bytes.data(), bytes.size(), false);
    ControlCurveContent content;
    EXPECT_FALSE (readControlCurveStream (in, content));
}

TEST (ControlCurveFile, AnyFailedWriteFailsTheBody)
{
    const auto text = presetText();
    const size_t whole = 37 + 4 + 4 + text.size() + 1;

    // The budgets end before anything, before the identifier's NUL, right after it, inside the
    // version, one byte short of the length's end, and before the closing NUL.
    for (const size_t budget : { (size_t) 0, (size_t) 36, (size_t) 37, (size_t) 40, (size_t) 44, whole - 1 })
    {
        FailingStream out (budget);
        EXPECT_FALSE (writeControlCurveStream (out, editorTree (1), configTree (107))) << "budget " << budget;
    }

    // Success with exactly this budget, after failure with one byte less, shows that the size is
    // worked out correctly.
    FailingStream enough (whole);
    EXPECT_TRUE (writeControlCurveStream (enough, editorTree (1), configTree (107)));
}

TEST (ControlCurveFile, FileResultsNameWhatFailed)
{
    testsupport::TempFolder temp;
    ControlCurveContent content;

    auto result = readControlCurveFile (temp["missing.cvv"], content);
    EXPECT_EQ (result.code, "READ_FAILED");
    EXPECT_EQ (result.message, "Could not open file for reading");

    result = readControlCurveFile (temp.get(), content);
    EXPECT_EQ (result.code, "READ_FAILED") << "a folder is no file";

    const auto bad = temp["bad.cvv"];
    ASSERT_TRUE (bad.replaceWithText ("not a curve"));
    result = readControlCurveFile (bad, content);
    EXPECT_EQ (result.code, "INVALID_FILE");
    EXPECT_EQ (result.message, "Not a valid control curve file");
    // None of the three failed reads above may have filled the content.
    EXPECT_FALSE (content.editorTree.isValid());

    // An existing file is replaced without asking.
    const auto target = temp["curve.cvv"];
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (writeControlCurveFile (target, editorTree (0), {}).ok);
    ASSERT_TRUE (readControlCurveFile (target, content).ok);
    EXPECT_EQ ((int) content.editorTree["interpolationMode"], 0);
    // The invalid config was written as an empty element, so it reads back as a valid tree of that
    // type.
    EXPECT_TRUE (content.configTree.hasType ("CurveConfig"));

    // A folder where the file should go, empty or not: the write fails and the folder stays.
    const auto blocked = temp["blocked.cvv"];
    ASSERT_TRUE (blocked.createDirectory());
    result = writeControlCurveFile (blocked, editorTree(), {});
    EXPECT_EQ (result.code, "WRITE_FAILED");
    EXPECT_EQ (result.message, "Could not open file for writing");
    EXPECT_TRUE (blocked.isDirectory());
    // Tried again with a file inside, because an empty folder could be removed by a plain delete
    // and a full one could not.
    ASSERT_TRUE (blocked.getChildFile ("inside").replaceWithText ("x"));
    result = writeControlCurveFile (blocked, editorTree(), {});
    EXPECT_EQ (result.code, "WRITE_FAILED");
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
}

TEST (ControlCurveFile, ClipboardTextTakesTheSameRoots)
{
    ControlCurveContent content;
    EXPECT_FALSE (parseControlCurveText ({}, content));
    EXPECT_FALSE (parseControlCurveText ("just words", content));
    EXPECT_FALSE (parseControlCurveText ("<Foreign><CurveEditor/></Foreign>", content));
    EXPECT_FALSE (content.editorTree.isValid());

    ASSERT_TRUE (parseControlCurveText (presetText(), content));
    EXPECT_EQ ((int) content.configTree["inputSource"], 107);

    // The content still holds the config from the parse before; a bare editor has to clear it.
    ASSERT_TRUE (parseControlCurveText (editorTree (0).toXmlString(), content));
    EXPECT_FALSE (content.configTree.isValid());
}

// JUCE's own check takes overlong forms and surrogates; an unknown attribute named with an
// overlong form was kept and written back a byte short, and the saved file did not read again.
TEST (ControlCurveFile, TextThatIsNotUtf8IsRefusedFromAFileAndFromTheClipboard)
{
    const auto text = presetText();
    const auto withAttribute = [&text] (const std::string& attribute)
    {
        // Works on a copy, so each case spoils the intact text in one place only.
        auto edited = text;
        const std::string at = "inputSource=";
        return edited.insert (edited.find (at), attribute + " ");
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        bool fromTheClipboardToo; // a clipboard's text ends at its first NUL
    };
    // The split literal keeps the letter b from being read as part of the hex escape before it.
    // The last case passes its size because it begins with a NUL.
    const Case cases[] = {
        { "an overlong letter in a name", withAttribute ("extr\xc1\xa1=\"0\""), true },
        { "an overlong NUL in a value", withAttribute ("extra=\"a\xc0\x80" "b\""), true },
        { "a surrogate", withAttribute ("extra=\"\xed\xa0\x80\""), true },
        { "bad bytes after a NUL", text + std::string ("\0\xc0\x80", 3), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlCurveContent content;
        content.configTree = juce::ValueTree ("Marker");
        // The length is computed from the spoiled text, so the frame is correct and only the text
        // can be refused.
        EXPECT_FALSE (readBytes (framed (2, c.bytes), content));
        EXPECT_TRUE (content.configTree.hasType ("Marker"));

        // As the system clipboard hands the text over: its bytes, unchecked.
        if (c.fromTheClipboardToo)
        {
            EXPECT_FALSE (parseControlCurveText (juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size()), content));
            EXPECT_TRUE (content.configTree.hasType ("Marker"));
        }
    }
}

} // namespace controlcurvefiletest
