#pragma once

#include "ui/resources/ResourceManager.h"
#include "ui/resources/TintSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

// The pill-shaped tag components of the preset browser, drawn in code with the theme's
// "$semantics.preset_browser.chip." colours (built-in fallbacks without resources) and the
// theme tint. Both size themselves to their text. Message thread.

/** Shared by the chip and the button: tag, resources, tint and the colours they share. */
class TagPillComponent : public juce::Component
{
public:
    static constexpr int height = 22;
    static constexpr float cornerRadius = 11.0f;

    /** The tint every colour passes through at paint time; null paints untinted. */
    void setTint (const TintSettings* tintToUse) noexcept { tint = tintToUse; repaint(); }

    const std::string& getTag() const noexcept { return tag; }

    /** The bounding width of the text's glyphs in the font, rounded up. */
    static int measureTextWidth (const juce::String& text, const juce::Font& font);

protected:
    TagPillComponent (const std::string& tagToShow, std::shared_ptr<ResourceManager> resourcesToUse);

    /** Resolves each reference into its colour when the resources have a resolver; otherwise
        the colours keep their values. */
    void resolveColours (std::initializer_list<std::pair<juce::Colour*, const char*>> colours);

    juce::Colour tinted (juce::Colour colour) const;
    void paintPill (juce::Graphics& g, juce::Colour fill, juce::Colour border) const;

    juce::String text() const { return juce::String::fromUTF8 (tag.c_str()); }

    std::string tag;
    std::shared_ptr<ResourceManager> resources;
    const TintSettings* tint = nullptr;
};

/** One tag with a remove cross at its right end; a press on the cross asks to remove it. */
class TagChipComponent : public TagPillComponent
{
public:
    static constexpr int removeZoneWidth = 18;

    TagChipComponent (const std::string& tagToShow, std::shared_ptr<ResourceManager> resourcesToUse);

    /** Called with the tag on a press inside the remove zone. */
    std::function<void (const std::string&)> onRemove;

    void refreshColours();

    bool isRemoveHovered() const noexcept { return removeHovered; }
    juce::Colour getRemoveIconColour() const { return tinted (removeHovered ? removeHoverColour : removeIconColour); }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    bool inRemoveZone (int x) const noexcept { return x >= getWidth() - removeZoneWidth && x < getWidth(); }

    bool removeHovered = false;
    juce::Colour backgroundColour { 0xFF4A4A4A }, textColour { 0xFFE0E0E0 }, borderColour { 0x00000000 },
        removeIconColour { 0xFF888888 }, removeHoverColour { 0xFFEF4444 };
};

/** One tag of the tag selector as a button; a click (press and release inside) asks to
    toggle it. */
class TagButtonComponent : public TagPillComponent
{
public:
    TagButtonComponent (const std::string& tagToShow, std::shared_ptr<ResourceManager> resourcesToUse);

    /** Called with the tag when a press is released inside the button. */
    std::function<void (const std::string&)> onClick;

    /** Set by the owner: the tag belongs to a synonym group of more than one member. */
    bool hasSynonyms = false;

    void refreshColours();

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }
    bool isPressed() const noexcept { return pressed; }

    /** The fill and label colours the current state paints with (tinted). */
    juce::Colour getFillColour() const;
    juce::Colour getLabelColour() const;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    bool selected = false, hovered = false, pressed = false;
    juce::Colour backgroundColour { 0xFF4A4A4A }, textColour { 0xFFE0E0E0 }, borderColour { 0x00000000 },
        accentColour { 0xFF3B82F6 };
};
