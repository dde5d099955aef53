#pragma once

#include "ui/widgets/BoxedShape.h"
#include "ui/widgets/ShapeKeyReaders.h"

struct RectShapeValues
{
    float x = 0.0f, y = 0.0f, width = 50.0f, height = 30.0f;
    juce::Colour fill, stroke;
    float strokeWidth = 0.0f;
};

/** A plain rectangle ("rectangle"): shadows, fill, then a border drawn inside its box. */
class RectShape : public BoxedShape<RectShapeValues>
{
public:
    explicit RectShape (const Values& initial);

    void paint (juce::Graphics& g) override;
    void applyStateProperties (const juce::var& properties) override;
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
