#pragma once

#include "ui/widgets/Shape.h"
#include "ui/widgets/ShapeKeyReaders.h"

/** A plain rectangle ("rectangle"): shadows, fill, then a border drawn inside its box. */
class RectShape : public Shape
{
public:
    struct Values
    {
        float x = 0.0f, y = 0.0f, width = 50.0f, height = 30.0f;
        juce::Colour fill, stroke;
        float strokeWidth = 0.0f;
    };

    explicit RectShape (const Values& initial);

    void paint (juce::Graphics& g) override;
    bool setProperty (const juce::String& name, float value) override;
    juce::Rectangle<float> getBounds() const override;
    void applyGrowth (juce::Rectangle<int> area) override;
    void applyStateProperties (const juce::var& properties) override;
    void resetToBase() override;

    const Values& current() const noexcept { return values; }
    const Values& base() const noexcept { return baseValues; }

private:
    Values values, baseValues;
};

/** A rectangle shape from a "rectangle" node. */
std::unique_ptr<Shape> createRectShape (const juce::var& node, PropertyResolver& resolver);

namespace shapekeys
{
/** The resolver's number of the value's text, or the fallback when the key is absent. */
float resolvedNumber (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback);
/** "prf_<axis>" wins over the bindable "<axis>"; exactly 0 becomes the fallback. */
float readExtent (PropertyResolver& resolver, const juce::var& node, const char* preferredKey, const char* key,
                  float fallback);
} // namespace shapekeys
