/*
 * Exercises the single-line and multi-line text widgets by handing them key presses and pointer
 * events directly, without a window. The fixtures build a widget from a short YAML node, bring it
 * into the editing state and record what onTextChange reports in a shared list. The multi-line
 * fixture inherits from the single-line one to reuse its resolver, templates and that list. Text
 * is remembered under the widget's own id and outlives the widget, so the helpers hand out a new
 * id unless a test wants to meet the same memory twice.
 */
#include "ui/resources/ApplicationFonts.h"
#include "ui/widgets/TextAreaWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/WidgetFactory.h"
#include "ControlTestSupport.h"
#include "FakeParameterSource.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace textentrytest
{
using testsupport::pointerAt;
using testsupport::yamlTree;

// Numbers the generated ids. With a fixed id, a widget built by one test would start with the text
// left behind by an earlier one.
int serial = 0;

juce::KeyPress typed (juce::juce_wchar c) { return juce::KeyPress ((int) c, {}, c); }
juce::KeyPress key (int code) { return juce::KeyPress (code); }

class TextEdit : public testing::Test
{
protected:
    TextEdit() { registerBuiltinWidgetTypes(); }

    // Leaves the widget editing, since keys are refused otherwise. The callback is attached after
    // construction, so the text given in the YAML never shows up in changes.
    std::unique_ptr<TextEditWidget> make (const char* yaml = "{template: textedit}", juce::String id = {})
    {
        WidgetCreationContext context;
        context.ownId = id.isNotEmpty() ? id : "textedit_test." + juce::String (++serial);
        context.parameterSource = &source;
        auto edit = std::make_unique<TextEditWidget> (yamlTree (yaml), *resolver, templates, context);
        edit->setSize (200, 24);
        edit->onTextChange = [this] (const juce::String& t) { changes.add (t); };
        edit->startEditing();
        return edit;
    }

    static void type (Widget& w, const char* text)
    {
        // Steps by code point, not by byte, so a multi-byte character is sent as one key press.
        // The widget must be editing, or each expectation fails.
        for (auto p = juce::CharPointer_UTF8 (text); ! p.isEmpty(); ++p)
            EXPECT_TRUE (w.keyPressed (typed (*p)));
    }

    std::unique_ptr<PropertyResolver> resolver = std::make_unique<PropertyResolver> (
        yamlTree ("{}"), yamlTree ("{text: {primary: \"#ffffff\", placeholder: \"#808080\"}, typography: {default_weight: regular}}"),
        yamlTree ("{}"));
    TemplateRegistry templates;
    testsupport::FakeParameterSource source;
    juce::StringArray changes;
};

TEST_F (TextEdit, TypingStopsAtTheMaxLengthButConsumesTheKey)
{
    auto edit = make ("{template: textedit, text: abcd, max_length: 4}");
    EXPECT_TRUE (edit->keyPressed (typed ('x')));
    EXPECT_EQ (edit->getText(), "abcd");
    EXPECT_TRUE (changes.isEmpty());

    edit->setText ("abcdefg");
    EXPECT_EQ (edit->getText(), "abcd") << "setText cuts too";
    EXPECT_FALSE (edit->keyPressed (key (juce::KeyPress::F1Key))) << "other keys are not consumed";
    EXPECT_FALSE (edit->keyPressed (typed (127)));
}

TEST_F (TextEdit, BackspaceAndDeleteDoNothingAtTheEnds)
{
    auto edit = make ("{template: textedit, text: ab}");
    EXPECT_EQ (edit->getCaretPosition(), 0);
    EXPECT_TRUE (edit->keyPressed (key (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (edit->getText(), "ab");
    EXPECT_TRUE (edit->keyPressed (key (juce::KeyPress::deleteKey)));
    EXPECT_EQ (edit->getText(), "b");
    EXPECT_TRUE (edit->keyPressed (key (juce::KeyPress::endKey)));
    EXPECT_TRUE (edit->keyPressed (key (juce::KeyPress::deleteKey)));
    EXPECT_EQ (edit->getText(), "b");
    EXPECT_TRUE (edit->keyPressed (key (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (edit->getText(), "");
    EXPECT_EQ (changes, juce::StringArray ({ "b", "" }));

    type (*edit, "xy");
    // "xy" leaves the caret at 2, left moves it to 1, and "z" goes in there and moves it back to
    // 2.
    edit->keyPressed (key (juce::KeyPress::leftKey));
    type (*edit, "z");
    EXPECT_EQ (edit->getText(), "xzy");
    EXPECT_EQ (edit->getCaretPosition(), 2);
}

TEST_F (TextEdit, ClearButtonEmptiesAndEqualTextCallsNothing)
{
    auto edit = make ("{template: textedit, text: hello}");
    edit->setText ("hello");
    EXPECT_TRUE (changes.isEmpty());
    edit->mouseDown (pointerAt (*edit, 170, 12));
    EXPECT_EQ (edit->getText(), "hello") << "left of the clear button";
    edit->mouseDown (pointerAt (*edit, 185, 12));
    EXPECT_EQ (edit->getText(), "");
    EXPECT_EQ (changes, juce::StringArray ({ "" }));

    auto noButton = make ("{template: textedit, text: hello, show_clear_button: false}");
    noButton->mouseDown (pointerAt (*noButton, 195, 12));
    EXPECT_EQ (noButton->getText(), "hello");
}

TEST_F (TextEdit, KeysAreIgnoredWhileNotEditing)
{
    WidgetCreationContext context;
    context.ownId = "textedit_test.idle";
    TextEditWidget edit (yamlTree ("{template: textedit}"), *resolver, templates, context);
    EXPECT_FALSE (edit.keyPressed (typed ('a')));
    EXPECT_EQ (edit.getText(), "");
}

TEST_F (TextEdit, RemembersItsTextOverTheNodesText)
{
    // The temporary widget is destroyed at the end of this statement, so the second one can only
    // get "kept" from the memory under the shared id.
    make ("{template: textedit}", "textedit_test.remembered")->setText ("kept");
    EXPECT_EQ (make ("{template: textedit, text: other}", "textedit_test.remembered")->getText(), "kept");
}

TEST_F (TextEdit, BoundTextWritesTheNumberInTheParametersRangeAsGestures)
{
    source.values["tempo"] = 0.0f;
    auto edit = make();
    edit->bindTextParameter ("tempo");
    // The four keys make the texts "0", "0.", "0.2" and "0.25", and each is parsed and written at
    // once; "0." reads as 0 again and is still sent.
    type (*edit, "0.25");
    // The fake's range is 0..1, so the plain number is the normalised value.
    EXPECT_EQ (source.sent, (std::vector<float> { 0.0f, 0.0f, 0.2f, 0.25f }));
    EXPECT_EQ (source.events.size(), 12) << "every write is its own gesture";
    EXPECT_EQ (source.events[0], "begin tempo");

    source.sent.clear();
    edit->setText ("7");
    EXPECT_EQ (source.sent, (std::vector<float> { 1.0f })) << "clamped to the range";
    // Text that does not start with a number parses as 0, and that is written rather than skipped.
    edit->setText ("abc");
    EXPECT_EQ (source.sent.back(), 0.0f);
}

//==============================================================================
class TextArea : public TextEdit
{
protected:
    std::unique_ptr<TextAreaWidget> makeArea (const char* yaml = "{template: textarea}", juce::String id = {})
    {
        WidgetCreationContext context;
        context.ownId = id.isNotEmpty() ? id : "textarea_test." + juce::String (++serial);
        auto area = std::make_unique<TextAreaWidget> (yamlTree (yaml), *resolver, templates, context);
        area->setSize (200, 100);
        area->onTextChange = [this] (const juce::String& t) { changes.add (t); };
        // A click, not startEditing(), begins the editing here and also sets the caret. Read-only
        // areas are left untouched so that their test can do the clicking itself.
        if (! area->isReadOnly())
            area->mouseDown (pointerAt (*area, 10, 10));
        return area;
    }
};

TEST_F (TextArea, UpAndDownKeepTheColumnOrStopAtTheLineEnd)
{
    // Caret places: "ab" covers 0 to 2, "abcdef" 3 to 9 and "xyz" 10 to 13, counting the place
    // before each line break.
    auto area = makeArea ("{template: textarea, text: \"ab\\nabcdef\\nxyz\"}");
    EXPECT_EQ (area->getCaretPosition(), area->getText().length()) << "a click puts the caret at the end";
    area->keyPressed (key (juce::KeyPress::upKey));
    EXPECT_EQ (area->getCaretPosition(), 6) << "column 3 of \"abcdef\"";
    area->keyPressed (key (juce::KeyPress::upKey));
    EXPECT_EQ (area->getCaretPosition(), 2) << "the end of \"ab\"";
    area->keyPressed (key (juce::KeyPress::upKey));
    EXPECT_EQ (area->getCaretPosition(), 2) << "nothing on the first line";
    // The column comes from where the caret is now: from 2 it goes to 3 + 2 = 5, not back to the
    // column 3 it had before the short line cut it.
    area->keyPressed (key (juce::KeyPress::downKey));
    EXPECT_EQ (area->getCaretPosition(), 5);
    area->keyPressed (key (juce::KeyPress::endKey));
    EXPECT_EQ (area->getCaretPosition(), 9);
    area->keyPressed (key (juce::KeyPress::homeKey));
    EXPECT_EQ (area->getCaretPosition(), 3);
    area->keyPressed (key (juce::KeyPress::downKey));
    area->keyPressed (key (juce::KeyPress::downKey));
    EXPECT_EQ (area->getCaretPosition(), 10) << "nothing on the last line";
    area->keyPressed (key (juce::KeyPress::returnKey));
    EXPECT_EQ (area->getText(), "ab\nabcdef\n\nxyz");
}

TEST_F (TextArea, WrapsAtSpacesAndKeepsLongWordsWhole)
{
    const auto font = makeApplicationFont (13.0f, juce::Font::plain);
    const auto word = font.getStringWidthFloat ("word");
    // Rounded up plus one, so two words fit for certain while a third does not.
    const auto width = (int) std::ceil (font.getStringWidthFloat ("word word")) + 1;
    EXPECT_EQ (TextAreaWidget::wrap ("word word word\n\nunbreakablewordthatislong x", font, width),
               juce::StringArray ({ "word word", "word", "", "unbreakablewordthatislong", "x" }));
    EXPECT_LT (word, (float) width);
}

TEST_F (TextArea, CaretScrollsIntoViewAndTheWheelIsClamped)
{
    auto area = makeArea();
    // Nine line breaks make ten lines of 18. The caret line starts at 9 * 18 + 10 = 172; its
    // height of 18 and a margin of 10 bring that to 200, which is 100 more than the area's height.
    for (int i = 0; i < 9; ++i)
        area->keyPressed (key (juce::KeyPress::returnKey));
    // Caret line 9: top = 172, scrolled so its bottom sits above the margin.
    EXPECT_EQ (area->getScrollOffset(), 18 * 9 + 10 + 28 - 100);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -10.0f;
    area->mouseWheelMove (pointerAt (*area, 10, 10), wheel);
    // 180 of text plus 20 of margins, less 100 of height, is 100 again, so the caret had already
    // scrolled as far as the wheel can.
    EXPECT_EQ (area->getScrollOffset(), 10 * 18 - 100 + 20) << "the largest offset";
    wheel.deltaY = 10.0f;
    area->mouseWheelMove (pointerAt (*area, 10, 10), wheel);
    EXPECT_EQ (area->getScrollOffset(), 0);

    area->keyPressed (key (juce::KeyPress::endKey));
    EXPECT_EQ (area->getScrollOffset(), 100) << "the caret keys scroll too";
}

TEST_F (TextArea, ReadOnlyAreasTakeNoFocusAndNoKeys)
{
    auto area = makeArea ("{template: textarea, read_only: true, text: fixed}");
    area->mouseDown (pointerAt (*area, 10, 10));
    area->focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (area->isEditing());
    EXPECT_FALSE (area->getWantsKeyboardFocus());
    EXPECT_FALSE (area->keyPressed (typed ('a')));
    EXPECT_EQ (area->getText(), "fixed");
}

TEST_F (TextArea, RemembersItsText)
{
    makeArea ("{template: textarea}", "textarea_test.remembered")->setText ("line one\nline two");
    EXPECT_EQ (makeArea ("{template: textarea, text: x}", "textarea_test.remembered")->getText(), "line one\nline two");
}
} // namespace
