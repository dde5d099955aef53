/*
 * Gives the surround panner tests their common ground: a real processor with its resources,
 * panners built from YAML through the widget factory, controllers wired to the processor's panner,
 * scene and parameters, and synthetic mouse input. A test usually creates a RealProcessor, takes a
 * controller and a panner from it and joins the two with attach. After that it acts through the
 * widget or the parameters and reads the result from live, value or a HostView. Controllers and
 * panners point into the RealProcessor, so they have to be destroyed before it.
 */
#pragma once

#include "engine/SurroundPanner.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"
#include "support/MessagePump.h"
#include "support/ProcessorResources.h"
#include "support/TestSupport.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/surround/CircularPannerWidget.h"
#include "ui/surround/SurroundUIController.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/WidgetFactory.h"
#include "../resources/YamlText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace surroundtest
{
/** A mouse event on the component at a position with the given modifiers. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                                 juce::Point<float> down = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    // A negative x stands for "no press point given"; the press is then placed at the event
    // position, which gives a drag distance of zero. A real press point therefore needs an x of
    // zero or more.
    if (down.x < 0.0f)
        down = p;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, false);
}

// The modifier sets carry the left button flag as well as the keys, so a handler sees a left press
// with shift or alt rather than keys alone.
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys shift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys alt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
inline const juce::ModifierKeys shiftAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                                           | juce::ModifierKeys::altModifier };

/** A plain click: press and release at the point. */
inline void click (CircularPannerWidget& panner, juce::Point<float> p, juce::ModifierKeys mods = leftButton)
{
    // The handlers are called directly, so no window or message loop is needed, and both events
    // share one point so that the pair is not a drag.
    panner.mouseDown (mouseAt (panner, p, mods));
    panner.mouseUp (mouseAt (panner, p, mods));
}

/** Counts what a host sees of one parameter: values and gestures. */
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Listening lasts exactly as long as the view, so the parameter must outlive it, and changes
    // made before construction are not counted.
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        ++changes;
        last = value;
        // Counted apart from changes, so a test can tell a write inside a gesture from a bare
        // write such as a preview's.
        if (open)
            ++changesInGesture;
    }
    void parameterGestureChanged (int, bool starting) override
    {
        open = starting;
        (starting ? begins : ends)++;
    }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, changesInGesture = 0, begins = 0, ends = 0;
    bool open = false;
    // Lies outside the normalised range 0 to 1, so it cannot be mistaken for a reported value.
    float last = -1.0f;
};

/** A prepared processor with the shipped resources, a wire registry and a panner built
    from a layout node through the widget factory. */
struct RealProcessor
{
    RealProcessor()
    {
        processor.prepareToPlay (48000.0, 256);
        auto& resources = testsupport::resourcesOf (processor);
        resolver = resources.getPropertyResolver();
        templates = resources.getTemplateRegistry();
    }

    WidgetCreationContext context()
    {
        WidgetCreationContext c;
        c.parameterSource = &processor.getEditorSide().getParameterSource();
        c.lifetimeToken = processor.getEditorSide().getParameterSource().getLifetimeToken();
        c.wireRegistry = &wires;
        return c;
    }

    // Returns null if the factory yields nothing or another widget type; the unique_ptr then
    // deletes what was made.
    std::unique_ptr<CircularPannerWidget> makePanner (const char* yaml)
    {
        auto widget = WidgetFactory::create (testsupport::yamlTree (yaml), *resolver, *templates, context());
        auto* panner = dynamic_cast<CircularPannerWidget*> (widget.get());
        if (panner == nullptr)
            return nullptr;
        // Ownership moves over only once the cast has succeeded, so exactly one pointer owns the
        // widget at the end.
        widget.release();
        return std::unique_ptr<CircularPannerWidget> (panner);
    }

    // Leaves the channel layout unset; the caller passes it itself or through attach.
    std::unique_ptr<SurroundUIController> makeController (const SurroundUIController::Config& config)
    {
        auto c = std::make_unique<SurroundUIController> (&wires, config);
        c->setEnginePanner (processor.getSurroundScene().getPanner());
        c->setEngineScene (&processor.getSurroundScene().getScene());
        c->attachParameters (&processor.getParameters());
        return c;
    }

    // Links both directions, controller to panner and back, before the layout is set, so the
    // panner is already on its row when the layout arrives.
    void attach (SurroundUIController& controller, CircularPannerWidget& panner, int row)
    {
        panner.setController (&controller);
        controller.attachPanner (row, &panner);
        controller.setChannelLayout (processor.getOutputBusLayout().getCurrentLayout());
    }

    // The id must exist, because getParameter returns null for an unknown one and the result is
    // dereferenced here.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.getParameters().getParameter (id); }
    float value (const juce::String& id) { return parameter (id).getValue(); }

    // Reads from the engine's panner and scene instead of the controller's row state, so a test
    // sees what actually reached the engine.
    const sablor::PannerInputSet& live()
    {
        return processor.getSurroundScene().getPanner()->getLiveInputs (processor.getSurroundScene().getScene());
    }

    // Declared before the processor so that the folder is in place when the processor is
    // constructed and goes away after it is destroyed.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    WidgetWireRegistry wires;
    PropertyResolver* resolver = nullptr;
    TemplateRegistry* templates = nullptr;
};

inline const char* const delayPadNode = R"(
template: circular_panner
id: dly_a_xy_pad
wire: dly_a_xy_pad
param_x: master_panner_x
param_y: master_panner_y
)";

} // namespace surroundtest
