/*
 * Checks what the dialogs and the notification overlay show when no theme or locale resources are
 * loaded. A launcher case copies the running executable into a temporary folder, starts it with an
 * environment variable and a test filter, and judges the child by its exit code and printed
 * summary. The other cases skip themselves unless that variable is set, then build a fresh
 * processor and compare colours, fonts and texts with literal fallback values.
 */
#include "OverlayTestSupport.h"

#include "ui/editor/AboutDialog.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/PersistentNotificationOverlay.h"
#include "ui/editor/PresetNameDialog.h"
#include "ui/editor/ProgressDialog.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "processor/ThemeTint.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace overlayswithoutresourcestest
{
// The test program sits below the source tree, whose Resources folder the search always
// finds; these cases run in a copy of the program in a folder with nothing around it.
constexpr const char* inIsolationVariable = "FELLMOOR_OVERLAY_TEST_IN_ISOLATED_COPY";
// Has to equal the number of OverlaysWithoutResources cases below: the launcher searches the
// child's output for "[  PASSED  ] 3 tests", so a fourth case needs a 4 here.
constexpr int isolatedCaseCount = 3;

// Only the presence of the variable counts, so even a value of "0" means isolated.
bool isolated() { return std::getenv (inIsolationVariable) != nullptr; }

using overlaytest::PlainHost;

// The suite name differs from the one in the filter: "OverlaysWithoutResources.*" wants the dot
// right after "Resources", so the child does not select this launcher and start a child of its
// own.
TEST (OverlaysWithoutResourcesLauncher, RunsTheCasesInAnIsolatedCopy)
{
    if (isolated())
        GTEST_SKIP();

    testsupport::TempFolder folder;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto copy = folder.get().getChildFile ("bin").getChildFile (self.getFileName());
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (self.copyFileTo (copy));
    ASSERT_TRUE (copy.setExecutePermission (true));

    // Climbs towards the file system root, which is its own parent and so ends the loop.
    for (auto f = copy.getParentDirectory(); f.getParentDirectory() != f; f = f.getParentDirectory())
        if (f.getChildFile ("Resources").exists())
            GTEST_SKIP() << "a Resources folder surrounds the temporary folder";

    // The child inherits this process's environment, so the variable must be set before start().
    testsupport::ScopedEnvironment marker (inIsolationVariable, "1");
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { copy.getFullPathName(), "--gtest_filter=OverlaysWithoutResources.*" }));
    // Reading to the end of the output comes before asking for the exit code, so the child is not
    // held up by a full pipe and has finished writing.
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // An exit code of zero is not enough: skipped cases also give zero. The count in the summary
    // shows that the cases really ran.
    EXPECT_TRUE (output.contains ("[  PASSED  ] " + juce::String (isolatedCaseCount) + " tests")) << output;
}

TEST (OverlaysWithoutResources, DialogsUseTheFallbackColoursAndTexts)
{
    if (! isolated())
        GTEST_SKIP() << "runs in the isolated copy";

    PlainHost plain;
    ASSERT_FALSE (plain.processor.getEditorSide().areResourcesLoaded());

    ConfirmationDialog confirmation (plain.processor, "T", "M", "Yes", "No");
    EXPECT_EQ (confirmation.getColours().scrim, juce::Colour (0x80000000));
    EXPECT_EQ (confirmation.getColours().panel, juce::Colour (0xffcccccc));
    EXPECT_EQ (confirmation.getColours().border, juce::Colour (0xff999999));
    // False means the component carries no colour of its own, so the look-and-feel decides.
    EXPECT_FALSE (confirmation.getTitleLabel().isColourSpecified (juce::Label::textColourId)) << "look-and-feel text";
    EXPECT_FALSE (confirmation.getConfirmButton().isColourSpecified (juce::TextButton::buttonColourId));

    ProgressDialog progress (plain.processor, "T", "M");
    EXPECT_EQ (progress.getColours().scrim, juce::Colour (0x66000000));
    EXPECT_EQ (progress.getBarColour(), juce::Colour (0xff00ff00));

    PresetNameDialog name (plain.processor, "T", "Preset name...", "Save", "Cancel");
    EXPECT_EQ (name.getPlaceholderColour(), juce::Colour (0xff808080));
    EXPECT_FALSE (name.getNameEditor().isColourSpecified (juce::TextEditor::backgroundColourId));

    AboutDialog about (plain.processor);
    EXPECT_EQ (about.getCloseButton().getButtonText(), "Close");
    EXPECT_EQ (about.localise ("$locales.about.close", "Fallback"), "Fallback");

    // Shown and painted, nothing breaks for lack of a theme.
    confirmation.show (&plain.anchor);
    // The snapshot runs the paint code at once, without a window or a message loop.
    EXPECT_FALSE (plain.host.createComponentSnapshot (plain.host.getLocalBounds()).isNull());
}

TEST (OverlaysWithoutResources, TheNotificationStillSaysWhatItHasToSay)
{
    if (! isolated())
        GTEST_SKIP() << "runs in the isolated copy";

    editortest::ProcessorInFreshHome fixture;
    PersistentNotificationOverlay overlay (fixture.processor);
    overlay.setBounds (0, 0, 800, 500);
    overlay.show ("No resources\nThe interface is limited.");

    EXPECT_EQ (overlay.getLines(), juce::StringArray ({ "No resources", "The interface is limited." }));
    EXPECT_FALSE (overlay.getPanelBounds().isEmpty());
    // The expected height includes getFontScale(), so the check holds whatever that scale is.
    EXPECT_FLOAT_EQ (overlay.getTitleFont().getHeight(), getFontScale() * 16.0f);
    EXPECT_FLOAT_EQ (overlay.getBodyFont().getHeight(), getFontScale() * 14.0f);
    EXPECT_TRUE (overlay.getTitleFont().isBold());
    EXPECT_EQ (overlay.getPanelColour(), juce::Colour (0xffcccccc));
    EXPECT_EQ (overlay.getTitleColour(), juce::Colours::black);

    // Set by hand so that the sampled pixel does not depend on the alpha show() leaves behind.
    overlay.alpha = 1.0f;
    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    const auto panel = overlay.getPanelBounds();
    const auto& p = fixture.processor;
    // The painted panel is the fallback grey after the theme tint, so the expectation applies the
    // processor's current tint too.
    const auto expected = tintColour (juce::Colour (0xffcccccc), p.getThemeTint().getEffectiveColour(), p.getThemeTint().getEffectiveAmount());
    // Three pixels in from the left edge at mid height keeps clear of the panel's edge; both
    // alphas are set to 1 so that only the colour is compared.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 3, panel.getCentreY()).withAlpha (1.0f), expected.withAlpha (1.0f));
}

TEST (OverlaysWithoutResources, AnEmptyShowKeepsNoStaleLines)
{
    if (! isolated())
        GTEST_SKIP() << "runs in the isolated copy";

    editortest::ProcessorInFreshHome fixture;
    PersistentNotificationOverlay overlay (fixture.processor);
    overlay.setBounds (0, 0, 800, 500);
    overlay.show ("Earlier");
    overlay.show ("");
    EXPECT_TRUE (overlay.getLines().isEmpty()) << "no lines of an earlier notice";
}
} // namespace
