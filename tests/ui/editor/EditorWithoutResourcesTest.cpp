/*
 * Checks how an editor behaves when no resource folder can be found: the error dialog, the reduced
 * set of tabs and the empty toolbar. Each test first asks ranElsewhere(). In the normal program
 * this starts a copy of the executable in a temporary folder, filtered to the same test, and the
 * outer test then returns with the child's verdict. In the copy an environment variable is set, so
 * the call returns false and the real body runs.
 */
#include "EditorTestSupport.h"
#include "processor/MidiInputs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace editorwithoutresourcestest
{
// The test programs sit below the source tree, whose Resources folder the search always
// finds. To see an editor without resources the program copies itself to a folder with
// nothing around it and runs these cases there.
constexpr const char* inIsolationVariable = "FELLMOOR_TEST_IN_ISOLATED_COPY";

/** Runs the current test again in a copy of this program with no resource folder around it;
    false where the surroundings of the temporary folder hold one. */
bool runInIsolatedCopy()
{
    // The full suite and test name make the filter match exactly this one test in the child.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name();

    testsupport::TempFolder isolated;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto copy = isolated.get().getChildFile ("bin").getChildFile (self.getFileName());
    EXPECT_TRUE (copy.getParentDirectory().createDirectory());
    EXPECT_TRUE (self.copyFileTo (copy));
    EXPECT_TRUE (copy.setExecutePermission (true));

    // Walks up from the copy until a folder is its own parent, which marks the root. A Resources
    // folder on the way would be within reach of the search, so the test would not see an editor
    // without resources.
    for (auto folder = copy.getParentDirectory(); folder.getParentDirectory() != folder;
         folder = folder.getParentDirectory())
        if (folder.getChildFile ("Resources").exists())
            return false;

    // Set before the child starts, because the child inherits the environment. Without it the copy
    // would copy itself again instead of running the test body.
    testsupport::ScopedEnvironment marker (inIsolationVariable, "1");
    juce::ChildProcess child;
    EXPECT_TRUE (child.start (juce::StringArray { copy.getFullPathName(), filter }));
    // Returns when the child has closed its output, so the exit code is read after the run. The
    // temporary folder is removed only when this function returns.
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // An exit code of 0 is not enough, since a run in which the filter matched nothing can also
    // end with 0.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return true;
}

// GTEST_SKIP returns from the function it stands in and so needs one that returns void. The test
// itself still has to return, which it does on the true result of ranElsewhere().
void skipBecauseSurrounded() { GTEST_SKIP() << "a Resources folder surrounds the temporary folder"; }

/** Outside the isolated copy, runs the test there instead and returns true. */
bool ranElsewhere()
{
    if (std::getenv (inIsolationVariable) != nullptr)
        return false;

    if (! runInIsolatedCopy())
        skipBecauseSurrounded();
    return true;
}

// Holds no members: a processor kept here would be built before the test body could hand over to
// the copy.
struct EditorWithoutResources : testing::Test
{
};

TEST_F (EditorWithoutResources, ShowsTheResourceErrorOnceTheEditorExists)
{
    if (ranElsewhere())
        return;

    editortest::ProcessorInFreshHome fixture;
    ASSERT_FALSE (fixture.processor.getEditorSide().areResourcesLoaded());
    auto editor = fixture.openEditor();
    // The error is posted from the constructor, so the dialog appears only once messages are
    // pumped.
    EXPECT_EQ (editor->getMessageDialog(), nullptr) << "posted, not shown from the constructor";
    EXPECT_EQ (editor->getNotificationOverlay(), nullptr);

    testsupport::pumpMessagesUntil ([&] { return editor->getMessageDialog() != nullptr; }, 2000);
    auto* dialog = editor->getMessageDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Resource Loading Error");
    EXPECT_EQ (dialog->getMessageLabel().getText(),
               "Failed to load UI resources.\n\n"
               "Resources directory not found at:\n\n\nPlease reinstall the plugin.\n\n"
               "The Main tab will be unavailable.");
    EXPECT_EQ (dialog->getButton().getButtonText(), "OK");
    EXPECT_TRUE (dialog->isVisible());

    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
}

// Without a theme the panel keeps its light fallback grey: its words must stand out on it.
TEST_F (EditorWithoutResources, TheResourceErrorReadsDarkOnItsLightPanel)
{
    if (ranElsewhere())
        return;

    editortest::ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    testsupport::pumpMessagesUntil ([&] { return editor->getMessageDialog() != nullptr; }, 2000);
    auto* dialog = editor->getMessageDialog();
    ASSERT_NE (dialog, nullptr);

    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // Samples the panel 6 pixels in from its left edge at half height, to the side of the words.
    const auto panel = picture.getPixelAt (editor->getLocalPoint (dialog, dialog->getPanelBounds().getTopLeft()).x + 6,
                                           editor->getLocalPoint (dialog, dialog->getPanelBounds().getCentre()).y);
    ASSERT_EQ (panel, juce::Colour (0xffcccccc));

    // The strongest difference of brightness between the words and the panel.
    int strongest = 0;
    for (auto* label : { &dialog->getTitleLabel(), &dialog->getMessageLabel() })
    {
        const auto area = editor->getLocalArea (label, label->getLocalBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = picture.getPixelAt (x, y);
                // Compares the mean of red, green and blue with the panel's 0xcc, which is 204.
                // White words would differ by only 51, black ones by 204, so the limit of 150 lets
                // only dark words pass.
                strongest = juce::jmax (strongest, std::abs ((c.getRed() + c.getGreen() + c.getBlue()) / 3 - 0xcc));
            }
    }
    EXPECT_GT (strongest, 150) << "light words on the light panel";
}

TEST_F (EditorWithoutResources, AnEditorGoneBeforeItsMessageRunsLeavesNothingBehind)
{
    if (ranElsewhere())
        return;

    editortest::ProcessorInFreshHome fixture;
    // The editor is gone before the queue runs, so its posted error message is delivered without
    // it. The test passes if pumping the queue does not crash.
    fixture.openEditor().reset();
    testsupport::pumpMessagesFor (50);
    SUCCEED();
}

TEST_F (EditorWithoutResources, OnlyFourTabsExistAndTheStoredTabIsFoundAmongThem)
{
    if (ranElsewhere())
        return;

    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;

    struct Case
    {
        int stored;
        int expectedIndex;
    };

    // Dashboard (0) and Editor (2) do not exist here, so the ids 1, 3, 4 and 5 sit at the indices
    // 0 to 3. A stored 3 therefore opens index 1, and a stored 0 or 2 falls back to the first tab.
    for (const auto c : { Case { 3, 1 }, Case { 2, 0 }, Case { 0, 0 }, Case { 5, 3 } })
    {
        SCOPED_TRACE (c.stored);
        fixture.settings().setValue ("selectedMainTab", c.stored);
        auto editor = fixture.openEditor();
        EXPECT_EQ (editor->getMainTabs()->getTabNames(),
                   juce::StringArray ({ "Presets", "Modulators", "Controllers", "Settings" }));
        EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), c.expectedIndex);
        EXPECT_EQ (editor->getTab (0), nullptr);
        EXPECT_EQ (editor->getTab (2), nullptr);
    }

    {
        auto editor = fixture.openEditor();
        editor->getMainTabs()->setCurrentTabIndex (1);
    }
    // Index 1 is written back as id 3, so the setting keeps its meaning when all the tabs are
    // there again.
    EXPECT_EQ (fixture.settings().getIntValue ("selectedMainTab"), 3);
    testsupport::pumpMessagesFor (20);
}

TEST_F (EditorWithoutResources, TheToolbarIsAnEmptyStripThatOpensNoMenu)
{
    if (ranElsewhere())
        return;

    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();

    auto* toolbar = editor->getToolbar();
    ASSERT_NE (toolbar, nullptr);
    EXPECT_EQ (toolbar->getRootWidget(), nullptr);
    EXPECT_EQ (toolbar->getPlayButton(), nullptr);
    EXPECT_EQ (toolbar->getHeight(), 42);

    if (fixture.processor.getEditorSide().getResourceManager() == nullptr)
    {
        EXPECT_EQ (toolbar->getBackgroundColour(), juce::Colour (0xff1a1a1a));
        // Captures stderr around both calls, so that a warning about the absent resources would
        // show up as text.
        testsupport::StderrCapture capture;
        toolbar->showMenu();
        toolbar->buildUi();
        EXPECT_EQ (capture.finish(), "") << "no resources, no complaint";
    }

    // Stop still stops: nothing latched to release, nothing to crash on.
    toolbar->stop();
    // Stop is called without any earlier play, and the toolbar's play state must simply remain
    // off.
    EXPECT_FALSE (fixture.processor.getMidiInputs().isToolbarPlayActive());
    testsupport::pumpMessagesFor (20);
}
} // namespace
