#pragma once

#include "ui/widgets/Shape.h"

/** A straight line ("line"): between two points, or from a centre at an angle that the owning
    widget may drive with "value_angle". */
class LineShape : public Shape
{
public:
    struct Values
    {
        float x1 = 0.0f, y1 = 0.0f, x2 = 50.0f, y2 = 0.0f;
        juce::Colour stroke { 0xff000000 };
        float strokeWidth = 1.0f;
        float angle = 0.0f;
    };

    struct Radial
    {
        float cx = 0.0f, cy = 0.0f, radius = 0.0f;
        bool angleBound = false;
    };

    LineShape (const Values& initial, const Radial& radial, bool radialForm);

    void paint (juce::Graphics& g) override;
    bool updateFromValue (const juce::String& key, float number) override;
    bool setProperty (const juce::String&, float) override { return false; }
    juce::Rectangle<float> getBounds() const override;
    void applyRelativeLayout (juce::Rectangle<int> area) override;
    void applyGrowth (juce::Rectangle<int> area) override;
    void applyStateProperties (const juce::DynamicObject& look) override;
    void resetToBase() override;

    /** Starts at the centre and ends the radius away at the current angle. */
    void updateEndpointsFromAngle();

    const Values& current() const noexcept { return values; }

private:
    Values values, baseValues;
    Radial radial;
};

std::unique_ptr<Shape> createLineShape (const juce::var& node, PropertyResolver& resolver);
