#pragma once

#include "ui/widgets/BoxedShape.h"

enum class TriangleDirection : juce::int32
{
    right = 0,
    left = 1,
    up = 2,
    down = 3
};

/** "left", "up" and "down" in any case; every other text points right. */
TriangleDirection parseTriangleDirection (const juce::String& text);

struct TriangleShapeValues
{
    float x = 0.0f, y = 0.0f, width = 10.0f, height = 10.0f;
    TriangleDirection direction = TriangleDirection::right;
    juce::Colour fill, stroke;
    float strokeWidth = 0.0f;
};

/** A filled and stroked triangle ("triangle") filling its box, its tip on one side. */
class TriangleShape : public FilledBoxShape<TriangleShapeValues>
{
public:
    using FilledBoxShape::FilledBoxShape;

    void paint (juce::Graphics& g) override;
    void applyStateProperties (const juce::DynamicObject& look) override;

    /** The corners in path order: the two of the base, then the tip. */
    std::array<juce::Point<float>, 3> corners() const;
};

std::unique_ptr<Shape> createTriangleShape (const juce::var& node, PropertyResolver& resolver);
