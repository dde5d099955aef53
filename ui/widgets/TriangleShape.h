#pragma once

#include "ui/widgets/Shape.h"

enum class TriangleDirection : juce::int32
{
    right = 0,
    left = 1,
    up = 2,
    down = 3
};

/** "left", "up" and "down" in any case; every other text points right. */
TriangleDirection parseTriangleDirection (const juce::String& text);

/** A filled and stroked triangle ("triangle") filling its box, its tip on one side. */
class TriangleShape : public Shape
{
public:
    struct Values
    {
        float x = 0.0f, y = 0.0f, width = 10.0f, height = 10.0f;
        TriangleDirection direction = TriangleDirection::right;
        juce::Colour fill, stroke;
        float strokeWidth = 0.0f;
    };

    explicit TriangleShape (const Values& initial);

    void paint (juce::Graphics& g) override;
    bool setProperty (const juce::String& name, float value) override;
    juce::Rectangle<float> getBounds() const override;
    void applyGrowth (juce::Rectangle<int> area) override;
    void applyStateProperties (const juce::var& properties) override;
    void resetToBase() override;

    /** The corners in path order: the two of the base, then the tip. */
    std::array<juce::Point<float>, 3> corners() const;

    const Values& current() const noexcept { return values; }
    const Values& base() const noexcept { return baseValues; }

private:
    Values values, baseValues;
};

std::unique_ptr<Shape> createTriangleShape (const juce::var& node, PropertyResolver& resolver);
