#pragma once

#include "ui/widgets/BoxedShape.h"

struct RectShapeValues
{
    float x = 0.0f, y = 0.0f, width = 50.0f, height = 30.0f;
    juce::Colour fill, stroke;
    float strokeWidth = 0.0f;
};

/** A plain rectangle ("rectangle"): shadows, fill, then a border drawn inside its box. */
class RectShape : public FilledBoxShape<RectShapeValues>
{
public:
    using FilledBoxShape::FilledBoxShape;

    void paint (juce::Graphics& g) override;
};

/** A rectangle shape from a "rectangle" node. */
std::unique_ptr<Shape> createRectShape (const juce::var& node, PropertyResolver& resolver);
