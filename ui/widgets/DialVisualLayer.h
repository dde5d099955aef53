#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Widget;

/** One of a dial's two drawing layers: paints the owning dial's first shape of each of its
    names, in order, laid out against the layer's bounds. Ignores the mouse. */
class DialVisualLayer : public juce::Component
{
public:
    DialVisualLayer (Widget& owner, juce::StringArray shapeNames);

    void paint (juce::Graphics& g) override;

    const juce::StringArray& getShapeNames() const noexcept { return names; }

private:
    Widget* owner;
    juce::StringArray names;
};
