#pragma once

#include "ui/widgets/Shape.h"
#include "ui/widgets/ShapeKeyReaders.h"

/** A shape drawn in the box of its values (x, y, width, height): what every such kind shares,
    the box's geometry keys, its bounds and growth, the box and colour keys of a state look, and
    the base copy. Values is the kind's plain struct holding those fields. */
template <typename ValuesType>
class BoxedShape : public Shape
{
public:
    using Values = ValuesType;

    /** "x", "y", "width" and "height". */
    bool setProperty (const juce::String& name, float value) override { return setBoxProperty (name, value); }
    juce::Rectangle<float> getBounds() const override { return { values.x, values.y, values.width, values.height }; }
    void applyGrowth (juce::Rectangle<int> area) override
    {
        growBox (area, values.x, values.y, values.width, values.height);
    }
    void resetToBase() override { values = baseValues; }

    const Values& current() const noexcept { return values; }
    const Values& base() const noexcept { return baseValues; }

protected:
    explicit BoxedShape (const Values& initial) : values (initial), baseValues (initial) {}

    bool setBoxProperty (const juce::String& name, float value)
    {
        if (name == "x")
            values.x = value;
        else if (name == "y")
            values.y = value;
        else if (name == "width")
            values.width = value;
        else if (name == "height")
            values.height = value;
        else
            return false;
        return true;
    }

    /** The box keys of a state look. */
    void applyBoxState (const juce::DynamicObject& look)
    {
        for (const char* key : { "x", "y", "width", "height" })
            if (look.hasProperty (key))
                setBoxProperty (key, shapekeys::plainNumber (look.getProperty (key)));
    }

    /** "stroke" and "stroke_width" of a state look. */
    void applyStrokeState (const juce::DynamicObject& look)
    {
        if (look.hasProperty ("stroke_width"))
            values.strokeWidth = shapekeys::plainNumber (look.getProperty ("stroke_width"));
        if (look.hasProperty ("stroke"))
            values.stroke = juce::Colour::fromString (look.getProperty ("stroke").toString());
    }

    /** "fill" of a state look. */
    void applyFillState (const juce::DynamicObject& look)
    {
        if (look.hasProperty ("fill"))
            values.fill = juce::Colour::fromString (look.getProperty ("fill").toString());
    }

    Values values, baseValues;
};
