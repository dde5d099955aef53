#pragma once

#include "ui/resources/GrowthPolicy.h"
#include "ui/resources/TintSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

class PropertyResolver;

struct ShapeShadow
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float blur = 1.0f;
    juce::Colour colour { 0xff000000 };
};

/** One drawing primitive of a widget's skin. Each kind keeps its current values and a base
    copy taken at construction; state looks change the current values, resetState returns to
    the base. Message thread only. */
class Shape
{
public:
    virtual ~Shape() = default;

    /** Shadows first, then fill, then stroke, every colour through the tint. */
    virtual void paint (juce::Graphics& g) = 0;

    /** A widget pushes one live value; true when the shape used it. */
    virtual bool updateFromValue (const juce::String& key, float number);

    /** Sets one geometry property by name; true when the kind has it. */
    virtual bool setProperty (const juce::String& name, float value);

    virtual juce::Rectangle<float> getBounds() const = 0;

    /** Every pixel the shape can draw, where the kind knows it: a widget paints unclipped, and
        skips a shape whose reach lies wholly outside what a frame repaints. */
    virtual std::optional<juce::Rectangle<int>> getPaintReach() const { return std::nullopt; }

    /** Applies the percentages of "rel_x", "rel_y", "rel_width", "rel_height" to the area. */
    virtual void applyRelativeLayout (juce::Rectangle<int> area);

    /** Stretches the shape to the area along each growing axis. */
    virtual void applyGrowth (juce::Rectangle<int> area);

    /** The kind's own keys of a state look. */
    virtual void applyStateProperties (const juce::DynamicObject& look) = 0;
    virtual void resetToBase() = 0;

    /** Icon shapes take the drawings of their state looks in advance. */
    virtual bool takesStateIcons() const { return false; }
    virtual void cacheStateIcon (const juce::String& fileName, std::unique_ptr<juce::Drawable> drawing);

    /** "opacity" clamped to 0..1 (the base opacity stays), then the kind's own keys. */
    void applyState (const juce::var& properties);

    /** Base opacity and base values. */
    void resetState();

    /** Reads "id", the shadows, growth, relative placement and opacity from the node. */
    void readCommonKeys (const juce::var& node, PropertyResolver& resolver);

    juce::Colour tinted (juce::Colour colour) const;

    /** A shadow with shadowScale applied. */
    ShapeShadow scaledShadow (const ShapeShadow& shadow) const noexcept;

    /** How a shadow's scaled offsets and blur become whole pixels. */
    enum class ShadowPixels
    {
        truncated,
        /** Rounded, the blur at least 1. */
        rounded
    };
    /** The shadows drawn for an outline path. */
    void paintShadows (juce::Graphics& g, const juce::Path& outline,
                       ShadowPixels pixels = ShadowPixels::truncated) const;
    /** The shadows of a box, drawn with the framework's rectangle shadow (gradient edges). */
    void paintShadows (juce::Graphics& g, juce::Rectangle<int> box) const;
    /** The box between the area's corners (a negative size draws back from its origin),
        widened by the margin, and every pixel the shape's shadows can reach from it; none for
        an area or shadow that is not finite. */
    std::optional<juce::Rectangle<int>> withShadowReach (juce::Rectangle<float> drawn, float margin) const;
    /** Takes the area's position and size on each axis that grows: the box of most shapes. */
    void growBox (juce::Rectangle<int> area, float& x, float& y, float& width, float& height) const noexcept;

    juce::String id;
    bool visible = true;
    bool visibleByDefault = true;
    float opacity = 1.0f;
    float baseOpacity = 1.0f;
    std::vector<ShapeShadow> shadows;
    /** Multiplies the shadows' offsets and blur radii when they are painted. */
    float shadowScale = 1.0f;
    const TintSettings* tint = nullptr;
    GrowthPolicy hGrowth = GrowthPolicy::never;
    GrowthPolicy vGrowth = GrowthPolicy::never;
    std::optional<float> relX, relY, relWidth, relHeight;

private:
    juce::DropShadow dropShadow (const ShapeShadow& unscaled, ShadowPixels pixels) const;
};
