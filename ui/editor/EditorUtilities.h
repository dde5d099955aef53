#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class CorvaneAudioProcessorEditor;

/** The button of every overlay dialog: the stock text button, with its text in the
    application font at font scale x base height x the dialog's zoom. */
class ZoomTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    float baseFontHeight = 14.0f;
    float zoom = 1.0f;

    juce::Font getButtonFont() const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** The geometry every overlay dialog scales from its host's width. */
struct DialogMetrics
{
    float scale = 1.0f;
    int inset = 24;
    int gap = 8;
    int titleHeight = 40;
    int largeSpacing = 52;
    int buttonHeight = 42;
    int buttonWidth = 120;
    int margin = 24;
    int minimumWidth = 380;
    int minimumHeight = 200;
    int smallGap = 8;
};

/** scale = max(hostWidth / 1695, 0.4); every other field its base value times scale,
    rounded to nearest with ties to even. */
DialogMetrics makeDialogMetrics (int hostWidth);

/** The panel of an overlay dialog of the given preferred size, centred in the host area
    less the margin. */
juce::Rectangle<int> computeDialogPanelBounds (juce::Rectangle<int> hostArea, int preferredWidth,
                                               int preferredHeight, const DialogMetrics& metrics);

/** The nearest editor among the component's ancestors; the component itself is not tested. */
CorvaneAudioProcessorEditor* findEditorAncestor (juce::Component* component);

/** Menu options for a menu opened at a given place rather than at its target's bounds. */
juce::PopupMenu::Options makePopupMenuOptionsAt (juce::Component* target, juce::Rectangle<int> screenArea);

/** The English name of a control-curve input source type. */
juce::String midiControllerSourceName (int type);

/** Deletes every element in order, then empties the vector. */
template <typename Owned>
void deleteAllAndClear (std::vector<Owned*>& owned)
{
    for (auto* item : owned)
        delete item;

    owned.clear();
}
