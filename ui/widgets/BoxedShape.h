#pragma once

#include "ui/widgets/Shape.h"
#include "ui/widgets/ShapeKeyReaders.h"

/** A shape drawn in the box of its values (x, y, width, height): what every such kind shares,
    the box's geometry keys, its bounds and growth, the box and stroke keys of a state look, and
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

    explicit BoxedShape (const Values& initial) : values (initial), baseValues (initial) {}

protected:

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

    /** A stroke of width over 0 and a colour of ARGB other than 0. */
    bool hasStroke() const noexcept { return values.strokeWidth > 0.0f && values.stroke.getARGB() != 0; }

    Values values, baseValues;
};

/** A boxed shape with a fill and a stroke: the state look's box, "fill", "stroke" and
    "stroke_width", and the tinted colours it paints with. */
template <typename ValuesType>
class FilledBoxShape : public BoxedShape<ValuesType>
{
public:
    using BoxedShape<ValuesType>::BoxedShape;

    /** The box, widened for a stroke's joins, and the shadows' reach. */
    std::optional<juce::Rectangle<int>> getPaintReach() const override
    {
        const auto stroke = std::max (0.0f, this->values.strokeWidth);
        return this->withShadowReach (this->getBounds(), 3.0f * stroke + 2.0f);
    }

    void applyStateProperties (const juce::DynamicObject& look) override
    {
        this->applyBoxState (look);
        if (look.hasProperty ("fill"))
            this->values.fill = juce::Colour::fromString (look.getProperty ("fill").toString());
        this->applyStrokeState (look);
    }

protected:
    /** Sets the tinted fill on g; false, g left as it is, for a fill of ARGB 0. */
    bool takeFill (juce::Graphics& g) const
    {
        if (this->values.fill.getARGB() == 0)
            return false;
        g.setColour (this->tinted (this->values.fill));
        return true;
    }

    /** Sets the tinted stroke colour on g; false, g left as it is, without a stroke. */
    bool takeStroke (juce::Graphics& g) const
    {
        if (! this->hasStroke())
            return false;
        g.setColour (this->tinted (this->values.stroke));
        return true;
    }

    /** The box less half the stroke width on every side: where a border inside the box runs. */
    juce::Rectangle<float> strokeBox() const noexcept
    {
        const auto& v = this->values;
        return { v.x + v.strokeWidth / 2.0f, v.y + v.strokeWidth / 2.0f, v.width - v.strokeWidth,
                 v.height - v.strokeWidth };
    }
};

/** A "fill" that follows a widget value ({bind: key, values: [colours]}): the value is the
    index of the colour. */
class FillBinding
{
public:
    /** Reads the node's "fill" and returns the colour to start with: a plain colour, or the
        first of a bound list (clear for an empty one). */
    juce::Colour read (PropertyResolver& resolver, const juce::var& node)
    {
        const auto fill = node.getProperty ("fill", {});
        if (! shapekeys::isBinding (fill) || fill["bind"].toString().isEmpty())
            return shapekeys::colour (resolver, node, "fill", {});
        bindKey = fill["bind"].toString();
        if (const auto* list = fill["values"].getArray())
            for (const auto& item : *list)
                colours.add (resolver.resolveColour (item.toString()));
        return colours.isEmpty() ? juce::Colour() : colours.getFirst();
    }

    /** The colour that the value under the key picks: nothing for another key, or an index
        outside the list. */
    std::optional<juce::Colour> pick (const juce::String& key, float number) const
    {
        if (bindKey.isEmpty() || colours.isEmpty() || key != bindKey)
            return {};
        const auto index = (int) number;
        if (index < 0 || index >= colours.size())
            return {};
        return colours[index];
    }

private:
    juce::String bindKey;
    juce::Array<juce::Colour> colours;
};
