#pragma once

#include "ui/widgets/BoxedShape.h"

struct ArcShapeValues
{
    float x = 0.0f, y = 0.0f, width = 40.0f, height = 40.0f;
    float startAngle = 0.0f, endAngle = 0.0f;
    juce::Colour stroke;
    float strokeWidth = 0.0f;
};

/** A stroked arc centred in a box ("arc"); a bound end angle follows "value_angle". */
class ArcShape : public BoxedShape<ArcShapeValues>
{
public:
    ArcShape (const Values& initial, bool endAngleBound);

    void paint (juce::Graphics& g) override;
    bool updateFromValue (const juce::String& key, float number) override;
    /** The box's keys, "start_angle" and "end_angle". */
    bool setProperty (const juce::String& name, float value) override;
    void applyStateProperties (const juce::DynamicObject& look) override;

    /** The path painted; empty when the radius is 0 or less. */
    juce::Path makePath() const;
    /** min(width, height) / 2 minus half the stroke. */
    float getRadius() const;

private:
    bool endAngleBound;
};

std::unique_ptr<Shape> createArcShape (const juce::var& node, PropertyResolver& resolver);
