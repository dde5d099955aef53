/*
 * Drives the editor's update check from the toolbar menu entry to the dialog that reports the
 * answer. A press puts up a progress dialog and starts a checker thread; the thread posts its
 * result as a message, and the editor then swaps the progress dialog for a message or a
 * confirmation dialog. Tests and checker share a control object: it holds the result to give, an
 * event that releases the waiting thread, and counters that outlive the checker. The scoped
 * checker has to exist before the press, and nothing posted arrives until the test pumps messages.
 * The last two tests look at where the About dialog is placed and how it is replaced.
 */
#include "EditorTestSupport.h"
#include "OverlayTestSupport.h"
#include "TestUpdateChecker.h"

#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/ProgressDialog.h"

#include <gtest/gtest.h>

#include <functional>

namespace updatechecktest
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;
using updatetest::ScopedTestUpdateChecker;

// juce::String's constructor from a plain char pointer expects ASCII, so text with an ellipsis or
// a curly apostrophe has to be decoded explicitly to compare equal.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The editor is declared after the fixture that opens it, so it is destroyed first and never
// outlives its processor.
struct UpdateCheck : testing::Test
{
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor = fixture.openEditor();

    // Goes through the toolbar's menu handler, so the tests cover the path from the menu id to the
    // editor and not just checkForUpdates().
    void pressUpdateEntry() { editor->getToolbar()->handleMenuResult (ApplicationToolbarComponent::checkForUpdatesId); }
    // Counts a leftover checker as well as a visible dialog, so a cancelled check passes only when
    // its slot is empty too.
    bool noDialogs() const
    {
        return editor->getProgressDialog() == nullptr && editor->getUpdateChecker() == nullptr
            && editor->getMessageDialog() == nullptr && editor->getConfirmationDialog() == nullptr;
    }
};

TEST_F (UpdateCheck, ASecondPressWhileCheckingShowsNoSecondDialogAndStartsNoSecondCheck)
{
    // Built without the second argument, the checker holds its answer back until control->answer
    // is signalled. That keeps the check running while the entry is pressed again.
    ScopedTestUpdateChecker checker ({ 0, "1.0.9" });

    pressUpdateEntry();
    auto* dialog = editor->getProgressDialog();
    ASSERT_NE (dialog, nullptr);
    pressUpdateEntry();
    // The direct call bypasses the toolbar, so the guard against a second check has to sit in the
    // editor itself.
    editor->checkForUpdates();

    EXPECT_EQ (checker.control->created.load(), 1);
    EXPECT_EQ (editor->getProgressDialog(), dialog);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->getHost(), editor.get()) << "an editor without a window covers itself";
    EXPECT_EQ (dialog->getTitleLabel().getText(), utf8 ("Checking for updates\xe2\x80\xa6"));
    EXPECT_EQ (dialog->getMessageLabel().getText(), "Checking for a newer version of Fellmoor.");
    EXPECT_TRUE (dialog->getCancelButton().isVisible());
    EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Cancel");
    ASSERT_NE (editor->getUpdateChecker(), nullptr);
    EXPECT_EQ (editor->getUpdateChecker()->getThreadName(), "Fellmoor update check");
    EXPECT_TRUE (editor->getUpdateChecker()->isThreadRunning());

    // Releases the thread. Its result comes as a message, so the loop has to run before the dialog
    // can appear.
    checker.control->answer.signal();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return editor->getMessageDialog() != nullptr; }, 2000));
    // Nothing is pumped in between, so the progress dialog and the checker must be gone by the
    // time the message dialog exists.
    EXPECT_EQ (editor->getProgressDialog(), nullptr);
    EXPECT_EQ (editor->getUpdateChecker(), nullptr);
}

TEST_F (UpdateCheck, CancellingRemovesTheDialogAtOnceAndTheCheckerOneMessageLaterWithNoResult)
{
    struct Case
    {
        const char* name;
        std::function<void (ProgressDialog&)> cancel;
    };

    const Case cases[] = {
        { "Cancel button", [] (ProgressDialog& d) { d.getCancelButton().onClick(); } },
        { "Escape", [] (ProgressDialog& d) { EXPECT_TRUE (d.keyPressed (overlaytest::key (juce::KeyPress::escapeKey))); } },
        { "click outside the panel", [] (ProgressDialog& d) { d.mouseDown (overlaytest::pressAt (d, { 2, 2 })); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // State 1 would open the confirmation dialog, so a result that slips through after the
        // cancel is caught by noDialogs() below.
        ScopedTestUpdateChecker checker ({ 1, "9.0.0" });
        pressUpdateEntry();
        auto* dialog = editor->getProgressDialog();
        ASSERT_NE (dialog, nullptr);
        // The outside click is made at (2, 2); this makes sure that the point really lies off the
        // panel.
        ASSERT_FALSE (dialog->getPanelBounds().contains (2, 2));

        c.cancel (*dialog);
        // No message has run since the cancel, so the dialog must be hidden and detached within
        // the call. It is still read here, so it must not be deleted before the loop runs.
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (dialog->getParentComponent(), nullptr);
        ASSERT_NE (editor->getUpdateChecker(), nullptr) << "the checker goes one message later";
        EXPECT_TRUE (editor->getUpdateChecker()->isCancelled());

        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return editor->getUpdateChecker() == nullptr; }, 2000));
        EXPECT_EQ (editor->getProgressDialog(), nullptr);
        // The thread was waiting for its answer, so a count of 1 shows that the cancel woke it and
        // it left without one.
        EXPECT_EQ (checker.control->gaveUp.load(), 1);

        // The late signal and the short pump give a stray result the chance to show itself before
        // the slots are checked.
        checker.control->answer.signal();
        testsupport::pumpMessagesFor (30);
        EXPECT_TRUE (noDialogs());
    }
}

TEST_F (UpdateCheck, AResultAlreadyPostedWhenTheUserCancelsIsNotShown)
{
    // With true as second argument the checker answers without waiting for the signal.
    ScopedTestUpdateChecker checker ({ 0, "1.0.9" }, true);
    pressUpdateEntry();
    ASSERT_NE (editor->getUpdateChecker(), nullptr);
    // Waiting blocks the message thread, so the thread ends with its result queued but not
    // delivered. The cancel below therefore comes between the posting and the delivery.
    ASSERT_TRUE (editor->getUpdateChecker()->waitForThreadToExit (2000));
    EXPECT_EQ (checker.control->answered.load(), 1);

    editor->getProgressDialog()->cancel();
    testsupport::pumpMessagesFor (50);
    EXPECT_TRUE (noDialogs());

    // A new check after that one shows its own result.
    checker.control->result = { 2, {} };
    // The new checker uses the same control, so it gives the failed result just set. A cancel that
    // left the editor refusing results would time out here.
    pressUpdateEntry();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return editor->getMessageDialog() != nullptr; }, 2000));
    EXPECT_EQ (editor->getMessageDialog()->getTitleLabel().getText(), utf8 ("Couldn\xe2\x80\x99t check for updates"));
}

TEST_F (UpdateCheck, EachResultShowsItsDialogWhoseCloseEmptiesTheSlot)
{
    // States 0 and 2 end in a message dialog with one button. State 1 ends in the confirmation
    // dialog and has its own loop further down.
    struct Case
    {
        int state;
        const char* title;
        const char* message;
    };

    const Case messageCases[] = {
        { 0, "You are up to date", "You are using the latest version of Fellmoor." },
        { 2, "Couldn\xe2\x80\x99t check for updates", "Please check your internet connection and try again." },
    };

    for (const auto& c : messageCases)
    {
        SCOPED_TRACE (c.state);
        ScopedTestUpdateChecker checker ({ c.state, c.state == 0 ? "1.0.9" : "" }, true);
        pressUpdateEntry();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return editor->getMessageDialog() != nullptr; }, 2000));
        EXPECT_EQ (editor->getProgressDialog(), nullptr);
        EXPECT_EQ (editor->getUpdateChecker(), nullptr);

        auto* dialog = editor->getMessageDialog();
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_EQ (dialog->getTitleLabel().getText(), utf8 (c.title));
        EXPECT_EQ (dialog->getMessageLabel().getText(), c.message);
        EXPECT_EQ (dialog->getButton().getButtonText(), "Close");

        // The slot is empty as soon as the handler returns, with no message pumped, so dialog must
        // not be used after this line.
        dialog->getButton().onClick();
        EXPECT_EQ (editor->getMessageDialog(), nullptr);
    }

    // A newer version: "Go to downloads…" opens the page and keeps the dialog; Close and
    // Escape each empty the slot.
    juce::StringArray opened;
    // Records the address instead of starting a browser; returning true reports that the page was
    // opened.
    editor->openUrl = [&] (const juce::String& url)
    {
        opened.add (url);
        return true;
    };
    // releaseSite() returns a reference to a value shared by the whole process, so the old one is
    // kept here and put back at the end of the test.
    const auto site = std::exchange (UpdateChecker::releaseSite(), "downloads.example.org:8443");

    for (const auto* closing : { "Close", "Escape" })
    {
        SCOPED_TRACE (closing);
        ScopedTestUpdateChecker checker ({ 1, "1.2.0" }, true);
        pressUpdateEntry();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return editor->getConfirmationDialog() != nullptr; }, 2000));
        auto* dialog = editor->getConfirmationDialog();
        EXPECT_EQ (editor->getProgressDialog(), nullptr);
        EXPECT_EQ (editor->getMessageDialog(), nullptr);
        EXPECT_EQ (dialog->getTitleLabel().getText(), "A new version is available");
        EXPECT_EQ (dialog->getMessageLabel().getText(), "A new version of Fellmoor is available: 1.2.0.");
        EXPECT_EQ (dialog->getConfirmButton().getButtonText(), utf8 ("Go to downloads\xe2\x80\xa6"));
        EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Close");

        opened.clear();
        dialog->getConfirmButton().onClick();
        // The page address is the site with its port kept, https in front and the releases path
        // behind.
        EXPECT_EQ (opened, juce::StringArray ("https://downloads.example.org:8443/releases"));
        ASSERT_EQ (editor->getConfirmationDialog(), dialog);

        // Shown again so that closing is tried on a dialog that is up, whatever the confirm press
        // did to its visibility.
        dialog->show (editor.get());
        if (juce::String (closing) == "Close")
            dialog->getCancelButton().onClick();
        else
            dialog->keyPressed (overlaytest::key (juce::KeyPress::escapeKey));
        EXPECT_EQ (editor->getConfirmationDialog(), nullptr);
    }

    // Without a site the build has nowhere to send the user.
    UpdateChecker::releaseSite() = {};
    // Hands the result straight to the editor, since only the confirm button matters here and no
    // thread is needed.
    editor->showUpdateCheckResult ({ 1, "1.2.0" });
    opened.clear();
    editor->getConfirmationDialog()->getConfirmButton().onClick();
    EXPECT_TRUE (opened.isEmpty());
    UpdateChecker::releaseSite() = site;
}

TEST_F (UpdateCheck, TheRemoteVersionFillsTheMessageAsPlainShortText)
{
    struct Case
    {
        const char* name;
        juce::String remote, shown;
    };

    // Forty times two characters makes 80, which is 16 over the limit of 64.
    const juce::String longVersion = juce::String::repeatedString ("1.", 40);
    // In the second case the CR, LF, tab, escape and delete bytes go and the rest stays: "1." +
    // "0" + ".1" + "[2J" gives "1.0.1[2J". The printable tail of the escape sequence is kept as
    // harmless text. The {version} case shows that inserted text is not itself searched for
    // fields.
    const Case cases[] = {
        { "plain", "1.0.10", "1.0.10" },
        { "control characters dropped", "1.\r\n0\t.1\x1b[2J\x7f", "1.0.1[2J" },
        { "a field name stays text", "{version}", "{version}" },
        { "format characters stay text", "%s%d%n", "%s%d%n" },
        { "cut at 64 characters", longVersion, longVersion.substring (0, 64) },
        { "non-ASCII kept", utf8 ("2.0 \xe2\x80\x93 r\xc3\xa9vision"), utf8 ("2.0 \xe2\x80\x93 r\xc3\xa9vision") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The dialog of the previous case is still open, so each new result has to replace its
        // text.
        editor->showUpdateCheckResult ({ 1, c.remote });
        ASSERT_NE (editor->getConfirmationDialog(), nullptr);
        EXPECT_EQ (editor->getConfirmationDialog()->getMessageLabel().getText(),
                   "A new version of Fellmoor is available: " + c.shown + ".");
    }
}

TEST_F (UpdateCheck, ClosingTheEditorStopsARunningCheckAndDropsItsResult)
{
    ScopedTestUpdateChecker checker ({ 0, "1.0.9" });
    pressUpdateEntry();
    ASSERT_NE (editor->getUpdateChecker(), nullptr);

    const auto started = juce::Time::getMillisecondCounter();
    // The thread is still waiting for an answer, so the editor's destructor has to wake it and
    // wait for it to end, well within a second.
    editor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u);
    EXPECT_EQ (checker.control->gaveUp.load(), 1);

    // A callback that still pointed at the destroyed editor would run during this pump.
    checker.control->answer.signal();
    testsupport::pumpMessagesFor (30);
}

// No test checker is installed here, so the editor uses the one it makes by itself in this build.
TEST_F (UpdateCheck, WithoutARealCheckerTheCheckEndsInTheFailedDialog)
{
    pressUpdateEntry();
    ASSERT_NE (editor->getProgressDialog(), nullptr);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return editor->getMessageDialog() != nullptr; }, 2000));
    EXPECT_EQ (editor->getMessageDialog()->getTitleLabel().getText(), utf8 ("Couldn\xe2\x80\x99t check for updates"));
    EXPECT_EQ (editor->getProgressDialog(), nullptr);
    EXPECT_EQ (editor->getUpdateChecker(), nullptr);
}

TEST (UpdateCheckerThread, APostedResultStillArrivesAfterTheCheckerIsGoneAndACancelledOnePostsNothing)
{
    auto control = std::make_shared<updatetest::CheckerControl>();
    control->result = { 1, "2.0.0" };
    control->answer.signal();

    std::vector<UpdateChecker::Result> heard;
    {
        // The inner block destroys the checker before any message is pumped, so the posted message
        // has to carry its own callback and result.
        updatetest::TestUpdateChecker checker ([&] (UpdateChecker::Result r) { heard.push_back (r); }, control);
        checker.startThread();
        ASSERT_TRUE (checker.waitForThreadToExit (2000));
    }
    testsupport::pumpMessagesFor (20);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].state, 1);
    EXPECT_EQ (heard[0].version, "2.0.0");

    heard.clear();
    {
        updatetest::TestUpdateChecker checker ([&] (UpdateChecker::Result r) { heard.push_back (r); }, control);
        // Cancelled before it starts: the flag has to survive startThread(), and the run then
        // posts nothing although an answer is ready.
        checker.cancel();
        checker.startThread();
        ASSERT_TRUE (checker.waitForThreadToExit (2000));
    }
    testsupport::pumpMessagesFor (20);
    EXPECT_TRUE (heard.empty());
}

//==============================================================================
TEST_F (UpdateCheck, ASecondAboutReplacesTheFirstDialog)
{
    editor->getToolbar()->handleMenuResult (4);
    // A SafePointer turns null when its component is deleted, which proves the first dialog is
    // destroyed and not merely hidden.
    juce::Component::SafePointer<AboutDialog> first (editor->getAboutDialog());
    ASSERT_TRUE (first != nullptr);
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getHost(), editor.get());

    editor->getToolbar()->handleMenuResult (4);
    auto* second = editor->getAboutDialog();
    EXPECT_TRUE (first == nullptr) << "the first dialog is destroyed";
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->isVisible());
    EXPECT_EQ (second->getParentComponent(), editor.get());
    EXPECT_EQ (second->getBounds(), editor->getLocalBounds());

    // Counts the editor's children directly, so a dialog that was dropped from the slot but left
    // on screen is noticed.
    int abouts = 0;
    for (auto* child : editor->getChildren())
        abouts += dynamic_cast<AboutDialog*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (abouts, 1);

    // Closed, it leaves the editor but stays in its slot.
    second->getCloseButton().onClick();
    EXPECT_EQ (second->getParentComponent(), nullptr);
    EXPECT_EQ (editor->getAboutDialog(), second);
}

// Inside a parent the dialog covers that parent, 1300 by 800 here; an editor without one covers
// itself.
TEST (AboutInAWindow, CoversTheComponentThatHoldsTheEditor)
{
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    juce::Component holder;
    holder.setSize (1300, 800);
    holder.addAndMakeVisible (*editor);

    editor->showAbout();
    ASSERT_NE (editor->getAboutDialog(), nullptr);
    EXPECT_EQ (editor->getAboutDialog()->getHost(), &holder);
    EXPECT_EQ (editor->getAboutDialog()->getBounds(), holder.getLocalBounds());
    // holder does not own the editor, so the two are separated before either is destroyed.
    holder.removeChildComponent (editor.get());
}
} // namespace
