#pragma once

#include "ui/vortane/VortaneModulationSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CorvaneAudioProcessor;
class DialWidget;
class SliderWidget;
class Widget;

/** Gives every dial and slider of a widget tree one shared modulation source and registers
    them with the processor's display consumers, so that they show their modulated values.
    The owner unbinds before it rebuilds its widgets and binds the new tree afterwards.
    Message thread only. */
class ModulationDisplayBinder
{
public:
    explicit ModulationDisplayBinder (CorvaneAudioProcessor& processor);
    /** Unbinds everything, then deletes the source. */
    ~ModulationDisplayBinder();

    /** Nothing for a null root. Makes the source on first use, then binds the root and every
        descendant reached through widgets; a widget bound before is not registered again. */
    void bindTree (Widget* root);

    /** Every bound dial and slider leaves the display registry and loses its source; the
        source itself stays. */
    void unbindAll();

    /** Null until the first bindTree. */
    VortaneModulationSource* getSource() const noexcept { return source.get(); }
    size_t getNumBoundDials() const noexcept { return boundDials.size(); }
    size_t getNumBoundSliders() const noexcept { return boundSliders.size(); }
    bool isBound (const juce::Component* widget) const noexcept;

private:
    /** A bound control, watched: an owner may delete its widgets before unbinding them. */
    template <typename Control>
    struct Bound
    {
        Control* address;
        juce::Component::SafePointer<Control> alive;
    };

    void ensureSource();
    void bind (Widget* widget);

    CorvaneAudioProcessor& processor;
    std::unique_ptr<VortaneModulationSource> source;
    std::vector<Bound<DialWidget>> boundDials;
    std::vector<Bound<SliderWidget>> boundSliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationDisplayBinder)
};

/** The source the processor's widgets share: its live tap values, its parameter source and
    the processor itself. */
std::unique_ptr<VortaneModulationSource> makeModulationSource (CorvaneAudioProcessor& processor);
