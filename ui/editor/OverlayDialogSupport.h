#pragma once

#include "ui/editor/EditorUtilities.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class CorvaneAudioProcessor;

/** The colours of an overlay dialog, read once when it is built and tinted with the theme
    tint of that moment. Without theme resources the panel colours keep their fallbacks and
    the label and button colours stay unset, so the look-and-feel's apply. */
struct OverlayDialogColours
{
    juce::Colour scrim { 0x80000000 };
    juce::Colour panel { 0xffcccccc };
    juce::Colour border { 0xff999999 };
    std::optional<juce::Colour> text, buttonBackground, buttonText, buttonBackgroundOn, buttonTextOn;
};

/** A theme colour through the tint; nothing when no resources are loaded. */
std::optional<juce::Colour> readTintedThemeColour (CorvaneAudioProcessor& processor, const char* token);

OverlayDialogColours readOverlayDialogColours (CorvaneAudioProcessor& processor, const char* scrimToken,
                                               juce::Colour scrimFallback);

void applyDialogTextColour (juce::Label& label, const OverlayDialogColours& colours);
void applyDialogButtonColours (juce::TextButton& button, const OverlayDialogColours& colours);

/** The area inside the panel the dialog's rows go into: the inset on the left, right and top,
    half of it at the bottom. */
juce::Rectangle<int> overlayDialogContentArea (juce::Rectangle<int> panel, const DialogMetrics& metrics);

/** True for the key with none of Shift, Ctrl and Alt held. */
bool isUnmodifiedKey (const juce::KeyPress& key, int keyCode);

/** Scrim over the whole dialog, then the rounded panel and its outline. */
void paintOverlayDialog (juce::Graphics& g, juce::Rectangle<int> panel, const OverlayDialogColours& colours);

/** Gives a panel that answers keys the keyboard focus while it is shown, and gives it back to
    the component that had it when the panel goes. A panel not yet on screen, or in a window
    that has not got the focus yet, takes it as soon as it can, so keys pressed right after it
    appears reach it. The window's focus is asked for once per show, never again behind the
    user's back; a modal window in front (the program's settings dialog) has the keys until
    it closes, and the panel asks then. While shown, the focus does not stay with a component
    the panel covers (or with none, in the panel's window): the panel takes it back. Message
    thread only. */
class OverlayKeyFocus : private juce::Timer, private juce::ComponentMovementWatcher, private juce::FocusChangeListener
{
public:
    /** The panel, and the component inside it that takes the keys (the panel itself, or a
        text field of it). */
    explicit OverlayKeyFocus (juce::Component& panel, juce::Component* target = nullptr);
    ~OverlayKeyFocus() override;

    void setTarget (juce::Component* newTarget) noexcept { target = newTarget; }

    /** Remembers the focused component outside the panel and takes the focus. */
    void take();
    /** Stops waiting; when the panel holds the focus, the remembered component gets it back.
        Call before the panel is hidden. */
    void giveBack();

    bool isWaiting() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    bool tryTake();
    void retryNow();
    void componentMovedOrResized (bool, bool) override {}
    void globalFocusChanged (juce::Component* focused) override;
    bool covers (juce::Component* focused) const;
    void componentPeerChanged() override { retryNow(); }
    void componentVisibilityChanged() override { retryNow(); }
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    using juce::ComponentMovementWatcher::componentMovedOrResized;

    juce::Component& panel;
    juce::Component* target;
    juce::Component::SafePointer<juce::Component> previous;
    bool windowAsked = false;
    bool keeping = false;
    bool behindModal = false;

    JUCE_DECLARE_NON_COPYABLE (OverlayKeyFocus)
};

/** Ties a dialog to the component it covers while it is shown. Attaching finds the host from
    an anchor, adds the dialog on top of the host's children and gives it the host's size;
    while attached the dialog follows the host's later size changes, so a blocking dialog never
    leaves part of the host uncovered. A host that goes away simply ends the link. A dialog
    that wants the keyboard focus takes it while attached (see `OverlayKeyFocus`). */
class OverlayHostLink : private juce::ComponentListener
{
public:
    explicit OverlayHostLink (juce::Component& dialog);
    ~OverlayHostLink() override;

    /** Nothing for a null anchor (returns false); otherwise the dialog is visible on its host. */
    bool attach (juce::Component* anchor);
    /** Hides the dialog and takes it off its host. */
    void detach();

    juce::Component* getHost() const noexcept { return host; }

    /** The component inside the dialog that takes the keys; the dialog itself by default. */
    void setFocusTarget (juce::Component* target) noexcept { keyFocus.setTarget (target); }
    const OverlayKeyFocus& getKeyFocus() const noexcept { return keyFocus; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;
    void release();

    juce::Component& dialog;
    juce::Component* host = nullptr;
    OverlayKeyFocus keyFocus { dialog };

    JUCE_DECLARE_NON_COPYABLE (OverlayHostLink)
};

/** The rows of a text-entry dialog in its content area: the title on top, the field right
    under it, the two buttons at the bottom right (submit left of cancel). */
void layoutTextEntryDialogRows (juce::Rectangle<int> content, const DialogMetrics& metrics, juce::Component& title,
                                juce::Component& field, juce::Component& submitButton, juce::Component& cancelButton);

/** The field every text-entry dialog uses: one line, at most 256 characters of any kind. */
void configureTextEntryField (juce::TextEditor& field);

/** The themed field colours and the placeholder in its themed colour (grey without a theme);
    returns the placeholder colour used. */
juce::Colour applyTextEntryFieldTheme (CorvaneAudioProcessor& processor, juce::TextEditor& field,
                                       const juce::String& placeholder);
