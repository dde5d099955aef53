#pragma once

#include "ui/widgets/BoxedShape.h"

struct CircleShapeValues
{
    float x = 0.0f, y = 0.0f, width = 40.0f, height = 40.0f;
    juce::Colour fill, stroke;
    float strokeWidth = 0.0f;
};

/** A circle or ellipse ("circle"): a box, or placed on an orbit at an angle that the owning
    widget may drive with "modulated_angle". */
class CircleShape : public FilledBoxShape<CircleShapeValues>
{
public:
    struct Orbit
    {
        float cx = 0.0f, cy = 0.0f, radius = 0.0f;
        float angle = 0.0f;
        bool angleBound = false;
    };

    CircleShape (const Values& initial, const Orbit& orbit, bool orbitForm);

    void paint (juce::Graphics& g) override;
    bool updateFromValue (const juce::String& key, float number) override;
    /** An orbiting circle keeps its place. */
    void applyGrowth (juce::Rectangle<int> area) override;

    /** Places the centre on the orbit at the current angle. */
    void updateOrbitPosition();

    /** The fill follows the binding's value from now on. */
    void setFillBinding (FillBinding binding) { fillBinding = std::move (binding); }

    const Orbit& orbit() const noexcept { return orbitValues; }

private:
    Orbit orbitValues;
    FillBinding fillBinding;
};

std::unique_ptr<Shape> createCircleShape (const juce::var& node, PropertyResolver& resolver);
