/*
 * Checks how an open editor moves to another theme, language or set of resource files, and what
 * its widgets do in the meantime. The fixture tests start a switch on the editor, look at the wait
 * dialog and then pump the message loop, because the reload itself runs in later messages; a
 * ReloadCounter tells how many reloads came through the processor. The later tests drive the
 * resource manager and the reload listeners directly, with no dialog, to cover hidden tabs, tab
 * titles and the tab bar colour.
 */
#include "EditorTestSupport.h"
#include "OverlayTestSupport.h"

#include "ui/editor/ProgressDialog.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/surround/CircularPannerWidget.h"
#include "ui/surround/SharedSurroundTabComponent.h"

#include <gtest/gtest.h>

#include <atomic>

namespace themeswitchtest
{
using editortest::HostRecorder;
using editortest::ProcessorInFreshHome;
using editortest::ReloadCounter;
using editortest::ScopedPlainTabs;

// Members are built from top to bottom and destroyed in reverse, so the tab setup is in place
// before the processor is made, and the editor goes before the processor it works on. The
// initialisers use members declared above them, so the order must stay.
struct ThemeSwitch : testing::Test
{
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::shared_ptr<ResourceManager> resources = processor.getEditorSide().getResourceManager();
    std::unique_ptr<CorvaneAudioProcessorEditor> editor = fixture.openEditor();

    /** Waits until the dialog is down; false when it stays up. */
    bool waitForDismissal (ProgressDialog* dialog)
    {
        // Pumping is what lets the posted part of a switch run; sleeping would leave the dialog
        // up. The pointer has to stay valid meanwhile, which holds because the editor hides a
        // finished dialog and keeps it.
        return testsupport::pumpMessagesUntil ([dialog] { return ! dialog->isVisible(); }, 5000);
    }

    void expectReconfiguringDialog (ProgressDialog* dialog)
    {
        // A fatal failure leaves this helper but not the calling test. It keeps the reads below
        // away from a null pointer.
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_EQ (dialog->getTitleLabel().getText(), "Please Wait");
        EXPECT_EQ (dialog->getMessageLabel().getText(), "Reconfiguring UI");
        EXPECT_FALSE (dialog->getCancelButton().isVisible()) << "nothing to cancel";
    }
};

// Compares the whole namespace list after a switch: namespaces that belong to no theme keep their
// relative order in front, and those of the chosen theme come last.
TEST_F (ThemeSwitch, PicksTheThemeFromTheActiveStyleAndKeepsOtherNamespacesAhead)
{
    struct Case
    {
        const char* name;
        juce::StringArray before;
        const char* themeId;
        juce::StringArray after;
    };

    // In the first case { extra-a, accessible-dark, extra-b, accessible-wasp } becomes { extra-a,
    // extra-b, accessible-dark, accessible-wasp }. With the light style wasp is dropped instead.
    // neumorphic-dark brings its desaturated namespace along although the list lacked it, while
    // that namespace on its own counts as neumorphic-light and is removed.
    const Case cases[] = {
        { "accessible dark with wasp", { "extra-a", "accessible-dark", "extra-b", "accessible-wasp" }, "accessible-wasp",
          { "extra-a", "extra-b", "accessible-dark", "accessible-wasp" } },
        { "accessible dark", { "accessible-dark", "extra-a" }, "accessible-dark", { "extra-a", "accessible-dark" } },
        { "accessible light ignores wasp", { "accessible-light", "accessible-wasp", "extra-a" }, "accessible-light",
          { "extra-a", "accessible-light" } },
        { "neumorphic dark", { "extra-b", "neumorphic-dark", "extra-a" }, "neumorphic-dark",
          { "extra-b", "extra-a", "neumorphic-dark", "neumorphic-dark-desaturated" } },
        { "neumorphic light", { "extra-b", "neumorphic-dark-desaturated", "extra-a" }, "neumorphic-light",
          { "extra-b", "extra-a" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for each case, so the count of 1 below covers this switch alone.
        ReloadCounter reloads (processor);
        resources->setActiveNamespaces (c.before);

        editor->switchTheme();
        auto* dialog = editor->getProgressDialog();
        expectReconfiguringDialog (dialog);
        EXPECT_EQ (dialog->getHost(), editor.get());

        ASSERT_TRUE (waitForDismissal (dialog));
        EXPECT_EQ (editor->getProgressDialog(), dialog) << "dismissed, not destroyed";
        EXPECT_EQ (resources->getActiveNamespaces(), c.after) << resources->getActiveNamespaces().joinIntoString (",");
        EXPECT_EQ (resources->getCurrentThemeId(), c.themeId);
        EXPECT_EQ (reloads.count.load(), 1);

        // Fetched after the switch, so the expected colour comes from the theme now in effect and
        // not from the case before.
        auto* resolver = resources->getPropertyResolver();
        ASSERT_NE (resolver, nullptr);
        EXPECT_EQ (editor->getTabBarBackgroundColour(), resolver->resolveColour ("$semantics.background.tab_bar"));
    }

    // The accessible dark keyboard shows its white keys in the text colour.
    auto* keys = editor->getKeyboardComponent();
    resources->setActiveNamespaces ({ "accessible-dark" });
    editor->switchTheme();
    ASSERT_TRUE (waitForDismissal (editor->getProgressDialog()));
    EXPECT_EQ (keys->findColour (juce::MidiKeyboardComponent::whiteNoteColourId),
               resources->getPropertyResolver()->resolveColour ("$semantics.text.primary"));
    // Checked besides the value, because findColour also answers with a look-and-feel colour when
    // the keyboard has none of its own.
    EXPECT_TRUE (keys->isColourSpecified (juce::MidiKeyboardComponent::whiteNoteColourId));

    resources->setActiveNamespaces ({ "neumorphic-dark" });
    editor->switchTheme();
    ASSERT_TRUE (waitForDismissal (editor->getProgressDialog()));
    // The colour has to be removed again, or the white keys would keep the accessible text colour
    // under a theme that does not set it.
    EXPECT_FALSE (keys->isColourSpecified (juce::MidiKeyboardComponent::whiteNoteColourId));
}

// A parameter already at its default must send nothing, since a host would take even a gesture
// without a real change for a user's move.
TEST_F (ThemeSwitch, ResetsOnlyTheMovedTintParametersEachInItsOwnGesture)
{
    const char* const ids[] = { "tint_hue", "tint_saturation", "tint_brightness" };

    struct Case
    {
        const char* name;
        std::vector<const char*> moved;
    };

    const Case cases[] = {
        { "all at their defaults", {} },
        { "hue", { "tint_hue" } },
        { "saturation", { "tint_saturation" } },
        { "brightness", { "tint_brightness" } },
        { "hue and brightness", { "tint_hue", "tint_brightness" } },
    };

    auto& tree = processor.getParameters();
    auto* enabled = tree.getParameter ("tint_enabled");
    ASSERT_NE (enabled, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 0.8 is a normalised value and has to differ from the parameter's default, otherwise the
        // reset would have nothing to send.
        for (auto* id : c.moved)
            tree.getParameter (id)->setValueNotifyingHost (0.8f);
        // Puts the switch at the opposite of its default, 0 to 1 or 1 to 0, so that a reset of it
        // would show both in its value and in the event list.
        enabled->setValueNotifyingHost (1.0f - enabled->getDefaultValue());

        // Installed after the moves above, so the list holds what switchTheme() sends and not the
        // setup.
        HostRecorder host (processor);
        editor->switchTheme();

        // Built in the order of ids, not of c.moved. "hue and brightness" gives six entries:
        // begin, change and end for tint_hue, then the same three for tint_brightness.
        juce::StringArray expected;
        for (auto* id : ids)
            if (std::find_if (c.moved.begin(), c.moved.end(), [id] (const char* m) { return juce::String (m) == id; })
                != c.moved.end())
                expected.addArray ({ juce::String ("begin ") + id, juce::String ("change ") + id, juce::String ("end ") + id });
        EXPECT_EQ (host.events, expected) << host.events.joinIntoString (", ");

        // Read before any message is pumped: the parameters are reset within switchTheme() and not
        // in its posted part.
        for (auto* id : ids)
            EXPECT_EQ (tree.getParameter (id)->getValue(), tree.getParameter (id)->getDefaultValue()) << id;
        EXPECT_EQ (enabled->getValue(), 1.0f - enabled->getDefaultValue()) << "tint_enabled is left alone";

        // The switch has to finish here, or the next case would supersede it while it is still
        // pending.
        ASSERT_TRUE (waitForDismissal (editor->getProgressDialog()));
    }
}

TEST_F (ThemeSwitch, OnlyTheNewestRequestCompletesAndItTakesDownTheDialogLeftUp)
{
    {
        SCOPED_TRACE ("a theme switch superseding a language switch");
        ReloadCounter reloads (processor);
        editor->switchLocale ("en-uk");
        // A SafePointer turns null when its component is deleted, which is how the replacement of
        // the first dialog can be seen.
        juce::Component::SafePointer<ProgressDialog> first (editor->getProgressDialog());
        editor->switchTheme();
        auto* second = editor->getProgressDialog();
        EXPECT_TRUE (first == nullptr) << "the first dialog is replaced";
        expectReconfiguringDialog (second);

        ASSERT_TRUE (waitForDismissal (second));
        // A late completion could still arrive after the dialog is down, so the loop runs a little
        // longer to let a second reload show up in the count.
        testsupport::pumpMessagesFor (50);
        EXPECT_EQ (reloads.count.load(), 1) << "the superseded completion does nothing";
    }

    {
        SCOPED_TRACE ("a plain reload superseding a theme switch");
        ReloadCounter reloads (processor);
        editor->switchTheme();
        auto* dialog = editor->getProgressDialog();
        // This puts up no dialog of its own. As the newest request it takes over the duty of
        // hiding the one the switch left.
        editor->reloadUiResources();
        ASSERT_TRUE (waitForDismissal (dialog)) << "the reload takes the switch's dialog down";
        testsupport::pumpMessagesFor (50);
        EXPECT_EQ (reloads.count.load(), 1);
        EXPECT_EQ (editor->getProgressDialog(), dialog);
    }

    {
        SCOPED_TRACE ("a plain reload with no dialog");
        // The fixture's editor has a dialog from the blocks above, so the null check at the end
        // needs an editor that never showed one.
        editor.reset();
        auto fresh = fixture.openEditor();
        ReloadCounter reloads (processor);
        fresh->postReloadUiResources();
        EXPECT_EQ (reloads.count.load(), 0) << "posted, not run at once";
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return reloads.count.load() == 1; }, 5000));
        EXPECT_EQ (fresh->getProgressDialog(), nullptr);
    }
}

TEST_F (ThemeSwitch, ALanguageSwitchStoresTheCodeAtOnceAndAFailedLoadStillTakesTheDialogDown)
{
    ReloadCounter reloads (processor);
    const auto settingsFile = fixture.settings().getFile();

    editor->switchLocale ("xx-yy");
    // A second PropertiesFile loads from the disk, so the check passes only when the value was
    // written and not just held in memory.
    EXPECT_EQ (juce::PropertiesFile (settingsFile, {}).getValue ("selectedLocale"), "xx-yy") << "on disk at once";
    auto* dialog = editor->getProgressDialog();
    expectReconfiguringDialog (dialog);

    // No such locale file: the load fails, and the interface rebuilds from what is current.
    ASSERT_TRUE (waitForDismissal (dialog));
    EXPECT_EQ (reloads.count.load(), 1);
    // The stored code and the locale in effect differ from here on: the settings hold xx-yy while
    // the resources stay at en-uk.
    EXPECT_EQ (resources->getCurrentLocale(), "en-uk");
    EXPECT_EQ (editor->getMainTabs()->getTabNames()[0], "Dashboard");
}

TEST_F (ThemeSwitch, ACompletionForAClosedEditorDoesNothing)
{
    ReloadCounter reloads (processor);
    editor->switchTheme();
    // Destroys the editor while its completion is still pending, so the completion has to notice
    // that its editor is gone.
    editor.reset();
    testsupport::pumpMessagesFor (300);
    EXPECT_EQ (reloads.count.load(), 0);
}

//==============================================================================
/** Paints the component into an image as the window would, hidden or not. */
void paintAsShown (juce::Component& component)
{
    // An image needs a positive size, and a tab that was never laid out may be 0 by 0.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
}

// Tabs that are not showing wait with their rebuild until shown; until then their widgets
// still draw, answer timers and host calls with what they were built from.
TEST (StaleTabs, KeepWorkingOnWhatTheyWereBuiltFromUntilShownAgain)
{
    ProcessorInFreshHome fixture;
    auto& processor = fixture.processor;
    const auto resources = processor.getEditorSide().getResourceManager();
    auto editor = fixture.openEditor();
    // Without a window isShowing() is false for each component in the editor, so which tab counts
    // as shown must follow from the selected one.
    ASSERT_FALSE (editor->isShowing());

    auto& mainTabs = *editor->getMainTabs();
    // Selecting Settings hides the tab with the pad, so both reloads below find it out of sight.
    mainTabs.setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::settings));
    ASSERT_NE (editor->getSurroundTab(), nullptr);
    auto* pad = dynamic_cast<CircularPannerWidget*> (editor->getWireRegistry().find ("ss_main_xy_pad"));
    ASSERT_NE (pad, nullptr);
    const auto status = pad->getStatusText();

    // A theme switch as the pipe and the toolbar make it, then a reload of the same files.
    const auto ids = resources->getThemeIds();
    ASSERT_GE (ids.size(), 2);
    // Takes the first theme unless it is the current one, then the second; hence the need for two
    // ids.
    const auto other = ids[0] == resources->getCurrentThemeId() ? ids[1] : ids[0];
    ASSERT_TRUE (resources->activateTheme (other));
    processor.notifyUiReloadListeners();
    ASSERT_TRUE (resources->reloadNow());
    processor.notifyUiReloadListeners();

    // Not rebuilt while hidden.
    ASSERT_EQ (editor->getWireRegistry().find ("ss_main_xy_pad"), pad);
    EXPECT_EQ (pad->getStatusText(), status);
    for (int id = 0; id < 6; ++id)
        if (auto* tab = editor->getTab (id))
            paintAsShown (*tab);

    // Shown, it builds from the set in effect.
    mainTabs.setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::editor));
    auto* rebuilt = dynamic_cast<CircularPannerWidget*> (editor->getWireRegistry().find ("ss_main_xy_pad"));
    ASSERT_NE (rebuilt, nullptr);
    // Being bound to the current resolver proves the rebuild; a new address would not, as memory
    // can be reused.
    EXPECT_EQ (&rebuilt->getResolver(), resources->getPropertyResolver());
    EXPECT_EQ (rebuilt->getStatusText(), status);
}

//==============================================================================
/** A copy of the shipped resources whose tab titles are German. */
struct GermanTabTitles : overlaytest::ResourceCopy
{
    GermanTabTitles()
    {
        const auto locale = file ("locales/en-uk.yaml");
        auto text = locale.loadFileAsString();
        // The literal is split after \x9c because a hex escape takes in the hex digits that follow
        // it, and the b of "bersicht" is one.
        text = text.replace ("overview: \"Dashboard\"", "overview: \"\xc3\x9c" "bersicht\"")
                   .replace ("presets: \"Presets\"", "presets: \"Klangfarben\"")
                   .replace ("surround: \"Editor\"", "surround: \"Bearbeiten\"")
                   .replace ("vortane: \"Modulators\"", "vortane: \"Modulatoren\"")
                   .replace ("controllers: \"Controllers\"", "controllers: \"Regler\"")
                   .replace ("preferences: \"Settings\"", "preferences: \"Einstellungen\"");
        EXPECT_TRUE (locale.replaceWithText (text));
    }
};

TEST (Retitling, TitlesGoToTheTabsThatExistInTheirOrder)
{
    struct Case
    {
        const char* name;
        unsigned mask;
        juce::StringArray titles;
    };

    // 0x3f has six bits set, for six titles. 0x3a is 111010 in binary: bits 0 and 2 are clear, so
    // the first and third titles drop out and the other four close up in order.
    const Case cases[] = {
        { "six tabs", 0x3f,
          { juce::String::fromUTF8 ("\xc3\x9c" "bersicht"), "Klangfarben", "Bearbeiten", "Modulatoren", "Regler",
            "Einstellungen" } },
        { "without Dashboard and Editor", 0x3a, { "Klangfarben", "Modulatoren", "Regler", "Einstellungen" } },
    };

    GermanTabTitles copy;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedPlainTabs tabs (c.mask);
        ProcessorInFreshHome fixture;
        auto editor = fixture.openEditor();
        ASSERT_EQ (editor->getMainTabs()->getNumTabs(), c.titles.size());

        ASSERT_TRUE (copy.commitInto (fixture.processor));
        fixture.processor.notifyUiReloadListeners();
        EXPECT_EQ (editor->getMainTabs()->getTabNames(), c.titles);
    }
}

TEST (TabBarColour, FallsBackToTheDefaultBackgroundWhenTheThemeHasNone)
{
    overlaytest::ResourceCopy copy;
    const auto semantics = copy.file ("semantics.yaml");
    juce::StringArray lines;
    lines.addLines (semantics.loadFileAsString());
    // Counts down, so that removing line i does not shift a line that is still to be looked at.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().startsWith ("tab_bar:"))
            lines.remove (i);
    ASSERT_TRUE (semantics.replaceWithText (lines.joinIntoString ("\n") + "\n"));

    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    ASSERT_TRUE (copy.commitInto (fixture.processor));

    auto* resolver = testsupport::resourcesOf (fixture.processor).getPropertyResolver();
    // Seeing the colour that stands for an unresolved name proves that the entry is really gone.
    // The check on the fallback below makes sure the last comparison is not between two such
    // colours.
    ASSERT_EQ (resolver->resolveColour ("$semantics.background.tab_bar"), juce::Colour (0xffff00ff));
    const auto fallback = resolver->resolveColour ("$semantics.background.default");
    ASSERT_NE (fallback, juce::Colour (0xffff00ff));

    editor->applyTabBarColours();
    EXPECT_EQ (editor->getTabBarBackgroundColour(), fallback);
}
} // namespace
