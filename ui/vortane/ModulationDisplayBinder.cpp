/*
 * Hands one shared modulation source to the dials and sliders of a widget tree and enters them in
 * the processor's display registry. Binding walks the tree depth first and remembers what it
 * bound; unbinding undoes both steps for the remembered controls. The controls hold a plain
 * pointer to the source, so they must be unbound before the source is deleted.
 */
#include "ui/vortane/ModulationDisplayBinder.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationHub.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/Widget.h"

#include <algorithm>

std::unique_ptr<VortaneModulationSource> makeModulationSource (CorvaneAudioProcessor& processor)
{
    // The source receives the address of the first tap value, not a copy, so it reads live values
    // and the processor has to outlive it.
    return std::make_unique<VortaneModulationSource> (&processor.getModulationHub().getModulationTapValues()[0][0],
                                                      &processor.getEditorSide().getParameterSource(), &processor);
}

ModulationDisplayBinder::ModulationDisplayBinder (CorvaneAudioProcessor& p) : processor (p) {}

ModulationDisplayBinder::~ModulationDisplayBinder()
{
    // Controls that are still alive point at the source, so they have to let go of it before it is
    // deleted.
    unbindAll();
    source.reset();
}

void ModulationDisplayBinder::ensureSource()
{
    if (source == nullptr)
        source = makeModulationSource (processor);
}

void ModulationDisplayBinder::bindTree (Widget* root)
{
    if (root == nullptr)
        return;

    ensureSource();
    bind (root);
}

void ModulationDisplayBinder::bind (Widget* widget)
{
    if (widget == nullptr || source == nullptr)
        return;

    auto& registry = processor.getEditorSide().getDisplayConsumerRegistry();

    if (auto* dial = dynamic_cast<DialWidget*> (widget))
    {
        if (! isBound (dial))
        {
            dial->setModulationSource (source.get());
            registry.addDial (dial);
            // Stored twice on purpose: the plain address stays usable as registry key after the
            // widget is deleted, while the safe pointer turns null.
            boundDials.push_back ({ dial, dial });
        }
    }
    else if (auto* slider = dynamic_cast<SliderWidget*> (widget))
    {
        if (! isBound (slider))
        {
            slider->setModulationSource (source.get());
            registry.addSlider (slider);
            boundSliders.push_back ({ slider, slider });
        }
    }

    // A child that is not a Widget ends its branch, so a dial nested below it is not reached.
    for (auto* child : widget->getChildren())
        if (auto* childWidget = dynamic_cast<Widget*> (child))
            bind (childWidget);
}

void ModulationDisplayBinder::unbindAll()
{
    auto& registry = processor.getEditorSide().getDisplayConsumerRegistry();

    // A widget deleted meanwhile is only a key to the registry.
    for (auto& dial : boundDials)
    {
        // Removal needs just the address, so it also runs for a widget that is already gone.
        registry.removeDial (dial.address);
        if (dial.alive != nullptr)
            dial.alive->setModulationSource (nullptr);
    }

    for (auto& slider : boundSliders)
    {
        registry.removeSlider (slider.address);
        if (slider.alive != nullptr)
            slider.alive->setModulationSource (nullptr);
    }

    boundDials.clear();
    boundSliders.clear();
}

bool ModulationDisplayBinder::isBound (const juce::Component* widget) const noexcept
{
    // The watched pointer is compared, not the address: a new widget may be created at the address
    // of a deleted one and must not count as bound.
    const auto same = [widget] (const auto& bound)
    { return bound.alive != nullptr && static_cast<const juce::Component*> (bound.alive.getComponent()) == widget; };
    return widget != nullptr
           && (std::any_of (boundDials.begin(), boundDials.end(), same)
               || std::any_of (boundSliders.begin(), boundSliders.end(), same));
}
