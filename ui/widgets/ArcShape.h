#pragma once

#include "ui/widgets/Shape.h"

/** A stroked arc centred in a box ("arc"); a bound end angle follows "value_angle". */
class ArcShape : public Shape
{
public:
    struct Values
    {
        float x = 0.0f, y = 0.0f, width = 40.0f, height = 40.0f;
        float startAngle = 0.0f, endAngle = 0.0f;
        juce::Colour stroke;
        float strokeWidth = 0.0f;
    };

    ArcShape (const Values& initial, bool endAngleBound);

    void paint (juce::Graphics& g) override;
    bool updateFromValue (const juce::String& key, float number) override;
    bool setProperty (const juce::String& name, float value) override;
    juce::Rectangle<float> getBounds() const override;
    void applyGrowth (juce::Rectangle<int> area) override;
    void applyStateProperties (const juce::var& properties) override;
    void resetToBase() override;

    /** The path painted; empty when the radius is 0 or less. */
    juce::Path makePath() const;
    /** min(width, height) / 2 minus half the stroke. */
    float getRadius() const;

    const Values& current() const noexcept { return values; }

private:
    Values values, baseValues;
    bool endAngleBound;
};

std::unique_ptr<Shape> createArcShape (const juce::var& node, PropertyResolver& resolver);
