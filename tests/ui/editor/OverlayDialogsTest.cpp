/*
 * Drives the overlay dialogs over a plain host component, and in one test inside an opened editor,
 * to check what ends them, where they attach, how they are laid out and how they let go of their
 * host. A table of dialog kinds hides the concrete classes behind function objects, so a test can
 * loop over it and treat each dialog as a plain component. The dialogs' callbacks write a word
 * into a log held by the test, which is then compared with the word the table gives for that
 * input. The log has to outlive the dialog, because the callbacks keep a reference to it. Exact
 * geometry is checked on the confirmation dialog alone, and the dialog colours are checked against
 * each theme.
 */
#include "OverlayTestSupport.h"

#include "ui/editor/AboutDialog.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/PresetNameDialog.h"
#include "ui/editor/ProgressDialog.h"
#include "ui/editor/TextInputDialog.h"

#include <gtest/gtest.h>

#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

#include <cmath>
#include <functional>
#include <memory>

namespace overlaydialogstest
{
using overlaytest::key;
using overlaytest::PlainHost;
using overlaytest::pressAt;

using Log = std::vector<std::string>;

/** One overlay dialog kind behind a common face, its callbacks writing into a log. */
struct DialogKind
{
    // Goes into the trace of a failed check, so it has to tell apart two entries that share a
    // class, such as the two progress dialogs.
    const char* name;
    // Builds a fresh dialog that is not yet shown. Its callbacks hold the log by reference, so
    // callers declare the log before the dialog and it is destroyed after it.
    std::function<std::unique_ptr<juce::Component> (CorvaneAudioProcessor&, Log&)> make;
    // Needed because show() belongs to the concrete dialog classes and not to juce::Component. The
    // second argument is the anchor and may be null.
    std::function<void (juce::Component&, juce::Component*)> show;
    std::function<juce::Rectangle<int> (juce::Component&)> panel;
    // What Escape, Return and a press on the scrim each run ("" for nothing).
    const char* escape;
    const char* ret;
    const char* scrim;
};

// Casting to a reference throws std::bad_cast on a wrong type, so a table entry that pairs the
// wrong class with its factory fails at once instead of passing on a null pointer.
template <typename Dialog>
Dialog& as (juce::Component& c)
{
    return dynamic_cast<Dialog&> (c);
}

// The Dialog argument is used up here: both lambdas cast back to it, so DialogKind itself needs no
// template and entries of different classes fit in one vector. The braces fill the struct by
// position, so a new field has to be added at the same place in both.
template <typename Dialog>
DialogKind kind (const char* name, std::function<std::unique_ptr<juce::Component> (CorvaneAudioProcessor&, Log&)> make,
                 const char* escape, const char* ret, const char* scrim)
{
    return { name,
             std::move (make),
             [] (juce::Component& c, juce::Component* anchor) { as<Dialog> (c).show (anchor); },
             [] (juce::Component& c) { return as<Dialog> (c).getPanelBounds(); },
             escape,
             ret,
             scrim };
}

// A new dialog class gets covered by the looping tests once it has an entry here. ProgressDialog
// has two, because what its keys and the scrim do depends on whether a cancel action was set. The
// three strings are the exact log entries expected, so they must match what the callbacks push.
std::vector<DialogKind> allDialogKinds()
{
    return {
        kind<MessageDialog> (
            "message",
            [] (CorvaneAudioProcessor& p, Log& log)
            {
                auto d = std::make_unique<MessageDialog> (p, "Title", "Message", "OK");
                d->onClose = [&log] { log.push_back ("close"); };
                return d;
            },
            "close", "close", "close"),
        kind<ConfirmationDialog> (
            "confirmation",
            [] (CorvaneAudioProcessor& p, Log& log)
            {
                auto d = std::make_unique<ConfirmationDialog> (p, "Title", "Message", "Yes", "No");
                d->setOnConfirm ([&log] { log.push_back ("confirm"); });
                d->setOnCancel ([&log] { log.push_back ("cancel"); });
                // With the extra action set, a key or press that reached the wrong button would
                // show up as "extra" in the log.
                d->setExtraButton ("Other", [&log] { log.push_back ("extra"); });
                return d;
            },
            "cancel", "confirm", "cancel"),
        kind<ProgressDialog> (
            "progress with a cancel action",
            [] (CorvaneAudioProcessor& p, Log& log)
            {
                auto d = makeProgressDialog (p, "Working", "Please wait");
                d->setCancelButton ("Cancel", [&log] { log.push_back ("cancel"); });
                return std::unique_ptr<juce::Component> (std::move (d));
            },
            "cancel", "", "cancel"),
        kind<ProgressDialog> (
            "progress without a cancel action",
            [] (CorvaneAudioProcessor& p, Log&) { return std::unique_ptr<juce::Component> (makeProgressDialog (p, "Working", "")); },
            "", "", ""),
        kind<PresetNameDialog> (
            "preset name",
            [] (CorvaneAudioProcessor& p, Log& log)
            {
                auto d = std::make_unique<PresetNameDialog> (p, "Save Preset", "Preset name...", "Save", "Cancel");
                d->setOnSave ([&log] (const juce::String& name) { log.push_back ("save " + name.toStdString()); });
                d->setOnCancel ([&log] { log.push_back ("cancel"); });
                // Return is listed as doing nothing on the dialog itself. With a name already in
                // the field, a Return that did save would log "save Name" and fail the comparison
                // with an empty log.
                d->getNameEditor().setText ("Name", true);
                return d;
            },
            "cancel", "", "cancel"),
        kind<TextInputDialog> (
            "text input",
            [] (CorvaneAudioProcessor& p, Log& log)
            {
                auto d = std::make_unique<TextInputDialog> (p, "Enter", "", "OK", "Cancel");
                d->onSubmit = [&log] (const juce::String& text) { log.push_back ("submit " + text.toStdString()); };
                d->onCancel = [&log] { log.push_back ("cancel"); };
                return d;
            },
            "cancel", "", "cancel"),
        kind<AboutDialog> (
            "about",
            [] (CorvaneAudioProcessor& p, Log& log)
            {
                auto d = std::make_unique<AboutDialog> (p);
                d->onClose = [&log] { log.push_back ("close"); };
                return d;
            },
            "close", "close", "close"),
    };
}

// Looks at the first character, so "" gives an empty log and "close" gives a log of one entry.
// Comparing whole logs also catches an action that ran twice, since { "close", "close" } is not {
// "close" }.
Log expected (const char* action) { return *action != 0 ? Log { action } : Log {}; }

// GoogleTest builds a new fixture for each test, so a host resized in one test does not affect the
// next. Within a test the host keeps its last size.
struct OverlayDialogs : testing::Test
{
    PlainHost plain;
};

// Tries each of the 7 kinds with each of the 11 inputs, 77 pairs in all. Each pair gets its own
// dialog and log, because an input that runs an action also dismisses the dialog.
TEST_F (OverlayDialogs, KeysAndPressesRunTheActionOfEachDialogOnce)
{
    struct Input
    {
        const char* what;
        std::function<bool (juce::Component&, juce::Rectangle<int> panel)> apply; // true when reported as used
        // Names the field of DialogKind that holds the expected action, so one input row serves
        // all kinds. A null pointer marks an input that must do nothing on any kind.
        const char* DialogKind::*action;
        // A press has no result to report and its lambda returns a fixed false, so the check on
        // the returned value is made for keys alone.
        bool isKey;
    };

    constexpr int shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier,
                  alt = juce::ModifierKeys::altModifier;

    // Takes a plain function pointer, so the lambdas that choose the point must capture nothing.
    // The point is worked out from the panel at the time of the press, which lets one row fit
    // panels of different sizes.
    const auto press = [] (juce::Point<int> (*where) (juce::Rectangle<int>))
    {
        return [where] (juce::Component& d, juce::Rectangle<int> panel)
        {
            d.mouseDown (pressAt (d, where (panel)));
            return false;
        };
    };
    const auto keyInput = [] (juce::KeyPress k) { return [k] (juce::Component& d, juce::Rectangle<int>) { return d.keyPressed (k); }; };

    // The presses lie on both sides of the panel's edge. JUCE rectangles leave out their right and
    // bottom coordinates, so for a panel { 10, 10, 180, 80 } the points (9, 9) and (190, 10) are
    // on the scrim, while (12, 12) and (189, 89) are on the panel. The modified keys check that
    // only the bare Escape and Return count.
    const Input inputs[] = {
        { "Escape", keyInput (key (juce::KeyPress::escapeKey)), &DialogKind::escape, true },
        { "Return", keyInput (key (juce::KeyPress::returnKey)), &DialogKind::ret, true },
        { "scrim press", press ([] (juce::Rectangle<int> p) { return p.getTopLeft() - juce::Point<int> (1, 1); }), &DialogKind::scrim, false },
        { "press just right of the panel", press ([] (juce::Rectangle<int> p) { return juce::Point<int> (p.getRight(), p.getY()); }), &DialogKind::scrim, false },
        { "panel press", press ([] (juce::Rectangle<int> p) { return p.getTopLeft() + juce::Point<int> (2, 2); }), nullptr, false },
        { "panel corner press", press ([] (juce::Rectangle<int> p) { return p.getBottomRight() - juce::Point<int> (1, 1); }), nullptr, false },
        { "Shift+Escape", keyInput (key (juce::KeyPress::escapeKey, shift)), nullptr, true },
        { "Ctrl+Escape", keyInput (key (juce::KeyPress::escapeKey, ctrl)), nullptr, true },
        { "Alt+Return", keyInput (key (juce::KeyPress::returnKey, alt)), nullptr, true },
        { "Shift+Return", keyInput (key (juce::KeyPress::returnKey, shift)), nullptr, true },
        { "a", keyInput (key ('a')), nullptr, true },
    };

    for (const auto& kind : allDialogKinds())
    {
        for (const auto& input : inputs)
        {
            SCOPED_TRACE (std::string (kind.name) + ", " + input.what);
            Log log;
            auto dialog = kind.make (plain.processor, log);
            kind.show (*dialog, &plain.anchor);
            ASSERT_EQ (dialog->getParentComponent(), &plain.host);

            // The panel is read before the input is applied, while the dialog is still attached
            // and laid out.
            const auto used = input.apply (*dialog, kind.panel (*dialog));
            // For the progress dialog with a cancel action, Escape gives "cancel": one log entry,
            // the dialog hidden and off its host, and the key reported as used. Return gives "" on
            // the same dialog, so the log stays empty, the dialog stays up and the key counts as
            // unused.
            const auto* action = input.action != nullptr ? kind.*(input.action) : "";
            const auto runs = *action != 0;

            EXPECT_EQ (log, expected (action));
            EXPECT_EQ (dialog->isVisible(), ! runs);
            EXPECT_EQ (dialog->getParentComponent() == nullptr, runs);

            // A key is reported as used exactly when it ran something; the rest go on to the parents.
            if (input.isKey)
                EXPECT_EQ (used, runs);
        }
    }
}

// Shows one dialog three times with different anchors and never dismisses it in between, so the
// last call also checks that a dialog already shown moves to its new parent.
TEST_F (OverlayDialogs, EveryDialogAttachesToTheContentOfTheEditorAroundItsAnchor)
{
    // Declared before the editor, so it is in place when the editor opens and is destroyed after
    // it.
    editortest::ScopedPlainTabs tabs;
    auto editor = plain.fixture.openEditor();
    auto* tab = editor->getMainTabs()->getCurrentContentComponent();
    ASSERT_NE (tab, nullptr);

    for (const auto& kind : allDialogKinds())
    {
        SCOPED_TRACE (kind.name);
        Log log;
        auto dialog = kind.make (plain.processor, log);

        kind.show (*dialog, nullptr);
        EXPECT_EQ (dialog->getParentComponent(), nullptr) << "a null anchor does nothing";
        EXPECT_FALSE (dialog->isVisible());

        kind.show (*dialog, tab);
        EXPECT_EQ (dialog->getParentComponent(), editor->getContentComponent());
        EXPECT_EQ (dialog->getBounds(), editor->getContentComponent()->getLocalBounds());
        // JUCE keeps children in drawing order from back to front, so the last child is the one in
        // front.
        EXPECT_EQ (editor->getContentComponent()->getChildren().getLast(), dialog.get()) << "on top";

        // The editor itself is no anchor inside an editor: the search starts at its parent.
        kind.show (*dialog, editor.get());
        EXPECT_EQ (dialog->getParentComponent(), editor.get()) << "an editor without a parent is its own top level";
    }
}

TEST_F (OverlayDialogs, PanelPlacementFollowsTheHostWidth)
{
    struct Case
    {
        int width, height;
        float scale;
        juce::Rectangle<int> panel;
    };

    // In the last case 248 does not fit into 200, so a margin of 10 is taken off each side: 200 -
    // 20 = 180 and 100 - 20 = 80. The divisions are on integers, so an odd remainder puts the
    // panel half a pixel towards the top left.
    const Case cases[] = {
        { 1695, 1000, 1.0f, { (1695 - 620) / 2, (1000 - 300) / 2, 620, 300 } },
        { 677, 500, 0.4f, { (677 - 248) / 2, (500 - 120) / 2, 248, 120 } },
        { 300, 500, 0.4f, { (300 - 248) / 2, (500 - 120) / 2, 248, 120 } },
        // Narrower than the panel: it takes the host less the margin.
        { 200, 100, 0.4f, { 10, 10, 180, 80 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        plain.host.setSize (c.width, c.height);
        // Lives for one pass of the loop. Its destructor takes it off the host, so the next case
        // starts with the anchor alone.
        ConfirmationDialog dialog (plain.processor, "T", "M", "Yes", "No");
        dialog.show (&plain.anchor);

        EXPECT_FLOAT_EQ (makeDialogMetrics (dialog.getWidth()).scale, c.scale);
        EXPECT_FLOAT_EQ (dialog.getConfirmButton().zoom, c.scale);
        EXPECT_EQ (dialog.getPanelBounds(), c.panel);
    }
}

// The host is 1695 wide to make the scale 1, so the expected numbers are the unscaled sizes. The
// content is inset by 24 at the left, top and right but by 12 at the bottom, hence a height of 300
// - 24 - 12 = 264.
TEST_F (OverlayDialogs, ConfirmationButtonsSitConfirmExtraCancelAtTheBottomRight)
{
    plain.host.setSize (1695, 1000);
    ConfirmationDialog dialog (plain.processor, "Overwrite?", "A preset of that name exists.", "Overwrite", "Cancel");
    dialog.setExtraButton ("  Rename  ", [] {});
    dialog.show (&plain.anchor);

    // Panel (537, 350, 620, 300); content from (561, 374), 572 wide, 264 high.
    EXPECT_EQ (dialog.getExtraButton().getButtonText(), "Rename");
    EXPECT_EQ (dialog.getTitleLabel().getBounds(), juce::Rectangle<int> (561, 374, 572, 40));
    // The message takes what the title and the button row leave: 264 - 40 - 42 = 182.
    EXPECT_EQ (dialog.getMessageLabel().getBounds(), juce::Rectangle<int> (561, 414, 572, 182));
    // The row is filled from the right edge, 561 + 572 = 1133, with a gap of 8: cancel starts at
    // 1133 - 120 = 1013, the extra button at 1013 - 8 - 120 = 885 and confirm at 885 - 8 - 120 =
    // 757.
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (1013, 596, 120, 42));
    EXPECT_EQ (dialog.getExtraButton().getBounds(), juce::Rectangle<int> (885, 596, 120, 42));
    EXPECT_EQ (dialog.getConfirmButton().getBounds(), juce::Rectangle<int> (757, 596, 120, 42));

    // A blank text hides the button and drops its action; confirm moves next to cancel.
    bool extraRan = false;
    // A real action is set first, so the blank call that follows has something to drop. The dialog
    // is already shown, so the new button positions must come from the call itself and not from a
    // resize.
    dialog.setExtraButton ("Rename", [&] { extraRan = true; });
    dialog.setExtraButton (" \t ", [&] { extraRan = true; });
    EXPECT_FALSE (dialog.getExtraButton().isVisible());
    EXPECT_EQ (dialog.getExtraButton().getButtonText(), "");
    EXPECT_FALSE (dialog.onExtra);
    EXPECT_EQ (dialog.getConfirmButton().getBounds(), juce::Rectangle<int> (885, 596, 120, 42));
    // Calls the button's handler directly although the button is hidden. The handler has to stay
    // set and cope with an empty onExtra, because calling an empty std::function throws.
    dialog.getExtraButton().onClick();
    EXPECT_FALSE (extraRan);
}

// Taking a margin of 10 from each side of a host 1 wide would give -19, so the layout has to stop
// at zero. On the 10 x 10 host the two margins alone are already more than the width.
TEST_F (OverlayDialogs, ATinyHostGivesNoNegativeRows)
{
    for (const auto size : { juce::Point<int> (60, 40), juce::Point<int> (10, 10), juce::Point<int> (1, 1), juce::Point<int> (0, 0) })
    {
        plain.host.setSize (size.x, size.y);

        for (const auto& kind : allDialogKinds())
        {
            SCOPED_TRACE (juce::String (kind.name) + " on " + size.toString());
            Log log;
            auto dialog = kind.make (plain.processor, log);
            kind.show (*dialog, &plain.anchor);

            const auto panel = kind.panel (*dialog);
            EXPECT_GE (panel.getWidth(), 0);
            EXPECT_GE (panel.getHeight(), 0);
            // A host without any area is checked for negative sizes alone, not for holding the
            // panel.
            if (size.x > 0 && size.y > 0)
                EXPECT_TRUE (dialog->getLocalBounds().contains (panel));

            for (auto* child : dialog->getChildren())
            {
                EXPECT_GE (child->getWidth(), 0) << child->getName();
                EXPECT_GE (child->getHeight(), 0) << child->getName();
            }
        }
    }
}

TEST_F (OverlayDialogs, AShownDialogFollowsItsHostsSize)
{
    for (const auto& kind : allDialogKinds())
    {
        SCOPED_TRACE (kind.name);
        // The size is set again for each kind, because the pass before left the host at another
        // size.
        plain.host.setSize (1130, 683);
        Log log;
        auto dialog = kind.make (plain.processor, log);
        kind.show (*dialog, &plain.anchor);
        const auto before = kind.panel (*dialog);

        plain.host.setSize (1695, 1000);
        EXPECT_EQ (dialog->getBounds(), plain.host.getLocalBounds()) << "nothing behind it stays uncovered";
        const auto after = kind.panel (*dialog);
        EXPECT_NE (after, before) << "laid out again";
        // Both centres round the same way. For a 620 wide panel, x is (1695 - 620) / 2 = 537 and
        // its centre 537 + 310 = 847, which is also 1695 / 2.
        EXPECT_EQ (after.getCentre(), plain.host.getLocalBounds().getCentre());

        // Once dismissed it no longer listens.
        auto* confirmation = dynamic_cast<ConfirmationDialog*> (dialog.get());
        // DialogKind has no entry for dismiss(), so the rest of the loop runs for the confirmation
        // dialog alone.
        if (confirmation == nullptr)
            continue;

        confirmation->dismiss();

        plain.host.setSize (800, 600);
        // The host is now 800 wide, so keeping 1695 shows that the resize no longer reached the
        // dialog.
        EXPECT_EQ (dialog->getWidth(), 1695);
    }
}

// Holds the dialogs to a rule: they dismiss themselves first, run the callback last and touch none
// of their own members afterwards, because the callback may have deleted them. A breach would read
// freed memory, which a memory checker reports more reliably than the checks below.
TEST_F (OverlayDialogs, ACallbackMayDeleteItsOwnDialog)
{
    struct Case
    {
        const char* what;
        // Returns a raw pointer because the callback, not the test, ends the dialog's life.
        std::function<juce::Component* (CorvaneAudioProcessor&, std::function<void()> deleteIt)> make;
        std::function<void (juce::Component&)> trigger;
    };

    const Case cases[] = {
        { "confirmation by its confirm button",
          [] (CorvaneAudioProcessor& p, std::function<void()> deleteIt)
          {
              auto* d = new ConfirmationDialog (p, "T", "M", "Yes", "No");
              d->setOnConfirm (deleteIt);
              return d;
          },
          [] (juce::Component& c) { as<ConfirmationDialog> (c).getConfirmButton().onClick(); } },
        { "confirmation by a press on the scrim",
          [] (CorvaneAudioProcessor& p, std::function<void()> deleteIt)
          {
              auto* d = new ConfirmationDialog (p, "T", "M", "Yes", "No");
              d->setOnCancel (deleteIt);
              return d;
          },
          [] (juce::Component& c) { c.mouseDown (pressAt (c, { 1, 1 })); } },
        { "confirmation by its extra button",
          [] (CorvaneAudioProcessor& p, std::function<void()> deleteIt)
          {
              auto* d = new ConfirmationDialog (p, "T", "M", "Yes", "No");
              d->setExtraButton ("Other", deleteIt);
              return d;
          },
          [] (juce::Component& c) { as<ConfirmationDialog> (c).getExtraButton().onClick(); } },
        { "progress by Escape",
          [] (CorvaneAudioProcessor& p, std::function<void()> deleteIt)
          {
              auto* d = new ProgressDialog (p, "T", "M");
              d->setCancelButton ("Cancel", deleteIt);
              return d;
          },
          [] (juce::Component& c) { c.keyPressed (key (juce::KeyPress::escapeKey)); } },
        { "preset name by Save",
          [] (CorvaneAudioProcessor& p, std::function<void()> deleteIt)
          {
              auto* d = new PresetNameDialog (p, "T", "", "Save", "Cancel");
              // The save callback is given the name, so deleteIt, which takes no argument, is
              // wrapped and copied into it.
              d->setOnSave ([deleteIt] (const juce::String&) { deleteIt(); });
              d->getNameEditor().setText ("Name", true);
              return d;
          },
          [] (juce::Component& c) { as<PresetNameDialog> (c).getSaveButton().onClick(); } },
        { "text input by Escape",
          [] (CorvaneAudioProcessor& p, std::function<void()> deleteIt)
          {
              auto* d = new TextInputDialog (p, "T", "", "OK", "Cancel");
              d->onCancel = deleteIt;
              return d;
          },
          [] (juce::Component& c) { c.keyPressed (key (juce::KeyPress::escapeKey)); } },
        { "about by Return",
          [] (CorvaneAudioProcessor& p, std::function<void()> deleteIt)
          {
              auto* d = new AboutDialog (p);
              d->onClose = deleteIt;
              return d;
          },
          [] (juce::Component& c) { c.keyPressed (key (juce::KeyPress::returnKey)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Declared ahead of the callback and captured by reference, since the callback is made
        // before the dialog exists. It reads the pointer when it runs, by which time make() has
        // returned and filled it in.
        juce::Component* dialog = nullptr;
        int ran = 0;
        dialog = c.make (plain.processor, [&]
        {
            EXPECT_EQ (dialog->getParentComponent(), nullptr) << "dismissed before the callback";
            ++ran;
            // Has to come last: deleting the dialog can destroy the very lambda that is running,
            // and its captures must not be used after that.
            delete dialog;
        });

        // make() returns a plain component without a show(), so the concrete classes are tried in
        // turn and the one that matches shows the dialog.
        if (auto* d = dynamic_cast<ConfirmationDialog*> (dialog)) d->show (&plain.anchor);
        if (auto* d = dynamic_cast<ProgressDialog*> (dialog)) d->show (&plain.anchor);
        if (auto* d = dynamic_cast<PresetNameDialog*> (dialog)) d->show (&plain.anchor);
        if (auto* d = dynamic_cast<TextInputDialog*> (dialog)) d->show (&plain.anchor);
        if (auto* d = dynamic_cast<AboutDialog*> (dialog)) d->show (&plain.anchor);

        // A SafePointer turns null when its component is deleted, so the deletion can be checked
        // without touching the freed pointer.
        juce::Component::SafePointer<juce::Component> watch (dialog);
        c.trigger (*dialog);
        EXPECT_EQ (ran, 1);
        EXPECT_EQ (watch, nullptr);
        EXPECT_EQ (plain.host.getNumChildComponents(), 1) << "only the anchor is left";
    }
}

TEST_F (OverlayDialogs, DestroyingAShownDialogTakesItOffItsHost)
{
    for (const auto& kind : allDialogKinds())
    {
        SCOPED_TRACE (kind.name);
        Log log;
        auto dialog = kind.make (plain.processor, log);
        kind.show (*dialog, &plain.anchor);
        // Destroyed while still shown and without a dismiss(), so the destructor alone has to take
        // it off the host.
        dialog.reset();
        EXPECT_EQ (plain.host.getNumChildComponents(), 1);
        EXPECT_TRUE (log.empty()) << "destruction runs no action";
        plain.host.setSize (900, 600); // the host keeps no listener to a dead dialog
    }
}

TEST_F (OverlayDialogs, EveryShippedThemeDefinesTheDialogColours)
{
    // Only the tokens listed here are checked, so a colour newly used by a dialog needs an entry
    // too.
    const char* tokens[] = {
        "$semantics.dialog.overlay.scrimStrong", "$semantics.dialog.overlay.scrimSoft",
        "$semantics.dialog.panel.background",    "$semantics.dialog.panel.border",
        "$semantics.dialog.panel.text",          "$semantics.dialog.button.background",
        "$semantics.dialog.button.text",         "$semantics.dialog.button.background_on",
        "$semantics.dialog.button.text_on",      "$semantics.dialog.input.background",
        "$semantics.dialog.input.text",          "$semantics.dialog.input.selection",
        "$semantics.dialog.input.placeholder",
    };

    auto& manager = testsupport::resourcesOf (plain.processor);
    const auto themes = manager.getThemeIds();
    // Without this an empty theme list would skip the loop and the test would pass having checked
    // nothing.
    ASSERT_FALSE (themes.isEmpty());

    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme);
        ASSERT_TRUE (manager.activateTheme (theme));
        // Fetched again after each activation, so the test does not rely on a resolver from the
        // theme before.
        auto* resolver = manager.getPropertyResolver();
        ASSERT_NE (resolver, nullptr);

        // Opaque magenta stands for a token that did not resolve, so a theme cannot use exactly
        // that colour for any of these tokens.
        for (const auto* token : tokens)
            EXPECT_NE (resolver->resolveColour (token), juce::Colour (0xffff00ff)) << token;

        // The panel text must stand out from the panel.
        const auto panel = resolver->resolveColour ("$semantics.dialog.panel.background");
        const auto text = resolver->resolveColour ("$semantics.dialog.panel.text");
        // Perceived brightness runs from 0 to 1, and the absolute difference lets both light text
        // on a dark panel and dark text on a light one pass. Brightness of 0.2 against 0.5 would
        // fail with 0.3.
        EXPECT_GT (std::abs (panel.getPerceivedBrightness() - text.getPerceivedBrightness()), 0.4f);
        EXPECT_EQ (resolver->resolveFloat ("$semantics.typography.body.size"), 14.0f);
    }
}

// The reverse of the usual order: the host lies on the heap so that it can be destroyed while the
// dialog still exists. The dialog must then give a null host instead of a dangling pointer, and
// dismiss() has to hide it without one.
TEST_F (OverlayDialogs, AHostThatGoesFirstLeavesTheDialogSafe)
{
    auto host = std::make_unique<juce::Component>();
    host->setSize (800, 600);
    ConfirmationDialog dialog (plain.processor, "T", "M", "Yes", "No");
    dialog.show (host.get());
    EXPECT_EQ (dialog.getHost(), host.get());

    host.reset();
    EXPECT_EQ (dialog.getHost(), nullptr);
    dialog.dismiss();
    EXPECT_FALSE (dialog.isVisible());
}
} // namespace
