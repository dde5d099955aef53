/*
 * Checks when the editor asks how the output channels are to be used, what the prompt offers and
 * what becomes of the answer. A test sets the bus on the processor, lets prepareToPlay and a
 * pumped message loop deliver changes, then reads the prompt from the editor and the answer from
 * the output bus layout. A stored answer has a width and an active flag: width 0 means unanswered,
 * a width without the flag means the current layout was kept, and both together mean a layout was
 * picked. Button clicks and the prompt's deletion finish in the message loop, so checks on them
 * need a pump first.
 */
#include "EditorTestSupport.h"

#include "ui/resources/ApplicationFonts.h"
#include "processor/OutputBusLayout.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;

// Changes only the first output bus in a copy of the current layout and lets the processor decide.
// The result is false if it refuses, so callers assert it. At least one output bus has to exist.
bool setOutput (CorvaneAudioProcessor& processor, const juce::AudioChannelSet& set)
{
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (0) = set;
    return processor.setBusesLayout (layout);
}

// Gives an empty list when there is no items array, so a missing state shows up as a failed
// comparison.
juce::StringArray itemsOf (const juce::var& promptState)
{
    juce::StringArray items;
    if (auto* array = promptState["items"].getArray())
        for (const auto& item : *array)
            items.add (item.toString());
    return items;
}

// The keys come in the order in which they were set, so the tests can check the order of a report
// as well as its contents.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// The ASSERT macros return from this function only: a failed write marks the test as failed, but
// the caller carries on.
void savePng (const juce::Image& image, const char* name)
{
    const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
    // The stream would otherwise append to a picture left by an earlier run.
    png.deleteFile();
    juce::FileOutputStream out (png);
    ASSERT_TRUE (out.openedOk()) << png.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Six discrete channels are four known layouts' width: the user is asked.
class SixDiscreteChannels : public ::testing::Test
{
protected:
    // A refused layout is a fatal failure in SetUp, so GoogleTest skips the test body, which
    // relies on the six-channel bus.
    void SetUp() override { ASSERT_TRUE (setOutput (fixture.processor, juce::AudioChannelSet::discreteChannels (6))); }

    // Declared before fixture, so it is in place when the processor is built and stays until the
    // processor is gone.
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
};

// Listed in picker order. An entry's combo box id is its index plus 1, because id 0 means no
// selection: 5.1 at index 8 has id 9. The second number in a text is the layout's width and the
// first is how many of those channels it uses, 5 of 6 for 5.1.
const juce::StringArray layoutsOfAtMostSix {
    "Mono (1 of 1 channels used)",    "Stereo (2 of 2 channels used)",     "LCR (3 of 3 channels used)",
    "LRS (3 of 3 channels used)",     "LCRS (4 of 4 channels used)",       "Quad (4 of 4 channels used)",
    "5.0 (5 of 5 channels used)",     "Pentagonal (5 of 5 channels used)", "5.1 (5 of 6 channels used)",
    "6.0 (6 of 6 channels used)",     "6.0 Music (6 of 6 channels used)",  "Hexagonal (6 of 6 channels used)",
};

} // namespace

TEST (OutputFormatPromptRule, AsksOnlyForUnansweredPlainWidthsThatSeveralLayoutsShare)
{
    for (int width = 1; width <= 12; ++width)
    {
        SCOPED_TRACE (width);
        const bool ambiguous = width >= 3 && width <= 10;
        const auto discrete = juce::AudioChannelSet::discreteChannels (width);

        // The second argument is the width already answered for, 0 for none. An answer for the
        // same width silences the question, one for another width does not. Width 6 is tested
        // against 8 so that the last answer always differs from the width.
        EXPECT_EQ (CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (discrete, 0), ambiguous);
        EXPECT_FALSE (CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (discrete, width));
        EXPECT_EQ (CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (discrete, width == 6 ? 8 : 6), ambiguous);
    }

    // Named layouts never ask, nor does a missing bus.
    EXPECT_FALSE (CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (juce::AudioChannelSet::create5point1(), 0));
    EXPECT_FALSE (CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (juce::AudioChannelSet::create7point1(), 0));
    EXPECT_FALSE (CorvaneAudioProcessorEditor::wouldPromptForOutputFormat (juce::AudioChannelSet(), 0));
}

TEST_F (SixDiscreteChannels, TheEditorAsksWithTheTwelveLayoutsThatFitAndKeepCurrentAnswersForTheWidth)
{
    auto& processor = fixture.processor;
    processor.prepareToPlay (48000.0, 256);
    // Drains what prepareToPlay queued before an editor exists, so the prompt found below comes
    // with opening the editor.
    testsupport::pumpMessagesFor (20);

    auto editor = fixture.openEditor();
    ASSERT_NE (editor, nullptr);
    auto* prompt = editor->getOutputLayoutPrompt();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getParentComponent(), editor.get());

    const auto state = prompt->getState();
    EXPECT_EQ (itemsOf (state), layoutsOfAtMostSix);
    EXPECT_EQ ((int) state["options"], 12);
    EXPECT_TRUE ((bool) state["picker_enabled"]);
    EXPECT_EQ (state["selected_text"].toString(), "5.1 (5 of 6 channels used)");
    EXPECT_EQ (state["question"].toString(), "How would you like the channels configured?");
    EXPECT_EQ (state["dismiss_text"].toString(), "Keep current");
    EXPECT_EQ (prompt->getTitleLabel().getText(), "Output Format");

    // Across the top, in front of everything else.
    const auto m = makeDialogMetrics (editor->getWidth());
    EXPECT_EQ (prompt->getBounds().getTopLeft(), juce::Point<int> (m.gap, m.gap));
    EXPECT_EQ (prompt->getWidth(), editor->getWidth() - 2 * m.gap);
    // Children are ordered back to front, so whatever follows the prompt lies above it; only
    // always-on-top components may do so.
    for (int i = editor->getIndexOfChildComponent (prompt) + 1; i < editor->getNumChildComponents(); ++i)
        EXPECT_TRUE (editor->getChildComponent (i)->isAlwaysOnTop()) << i;
    EXPECT_GT (editor->getIndexOfChildComponent (prompt), editor->getIndexOfChildComponent (editor->getContentComponent()));
    EXPECT_LE (prompt->getDismissButton().getRight(), prompt->getWidth() - m.inset);
    EXPECT_LT (prompt->getLayoutBox().getRight(), prompt->getDismissButton().getX());
    EXPECT_LE (prompt->getDismissButton().getBottom(), prompt->getHeight());

    savePng (editor->createComponentSnapshot (editor->getLocalBounds()), "output-format-prompt.png");

    // The open list, as the user sees it.
    editor->addToDesktop (0);
    editor->setVisible (true);
    prompt->getLayoutBox().showPopup();
    juce::Component* list = nullptr;
    // The open list is a desktop component of its own, found here as a visible one that is not the
    // editor.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != editor.get() && c->isVisible())
            list = c;
    ASSERT_NE (list, nullptr) << juce::Desktop::getInstance().getNumComponents() << " " << prompt->isShowing();
    savePng (list->createComponentSnapshot (list->getLocalBounds()), "output-format-prompt-list.png");
    prompt->getLayoutBox().hidePopup();
    testsupport::pumpMessagesFor (20);

    // Follows the prompt after the editor has dropped its pointer, to tell a deleted prompt from
    // one that is merely forgotten.
    juce::Component::SafePointer<juce::Component> closing (prompt);
    prompt->getDismissButton().triggerClick();
    testsupport::pumpMessagesFor (50);

    EXPECT_EQ (editor->getOutputLayoutPrompt(), nullptr);
    EXPECT_EQ (closing.getComponent(), nullptr);
    // Keeping the current layout is an answer too: width 6 is recorded so the question is settled,
    // while active stays false because nothing is overridden.
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().busChannelCount, 6);
    EXPECT_FALSE (processor.getOutputBusLayout().getUserOutputLayout().active);

    // A later layout notification does not ask again.
    processor.prepareToPlay (48000.0, 256);
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (editor->getOutputLayoutPrompt(), nullptr);

    editor->removeFromDesktop();
    editor.reset();

    // The answer travels with the state: a fresh instance on the same bus does not ask.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::unique_ptr<juce::AudioProcessor> ownedFresh (createPluginFilter());
    auto& fresh = dynamic_cast<CorvaneAudioProcessor&> (*ownedFresh);
    // The bus gets its six channels before the state is loaded, so the restored answer meets the
    // width it was given for.
    ASSERT_TRUE (setOutput (fresh, juce::AudioChannelSet::discreteChannels (6)));
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    fresh.prepareToPlay (48000.0, 256);
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (fresh.getOutputBusLayout().getUserOutputLayout().busChannelCount, 6);

    // The caller owns what createEditor returns. It is reset below while the processor still
    // exists, since an editor refers to its processor.
    std::unique_ptr<CorvaneAudioProcessorEditor> freshEditor (dynamic_cast<CorvaneAudioProcessorEditor*> (fresh.createEditor()));
    ASSERT_NE (freshEditor, nullptr);
    testsupport::pumpMessagesFor (20);
    EXPECT_EQ (freshEditor->getOutputLayoutPrompt(), nullptr);
    savePng (freshEditor->createComponentSnapshot (freshEditor->getLocalBounds()), "output-format-prompt-restored.png");
    freshEditor.reset();
    fresh.releaseResources();
    processor.releaseResources();
}

TEST_F (SixDiscreteChannels, APickedLayoutIsAppliedAndThePromptGoesOnceItsCallbackHasReturned)
{
    auto& processor = fixture.processor;
    auto editor = fixture.openEditor();
    auto* prompt = editor->getOutputLayoutPrompt();
    ASSERT_NE (prompt, nullptr);

    juce::Component::SafePointer<juce::Component> closing (prompt);
    // The synchronous notification runs the whole callback inside this call, so the next checks
    // see the state before any message is delivered.
    prompt->getLayoutBox().setSelectedId (9 + 1, juce::sendNotificationSync); // 6.0

    // The prompt is forgotten, hidden and detached at once, but its deletion waits for the message
    // loop, because its combo box is still on the call stack during the callback.
    EXPECT_EQ (editor->getOutputLayoutPrompt(), nullptr);
    EXPECT_NE (closing.getComponent(), nullptr) << "deleted inside its own callback";
    EXPECT_FALSE (closing->isVisible());
    EXPECT_EQ (closing->getParentComponent(), nullptr);

    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (closing.getComponent(), nullptr);
    EXPECT_TRUE (processor.getOutputBusLayout().getUserOutputLayout().active);
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().type, sablor::ChannelLayoutType::surround60);
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().busChannelCount, 6);
    EXPECT_EQ (processor.getOutputBusLayout().getCurrentLayoutType(), sablor::ChannelLayoutType::surround60);

    // The layout notification re-evaluates the answered width: nothing is shown.
    EXPECT_EQ (editor->getOutputLayoutPrompt(), nullptr);

    // The host goes to eight channels and back: the answer for six holds again.
    ASSERT_TRUE (setOutput (processor, juce::AudioChannelSet::discreteChannels (8)));
    processor.prepareToPlay (48000.0, 256);
    testsupport::pumpMessagesFor (50);
    ASSERT_NE (editor->getOutputLayoutPrompt(), nullptr) << "eight channels were never answered";
    // The 6.0 choice must not act on an eight-channel bus, so it is inactive here. It is not lost:
    // type and width are back once the bus has six channels again.
    EXPECT_FALSE (processor.getOutputBusLayout().getUserOutputLayout().active);

    ASSERT_TRUE (setOutput (processor, juce::AudioChannelSet::discreteChannels (6)));
    processor.prepareToPlay (48000.0, 256);
    testsupport::pumpMessagesFor (50);
    // The open prompt for eight channels is withdrawn as well, since the width it asked about is
    // gone.
    EXPECT_EQ (editor->getOutputLayoutPrompt(), nullptr);
    EXPECT_TRUE (processor.getOutputBusLayout().getUserOutputLayout().active);
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().type, sablor::ChannelLayoutType::surround60);
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().busChannelCount, 6);
    editor.reset();
    processor.releaseResources();
}

TEST_F (SixDiscreteChannels, ALayoutThatNoLongerFitsIsRefusedAndThePromptClosesAllTheSame)
{
    auto& processor = fixture.processor;
    auto editor = fixture.openEditor();
    auto* prompt = editor->getOutputLayoutPrompt();
    ASSERT_NE (prompt, nullptr);

    // The bus narrows while the prompt still offers six-channel layouts.
    ASSERT_TRUE (setOutput (processor, juce::AudioChannelSet::discreteChannels (4)));

    // Started just before the pick, so the captured text cannot come from opening the editor or
    // changing the bus.
    testsupport::StderrCapture capture;
    prompt->getLayoutBox().setSelectedId (8 + 1, juce::sendNotificationSync); // 5.1
    const auto logged = capture.finish();

    EXPECT_NE (logged.find ("ERROR: Refusing layout of width 6 for a 4-channel bus"), std::string::npos) << logged;
    EXPECT_EQ (editor->getOutputLayoutPrompt(), nullptr);
    EXPECT_FALSE (processor.getOutputBusLayout().getUserOutputLayout().active);
    // A refused pick is not stored as an answer: the width stays 0, so the bus still counts as
    // unanswered.
    EXPECT_EQ (processor.getOutputBusLayout().getUserOutputLayout().busChannelCount, 0);
    testsupport::pumpMessagesFor (20);
}

TEST_F (SixDiscreteChannels, ClosingTheEditorWhileAnswerAndNotificationArePendingIsSafe)
{
    auto editor = fixture.openEditor();
    ASSERT_NE (editor->getOutputLayoutPrompt(), nullptr);

    // The click is only queued, and the editor is destroyed before the loop runs. The pump
    // afterwards gives leftover messages the chance to arrive when prompt and editor no longer
    // exist.
    editor->getOutputLayoutPrompt()->getDismissButton().triggerClick();
    fixture.processor.prepareToPlay (48000.0, 256);
    editor.reset();
    testsupport::pumpMessagesFor (50);

    // The click never took effect; had it been handled, the recorded width would be 6.
    EXPECT_EQ (fixture.processor.getOutputBusLayout().getUserOutputLayout().busChannelCount, 0);
    fixture.processor.releaseResources();
}

TEST (OutputFormatPromptOnRequest, NamedAndMonoBusesShowTheirTextsAndTheToolReportsInKeyOrder)
{
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    auto& processor = fixture.processor;

    struct Case
    {
        juce::AudioChannelSet set;
        int options;
        bool enabled;
        const char* question;
        const char* dismiss;
        bool hostSpecified;
        int layoutsAtWidth;
    };

    // 5.1 is six channels wide, and four of the twelve layouts on offer have that width: 5.1, 6.0,
    // 6.0 Music and Hexagonal. The one-channel rows differ only in hostSpecified: a named mono set
    // counts as the host's choice, a single discrete channel does not.
    const Case cases[] = {
        { juce::AudioChannelSet::create5point1(), 12, true,
          "The host has set the output format. You can however choose an alternative speaker mapping.", "Keep current",
          true, 4 },
        { juce::AudioChannelSet::mono(), 1, false, "This format has only one configuration.", "Close", true, 1 },
        { juce::AudioChannelSet::discreteChannels (1), 1, false, "This format has only one configuration.", "Close",
          false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set.getDescription());
        ASSERT_TRUE (setOutput (processor, c.set));

        // One processor serves all cases, but the editor is new in each pass, so it opens on the
        // bus just set.
        auto editor = fixture.openEditor();
        EXPECT_EQ (editor->getOutputLayoutPrompt(), nullptr) << "never asked automatically";

        // Opens the prompt even where the editor would not ask by itself, and returns facts about
        // the bus with the prompt's own state nested inside.
        const auto tool = editor->openOutputFormatPromptForTool();
        EXPECT_EQ (keysOf (tool), juce::StringArray ({ "channel_count", "host_specified", "layouts_at_this_width", "shown", "prompt" }));
        EXPECT_EQ ((int) tool["channel_count"], c.set.size());
        EXPECT_EQ ((bool) tool["host_specified"], c.hostSpecified);
        EXPECT_EQ ((int) tool["layouts_at_this_width"], c.layoutsAtWidth);
        EXPECT_TRUE ((bool) tool["shown"]);

        const auto prompt = tool["prompt"];
        EXPECT_EQ (keysOf (prompt), juce::StringArray ({ "visible", "options", "picker_enabled", "selected_text", "question",
                                                         "dismiss_text", "items" }));
        EXPECT_TRUE ((bool) prompt["visible"]);
        EXPECT_EQ ((int) prompt["options"], c.options);
        EXPECT_EQ ((bool) prompt["picker_enabled"], c.enabled);
        EXPECT_EQ (prompt["question"].toString(), c.question);
        EXPECT_EQ (prompt["dismiss_text"].toString(), c.dismiss);

        // The plug-in's menu entry opens the same prompt; a closed prompt reports no state.
        editor->getOutputLayoutPrompt()->getDismissButton().triggerClick();
        testsupport::pumpMessagesFor (20);
        ASSERT_EQ (editor->getOutputLayoutPrompt(), nullptr);
        // Calling an empty std::function would throw, so the callback's presence is asserted
        // first.
        ASSERT_TRUE (editor->getToolbar()->onShowAudioOptions);
        editor->getToolbar()->onShowAudioOptions();
        ASSERT_NE (editor->getOutputLayoutPrompt(), nullptr);
        EXPECT_EQ (editor->getOutputLayoutPrompt()->getState()["question"].toString(), c.question);
    }
}

TEST (OutputFormatPromptLayout, TheQuestionTakesOneToThreeLinesOfItsFont)
{
    corvane::OutputLayoutPrompt prompt (nullptr);
    prompt.fill (6, sablor::ChannelLayoutType::surround51, true);
    const auto m = makeDialogMetrics (1695);
    // Taken from the font at the current scale, so the expected heights follow the font instead of
    // being fixed numbers.
    const auto lineHeight = juce::roundToInt (makeApplicationFont (getFontScale() * 14.0f, juce::Font::plain).getHeight());

    prompt.setSize (5000, 200);
    // The metrics stay those of width 1695 whatever the prompt's size, so only the wrapping
    // varies. At 5000 pixels the question fits on one line, plus half a gap.
    EXPECT_EQ (prompt.getQuestionHeight (m), lineHeight + m.gap / 2);

    // One pixel is left between the two insets, which forces the most wrapping possible; the
    // height stops at three lines.
    prompt.setSize (2 * m.inset + 1, 200); // one word a line, at most three
    EXPECT_EQ (prompt.getQuestionHeight (m), 3 * lineHeight + m.gap / 2);

    // Without resources every text is its English fallback.
    EXPECT_EQ (prompt.getTitleLabel().getText(), "Output Format");
    // The text depends on the layout type alone, not on the six channels the prompt was filled
    // for.
    EXPECT_EQ (prompt.makeItemText (sablor::ChannelLayoutType::surround714), "7.1.4 (11 of 12 channels used)");
    // A value that is no known layout type gives a placeholder name and zero counts.
    EXPECT_EQ (prompt.makeItemText ((sablor::ChannelLayoutType) 27), "Unknown (0 of 0 channels used)");

    // A zero-width bus offers nothing.
    prompt.fill (0, sablor::ChannelLayoutType::stereo, false);
    const auto state = prompt.getState();
    EXPECT_EQ ((int) state["options"], 0);
    EXPECT_FALSE ((bool) state["picker_enabled"]);
    EXPECT_EQ (state["question"].toString(), "This format has only one configuration.");
    EXPECT_EQ (state["dismiss_text"].toString(), "Close");
}
