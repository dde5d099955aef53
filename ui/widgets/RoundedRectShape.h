#pragma once

#include "ui/widgets/BorderSides.h"
#include "ui/widgets/BoxedShape.h"

#include <array>
#include <limits>

struct RoundedRectShapeValues
{
    float x = 0.0f, y = 0.0f, width = 50.0f, height = 30.0f;
    float cornerRadius = 0.0f;
    juce::Colour fill, stroke;
    float strokeWidth = 0.0f;
    /** A negative radius is unset: the corner takes cornerRadius. */
    float topLeft = -1.0f, topRight = -1.0f, bottomRight = -1.0f, bottomLeft = -1.0f;
    BorderSides borderSides;
};

/** A rounded rectangle ("rounded_rect") with a uniform or per-corner radius, a border on
    chosen sides and a fill that can follow a bound widget state. The fill outline is cached
    until the geometry changes. */
class RoundedRectShape : public FilledBoxShape<RoundedRectShapeValues>
{
public:
    using FilledBoxShape::FilledBoxShape;

    void paint (juce::Graphics& g) override;
    /** The filled box's reach, except for a border on some sides with a corner over half its
        box: the sides' arcs take the radii as they stand and run outside the box. */
    std::optional<juce::Rectangle<int>> getPaintReach() const override;
    bool updateFromValue (const juce::String& key, float number) override;
    /** The box keys and "corner_radius", "corner_radius_tl", "_tr", "_br", "_bl". */
    bool setProperty (const juce::String& name, float value) override;
    void applyGrowth (juce::Rectangle<int> area) override;
    void applyStateProperties (const juce::DynamicObject& look) override;
    void resetToBase() override;

    /** Makes the current values the base (after the node's per-corner and border keys). */
    void takeBaseFromCurrent() { baseValues = values; }

    /** The fill follows the binding's value from now on. */
    void setFillBinding (FillBinding binding) { fillBinding = std::move (binding); }

    /** The four effective radii: top-left, top-right, bottom-right, bottom-left. */
    std::array<float, 4> getEffectiveRadii() const;

    /** The cached fill outline, rebuilt first when the geometry changed. */
    const juce::Path& getOutline();

    /** The closed outline of the box with the corner radii, each limited to half the smaller side. */
    static void buildRoundedRectPath (juce::Path& path, float x, float y, float w, float h, float tl, float tr,
                                      float br, float bl);

    /** One open path per chosen side, in the order top, right, bottom, left. */
    std::vector<juce::Path> makeBorderSidePaths() const;

private:
    void strokeBorderSides (juce::Graphics& g) const;
    /** The area lies where the outline, less the inset on every side, covers each pixel fully. */
    bool isWithinInterior (juce::Rectangle<float> area, float inset) const;

    juce::Path outline;
    bool outlineDirty = true;
    FillBinding fillBinding;
    /** The box and radii the outline was built for; equal to none before the first build. */
    std::array<float, 8> outlineGeometry { std::numeric_limits<float>::quiet_NaN() };
};

/** A rounded rectangle shape from a "rounded_rect" node. */
std::unique_ptr<Shape> createRoundedRectShape (const juce::var& node, PropertyResolver& resolver);
