#pragma once

#include "ui/widgets/Shape.h"

#include <map>
#include <optional>

/** The drawing of an SVG icon in the icon folder, or null. The name must be relative, free of
    ".." parts and end in ".svg", and the file must lie inside the folder once links are
    followed: icon names come from editable resources and must not reach other files. */
std::unique_ptr<juce::Drawable> loadIconDrawable (const juce::String& fileName, const juce::File& iconFolder);

/** An SVG icon ("icon") drawn centred in its owner's area, with opaque black replaced by the
    main colour and, when one is set, opaque white by the second colour. State looks may
    switch to other icons loaded in advance into the shape's drawing table. */
class IconShape : public Shape
{
public:
    IconShape (const juce::String& fileName, std::unique_ptr<juce::Drawable> drawing);

    void paint (juce::Graphics& g) override;
    bool setProperty (const juce::String& name, float value) override;
    juce::Rectangle<float> getBounds() const override;
    void applyGrowth (juce::Rectangle<int> area) override;
    void applyStateProperties (const juce::DynamicObject& look) override;
    void resetToBase() override;

    bool takesStateIcons() const override { return true; }
    void cacheStateIcon (const juce::String& fileName, std::unique_ptr<juce::Drawable> drawing) override;

    /** Stores a non-null drawing under the name, replacing an older one. */
    void cacheDrawable (const juce::String& fileName, std::unique_ptr<juce::Drawable> drawing);

    const juce::String& getIconFile() const noexcept { return iconFile; }
    const juce::Drawable* getDrawing() const noexcept { return drawing; }
    /** The copy last drawn, with the colours replaced; null before the first paint. */
    const juce::Drawable* getRecolouredCopy() const noexcept { return recoloured.get(); }
    float getDefaultWidth() const noexcept { return base.width; }
    float getDefaultHeight() const noexcept { return base.height; }

    juce::Colour colour { 0xff000000 };
    std::optional<juce::Colour> secondaryColour;

private:
    struct Geometry
    {
        juce::Drawable* drawing = nullptr;
        juce::String iconFile;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        juce::Colour colour;
        std::optional<juce::Colour> secondaryColour;
    };

    juce::Drawable* drawing = nullptr;
    juce::String iconFile;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    Geometry base;
    std::map<juce::String, std::unique_ptr<juce::Drawable>> drawings;

    std::unique_ptr<juce::Drawable> recoloured;
    const juce::Drawable* recolouredFrom = nullptr;
    juce::Colour recolouredMain;
    std::optional<juce::Colour> recolouredSecond;

    friend std::unique_ptr<Shape> createIconShape (const juce::var&, PropertyResolver&, const juce::File&);
};

/** An icon shape from an "icon" node; null when its file gives no drawing. */
std::unique_ptr<Shape> createIconShape (const juce::var& node, PropertyResolver& resolver, const juce::File& iconFolder);
