#pragma once

#include "ui/resources/TintSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PropertyResolver;

/** Draws tab bars in the theme's colours: raised front tabs, inset back tabs, an optional
    divider behind them. Grey defaults until applyTheme runs. Message thread only. */
class ThemeAwareTabBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Re-reads the "$semantics.tab." roles and the tab typography; call after every load. */
    void applyTheme (PropertyResolver& resolver);

    /** The tint every colour is painted through, read at each paint; null paints untinted.
        Not owned: it must outlive the look-and-feel's use. */
    void setTintState (const TintSettings* tint) noexcept { tintState = tint; }
    const TintSettings* getTintState() const noexcept { return tintState; }

    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int width, int height) override;

    juce::Colour activeBackground { 0xffbfc4cb };
    juce::Colour activeText { 0xff1f2937 };
    juce::Colour activeBorder { 0x00000000 };
    juce::Colour activeShadowLight { 0x4dffffff };
    juce::Colour activeShadowDark { 0x0a000000 };
    juce::Colour inactiveBackground { 0xffc8ccd2 };
    juce::Colour inactiveText { 0xff4b5563 };
    juce::Colour inactiveBorder { 0x00000000 };
    juce::Colour inactiveShadowInset { 0x12000000 };
    juce::Colour hoverGlow { 0x173b82f6 };
    juce::Colour hoverText { 0xff4b5563 };
    juce::Colour disabledBackground { 0xff9ca3af };
    juce::Colour disabledText { 0xff9ca3af };
    juce::Colour divider { 0x00000000 };
    float activeBorderWidth = 0.0f;
    float inactiveBorderWidth = 0.0f;
    float tabFontSize = 15.0f;
    bool tabFontBold = false;

private:
    juce::Font getTabFont() const;
    juce::Colour tinted (juce::Colour colour) const;

    const TintSettings* tintState = nullptr;
};
