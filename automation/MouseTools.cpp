/*
 * Plays mouse gestures on the editor's widgets for a pipe client: clicks, double-clicks and drags,
 * aimed by widget and size fraction or by editor pixel. A gesture runs as a sequence of events on
 * one component, and each event can delete that component, so the results are checked and the rest
 * is abandoned when it goes. Drags can also be traced: DragTrace looks up the requested widgets
 * and parameters after each step and returns the records with the reply. The trace works from ids
 * and holds no widget pointers between steps.
 */
#include "automation/MouseTools.h"

#include "automation/CaptureTools.h"
#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "automation/SyntheticMouse.h"
#include "automation/WidgetLookup.h"
#include "automation/WidgetTools.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/ToggleWidget.h"

namespace mousetools
{
namespace
{
    // Shared by the event loop, the position formulas and the step number of the "mouse_up"
    // record, so the last drag lands on the end point.
    constexpr int dragSteps = 10;

    juce::var failure (const juce::String& error)
    {
        return CommandInterface::makeResponse (false, error);
    }

    /** A fraction of the widget's size. Values far outside would overflow the single-precision
        and whole-pixel arithmetic of the gestures; no gesture needs them. */
    float readFraction (const juce::var& request, const juce::Identifier& key)
    {
        constexpr double farthest = 10000.0;
        // Fractions outside 0 to 1 are let through on purpose, so a gesture can run past the
        // widget's edge: 1.5 lies half a widget beyond it.
        return (float) juce::jlimit (-farthest, farthest, requestvalues::readNumber (request, key));
    }

    /** The fraction when the request holds the key at all (null reads as 0), else the centre. */
    float readOptionalFraction (const juce::var& request, const juce::Identifier& key)
    {
        return requestvalues::hasKey (request, key) ? readFraction (request, key) : 0.5f;
    }

    // The point is relative to the widget's own top-left corner. In a widget of 200 by 40, the
    // fractions 0.25 and 0.5 give (50, 20).
    juce::Point<float> pointInWidget (const juce::Component& widget, float fractionX, float fractionY)
    {
        return { (float) widget.getWidth() * fractionX, (float) widget.getHeight() * fractionY };
    }

    // Each axis defaults on its own: a request with only "x" clicks at that x and halfway down the
    // widget.
    juce::Point<float> requestedPoint (const juce::Component& widget, const juce::var& request)
    {
        return pointInWidget (widget, readOptionalFraction (request, "x"), readOptionalFraction (request, "y"));
    }

    juce::var widgetTraceEntry (juce::Component& component)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("visible", component.isVisible());
        entry->setProperty ("enabled", component.isEnabled());
        entry->setProperty ("effective_enabled", widgetlookup::isEffectivelyEnabled (component));
        widgettools::addControlKeys (*entry, component);
        return juce::var (entry);
    }

    // Searches depth first, a component before its children, and the first match wins. An id may
    // be a qualified id or a wire name.
    Widget* findTraceWidget (juce::Component& component, const juce::String& id)
    {
        if (auto* widget = dynamic_cast<Widget*> (&component))
            if (widget->getQualifiedId() == id || widget->getWireName() == id)
                return widget;

        for (auto* child : component.getChildren())
            if (auto* found = findTraceWidget (*child, id))
                return found;

        return nullptr;
    }

    /** The records of one drag, taken after each step while tracing is on. */
    class DragTrace
    {
    public:
        // The request's trace lists are read once here. The command interface is held by reference
        // and has to outlive the trace.
        DragTrace (CommandInterface& ci, const juce::var& request) : commands (ci), trace (readTraceRequest (request)) {}

        void record (const juce::String& phase, int step)
        {
            // With tracing off this returns before any lookup or rendering, so runDrag can call it
            // at each step unconditionally.
            if (! trace.isOn())
                return;

            auto entry = buildDragTraceStep (commands.editor, commands.processor.getParameters(), trace, phase, step);
            addRenderCaptures (entry, commands.editor, trace, phase, step);
            records.add (entry);
        }

        /** "success", "message", then the release's record and "drag_trace" when tracing. */
        void reply (const juce::String& message, const ReplyCallback& replyCallback)
        {
            auto* result = new juce::DynamicObject();
            result->setProperty ("success", true);
            result->setProperty ("message", message);
            if (trace.isOn())
            {
                // Has to be called after the release, so that this record shows the state the
                // gesture left behind. It repeats step number 10, and only its phase tells it from
                // the last drag.
                record ("mouse_up", dragSteps);
                result->setProperty ("drag_trace", records);
            }
            replyCallback (juce::var (result));
        }

    private:
        CommandInterface& commands;
        TraceRequest trace;
        juce::Array<juce::var> records;
    };

    /** Down, ten drags (each recorded), up; false when the target went before the release. */
    template <typename PositionOfStep>
    bool runDrag (syntheticmouse::Sequence& gesture, DragTrace& trace, juce::Point<float> start, PositionOfStep positionOfStep,
                  juce::Point<float> end, int buttonModifiers, int releaseModifiers)
    {
        // The press and each drag can delete the target. Stopping at the first false keeps later
        // events from going to a component that is gone.
        if (! gesture.down (start, buttonModifiers))
            return false;

        for (int i = 1; i <= dragSteps; ++i)
        {
            if (! gesture.drag (positionOfStep (i), buttonModifiers))
                return false;
            // Recorded after the event, so an entry shows the effect of its own step.
            trace.record ("drag", i);
        }

        // The result is ignored because no event follows: a widget that disappears on release has
        // still received the whole gesture.
        gesture.up (end, releaseModifiers);
        return true;
    }

    /** Down and up at one point, then a double-click when asked; false when the target went
        before the last event. */
    bool clickAt (juce::Component& target, juce::Point<float> position, int pressModifiers, bool thenDoubleClick)
    {
        syntheticmouse::Sequence gesture (target);
        if (! gesture.down (position, pressModifiers))
            return false;
        if (! thenDoubleClick)
        {
            // A button may well close its own window on release, so the outcome of this last event
            // does not count as a failure.
            gesture.up (position, 0);
            return true;
        }
        // Here the release is not the last event, so its result matters: the double-click needs a
        // target that is still there.
        if (! gesture.up (position, 0))
            return false;
        gesture.doubleClick (position, syntheticmouse::leftButton);
        return true;
    }

    void clickAtPixel (CommandInterface& ci, const juce::var& request, const ReplyCallback& reply, bool doubleClick)
    {
        // Whole pixels in the editor's coordinates, unlike the widget requests, which read "x" and
        // "y" as fractions.
        const auto x = requestvalues::readInt (request, "x");
        const auto y = requestvalues::readInt (request, "y");

        auto* target = findComponentAt (ci.editor, { x, y });
        if (target == nullptr)
        {
            reply (failure ("No component at position"));
            return;
        }

        // The name is copied before the click, because the reply uses it and the component may be
        // deleted by then.
        const auto name = target->getName();
        // The gesture expects coordinates inside the target. With a target at (100, 50) in an
        // untransformed editor, pixel (130, 60) becomes (30, 10).
        const auto local = target->getLocalPoint (&ci.editor, juce::Point<int> (x, y)).toFloat();
        if (! clickAt (*target, local, syntheticmouse::leftButton, doubleClick))
        {
            reply (failure (targetDeletedError));
            return;
        }

        auto* result = new juce::DynamicObject();
        result->setProperty ("success", true);
        result->setProperty ("x", x);
        result->setProperty ("y", y);
        result->setProperty ("component", name);
        reply (juce::var (result));
    }
}

//==============================================================================
bool TraceRequest::isOn() const
{
    // Any id in any of the lists turns tracing on, and so does a list that was given but held only
    // empty texts.
    return anyListGiven || ! widgetIds.isEmpty() || ! parameterIds.isEmpty() || ! renderIds.isEmpty();
}

bool TraceRequest::rendersOn() const
{
    // Captures need a prefix as well, since it starts their file names; without one the render
    // list still turns on plain tracing.
    return (renderListGiven || ! renderIds.isEmpty()) && renderPrefix.isNotEmpty();
}

// A missing key or a value that is not an array gives an empty list. Empty texts are dropped,
// while order and duplicates are kept.
juce::StringArray readTraceIdList (const juce::var& request, const juce::Identifier& key)
{
    juce::StringArray ids;
    if (const auto* elements = request[key].getArray())
        for (const auto& element : *elements)
            if (const auto id = element.toString(); id.isNotEmpty())
                ids.add (id);
    return ids;
}

TraceRequest readTraceRequest (const juce::var& request)
{
    TraceRequest trace;
    trace.widgetIds = readTraceIdList (request, "trace_widget_ids");
    trace.parameterIds = readTraceIdList (request, "trace_parameter_ids");
    trace.renderIds = readTraceIdList (request, "trace_render_widget_ids");
    trace.renderPrefix = requestvalues::readText (request, "trace_render_prefix");

    // A list given only as empty texts still turns tracing on.
    const auto given = [&request] (const char* key)
    {
        const auto* elements = request[key].getArray();
        // Looks at the raw array and not at the filtered ids: [""] counts as given although
        // readTraceIdList returns nothing for it, and [] does not count.
        return elements != nullptr && ! elements->isEmpty();
    };
    trace.renderListGiven = given ("trace_render_widget_ids");
    trace.anyListGiven = trace.renderListGiven || given ("trace_widget_ids") || given ("trace_parameter_ids");
    return trace;
}

juce::Component* findTraceComponent (juce::Component& editor, const juce::String& id)
{
    // Components have an empty id by default, so an empty text would match the first child without
    // one.
    if (id.isEmpty())
        return nullptr;

    // The editor's direct children are matched by component id first and win over a widget deeper
    // down with the same id.
    for (auto* child : editor.getChildren())
        if (child->getComponentID() == id)
            return child;

    return findTraceWidget (editor, id);
}

juce::var buildDragTraceStep (juce::Component& editor, juce::AudioProcessorValueTreeState& parameters,
                              const TraceRequest& trace, const juce::String& phase, int step)
{
    auto* widgets = new juce::DynamicObject();
    for (const auto& id : trace.widgetIds)
        if (auto* component = findTraceComponent (editor, id))
            widgets->setProperty (id, widgetTraceEntry (*component));

    auto* values = new juce::DynamicObject();
    for (const auto& id : trace.parameterIds)
        if (auto* parameter = parameters.getParameter (id))
            values->setProperty (id, (double) parameter->getValue());

    auto* record = new juce::DynamicObject();
    record->setProperty ("phase", phase);
    record->setProperty ("step", step);
    record->setProperty ("widgets", juce::var (widgets));
    record->setProperty ("parameters", juce::var (values));
    return juce::var (record);
}

void addRenderCaptures (juce::var& record, juce::Component& editor, const TraceRequest& trace, const juce::String& phase, int step)
{
    // The var shares its object, so setting a property through this pointer changes the caller's
    // record.
    auto* object = record.getDynamicObject();
    if (object == nullptr || ! trace.rendersOn())
        return;

    juce::Array<juce::var> captures;
    const auto folder = capturetools::captureOutputFolder();

    for (const auto& id : trace.renderIds)
    {
        auto* component = findTraceComponent (editor, id);
        if (component == nullptr)
            continue;

        // Prefix, id, phase and step keep the captures of one drag apart: prefix "run", id
        // "cutoff" and drag step 3 give "run_cutoff_drag_3.png" if sanitising changes nothing. The
        // extension is added afterwards, so sanitising cannot touch its dot.
        const auto name = capturetools::sanitiseForFileName (trace.renderPrefix + "_" + id + "_" + phase + "_" + juce::String (step)) + ".png";
        // The size is raised to at least 1 by 1, so a component without an area still gives a
        // valid image size.
        const RenderCaptureRequest capture { folder.getChildFile (name), juce::jmax (1, component->getWidth()),
                                             juce::jmax (1, component->getHeight()), juce::Colour(), true };

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("widget_id", id);
        entry->setProperty ("output_path", capture.file.getFullPathName());
        entry->setProperty ("width", capture.width);
        entry->setProperty ("height", capture.height);
        // Each capture carries its own outcome; a failed one neither ends the loop nor alters the
        // drag's "success".
        entry->setProperty ("success", capturetools::renderComponentToPng (*component, capture));
        captures.add (juce::var (entry));
    }

    // Set even when no id was found, so an empty list shows that captures were requested.
    object->setProperty ("render_captures", captures);
}

juce::Component* findComponentAt (juce::Component& editor, juce::Point<int> point)
{
    return editor.getComponentAt (point);
}

//==============================================================================
void handleSimulateMouseClick (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // The lookup receives the reply callback to answer a failed search itself, so a null widget
    // ends the handler without a second reply.
    auto* widget = widgetlookup::findRequestedWidget (ci, request, reply);
    if (widget == nullptr)
        return;

    if (! clickAt (*widget, requestedPoint (*widget, request), syntheticmouse::leftButton, false))
    {
        reply (failure (targetDeletedError));
        return;
    }
    reply (CommandInterface::makeResponse (true, "Mouse click simulated"));
}

void handleSimulateRightClick (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    juce::String id;
    auto* widget = widgetlookup::findRequestedWidget (ci, request, reply, &id);
    if (widget == nullptr)
        return;

    if (! clickAt (*widget, requestedPoint (*widget, request), syntheticmouse::rightButton, false))
    {
        reply (failure (targetDeletedError));
        return;
    }

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("widget_id", id);
    reply (juce::var (result));
}

void handleSimulateMouseDoubleClick (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* widget = widgetlookup::findRequestedWidget (ci, request, reply);
    if (widget == nullptr)
        return;

    // Goes to the widget's centre; "x" and "y" in the request are not read.
    if (! clickAt (*widget, pointInWidget (*widget, 0.5f, 0.5f), syntheticmouse::leftButton, true))
        reply (failure (targetDeletedError));
    else
        reply (CommandInterface::makeResponse (true, "Mouse double-click simulated"));
}

void handleClickAt (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    clickAtPixel (ci, request, reply, false);
}

void handleSimulateDoubleClickAt (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    clickAtPixel (ci, request, reply, true);
}

void handleSimulateMouseDrag (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    juce::String id;
    auto* widget = widgetlookup::findRequestedWidget (ci, request, reply, &id);
    if (widget == nullptr)
        return;

    const auto layoutName = requestvalues::readText (request, "layout");
    // Stays empty when the request names no layout. A name that is given but unknown is an error
    // and is not treated as absent.
    std::optional<sablor::ChannelLayoutInfo> layout;
    if (layoutName.isNotEmpty())
    {
        layout = widgetlookup::layoutTypeFromToolName (layoutName);
        if (! layout.has_value())
        {
            reply (failure ("Unknown layout: " + layoutName));
            return;
        }
    }

    // A disabled widget is answered with success and a message, and no event is sent. A client has
    // to read the message to tell an ignored drag from one that was played, and such a reply holds
    // no trace.
    if (widgetlookup::isLayoutDisabledForWidget (id, ci.processor, layout))
    {
        reply (CommandInterface::makeResponse (true, "Widget disabled by current layout; drag ignored"));
        return;
    }
    if (! widgetlookup::isEffectivelyEnabled (*widget))
    {
        reply (CommandInterface::makeResponse (true, "Widget disabled; drag ignored"));
        return;
    }

    const auto height = (float) widget->getHeight();
    const auto x = (float) (widget->getWidth() / 2);
    // Both ends are cut to whole pixels: at height 200, a start of 0.75 gives 150 and an end of
    // 0.25 gives 50.
    const auto y0 = (int) (height * readFraction (request, "start_y"));
    const auto y1 = (int) (height * readFraction (request, "end_y"));
    const bool alt = requestvalues::readText (request, "alt_key") == "true";

    DragTrace trace (ci, request);
    syntheticmouse::Sequence gesture (*widget);
    const auto stepPosition = [&] (int i)
    {
        // Moves vertically along the widget's middle column. The offset is truncated to whole
        // pixels, so short drags advance unevenly: from 10 to 15, step 3 is 10 + int (1.5) = 11
        // and step 5 is 12.
        return juce::Point<float> (x, (float) (y0 + (int) ((float) (y1 - y0) * ((float) i / (float) dragSteps))));
    };

    // Alt stays in the release modifiers while the left button is dropped, as when a user lets go
    // of the button with the key still held.
    if (! runDrag (gesture, trace, { x, (float) y0 }, stepPosition, { x, (float) y1 },
                   alt ? syntheticmouse::leftButton | syntheticmouse::alt : syntheticmouse::leftButton,
                   alt ? syntheticmouse::alt : 0))
    {
        reply (failure (targetDeletedError));
        return;
    }

    trace.reply ("Mouse drag simulated", reply);
}

void handleSimulateMouseDrag2d (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    // This handler tests neither layout nor enabled state, so the gesture is sent to a disabled
    // widget as well.
    auto* widget = widgetlookup::findRequestedWidget (ci, request, reply);
    if (widget == nullptr)
        return;

    const auto read = [&request] (const char* key) { return readFraction (request, key); };
    const auto start = pointInWidget (*widget, read ("start_x"), read ("start_y"));
    const auto end = pointInWidget (*widget, read ("end_x"), read ("end_y"));

    DragTrace trace (ci, request);
    syntheticmouse::Sequence gesture (*widget);
    // Interpolates both axes without rounding: from (20, 30) to (120, 80), step 5 is (70, 55).
    const auto stepPosition = [&] (int i) { return start + (end - start) * ((float) i / (float) dragSteps); };

    if (! runDrag (gesture, trace, start, stepPosition, end, syntheticmouse::leftButton, 0))
    {
        // Records gathered before the target went are dropped; the client gets only the error.
        reply (failure (targetDeletedError));
        return;
    }

    trace.reply ("2D mouse drag simulated", reply);
}
} // namespace mousetools
