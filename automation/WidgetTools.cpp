/*
 * Answers pipe requests about widgets by reading their state into reply objects. The four
 * single-widget handlers find their target through findRequestedWidget, which has already replied
 * when it returns null, so they just return; otherwise they start a reply, add keys and send it
 * once. The tree dump resolves its own root, because there an empty id means the whole editor.
 * Small helpers write the keys by casting to the concrete widget kind, so a reply holds only the
 * keys that fit the widget.
 */
#include "automation/WidgetTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "automation/WidgetLookup.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/TabbedContainerWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ToggleWidget.h"

namespace widgettools
{
namespace
{
    // Echoes the id the client sent, which may be a wire name, not the widget's qualified id. The
    // returned pointer keeps the object alive while keys are added; the juce::var made from it at
    // the end shares the same object.
    juce::DynamicObject::Ptr startReply (const juce::String& widgetId)
    {
        juce::DynamicObject::Ptr result = new juce::DynamicObject();
        result->setProperty ("success", true);
        result->setProperty ("widget_id", widgetId);
        return result;
    }

    juce::var boundsObject (const juce::Rectangle<int>& bounds)
    {
        // The raw object is owned once the juce::var takes its reference, so nothing here may
        // return before that.
        auto* object = new juce::DynamicObject();
        object->setProperty ("x", bounds.getX());
        object->setProperty ("y", bounds.getY());
        object->setProperty ("width", bounds.getWidth());
        object->setProperty ("height", bounds.getHeight());
        return juce::var (object);
    }

    juce::var optionalInt (const std::optional<int>& value)
    {
        // An unset value becomes an empty var: the key stays in the reply without a number, and an
        // unset limit can be told from a limit of 0.
        return value.has_value() ? juce::var (*value) : juce::var();
    }

    /** Degrees of the dial's pointer: -135 at the range's start, 135 at its end. */
    double pointerAngle (const juce::NormalisableRange<float>& range, float plainValue)
    {
        // The angle follows the position in the range, not the plain value, so a skewed range
        // moves the pointer accordingly. On a linear range of 0 to 10, the value 5 gives 0.5 * 270
        // - 135 = 0, straight up.
        return (double) range.convertTo0to1 (plainValue) * 270.0 - 135.0;
    }

    void addTextKey (juce::DynamicObject& result, const Widget& widget)
    {
        // A text shape named "label" takes precedence and ends the function, so a reply carries
        // "label_text" or "text" but not both. If the name is absent or belongs to another kind of
        // shape, the cast gives null and the shapes are searched instead.
        if (auto* label = dynamic_cast<TextShape*> (widget.findShape ("label")))
        {
            result.setProperty ("label_text", label->getText());
            return;
        }

        for (const auto& [name, shape] : widget.getShapes())
        {
            if (shape == nullptr)
                return;
            if (auto* text = dynamic_cast<TextShape*> (shape.get()))
            {
                result.setProperty ("text", text->getText());
                return;
            }
        }
    }

    void addKindKeys (juce::DynamicObject& result, Widget& widget)
    {
        // The kind tests here and in addControlKeys are independent of each other; a widget that
        // matches none of them adds no keys and is still a valid reply.
        addControlKeys (result, widget);
        if (auto* button = dynamic_cast<ButtonWidget*> (&widget))
        {
            result.setProperty ("button_text", button->getLabelText());
            result.setProperty ("popup_label", button->getPopupLabel());
            result.setProperty ("latched", button->isLatched());
        }
        if (auto* combo = dynamic_cast<ComboBoxWidget*> (&widget))
        {
            result.setProperty ("selected_index", combo->getSelectedIndex());
            result.setProperty ("selected_text", combo->getSelectedText());
            result.setProperty ("choice_count", combo->getItems().size());
            // Tells only whether a callback is set; it is not called.
            result.setProperty ("midi_assign_available", (bool) combo->onMidiAssign);
            // The menu label is produced by a callback that may be unset, so it is tested before
            // the call. Without it the key is left out.
            if (combo->midiAssignLabel)
                result.setProperty ("midi_assign_menu_label", combo->midiAssignLabel());
        }
    }

    void addModulationKeys (juce::DynamicObject& result, const Widget& widget, IModulationSource* source,
                            const juce::String& modulationId, float baseValue)
    {
        // The two ids are separate on purpose: the first is the widget's own parameter, the second
        // the one whose live value it displays, and only the second is used to query the source.
        result.setProperty ("bound_param_id", widget.getParameterId());
        result.setProperty ("modulation_param_id", modulationId);
        result.setProperty ("has_modulation_source", source != nullptr);
        result.setProperty ("base_value", (double) baseValue);

        // The order matters: the source is used only after the null test. Having a source is not
        // enough, so "has_modulation_source" can be true while "has_modulation" is false.
        const bool modulated = source != nullptr && modulationId.isNotEmpty() && source->hasModulation (modulationId);
        result.setProperty ("has_modulation", modulated);
        // Left out when nothing modulates the parameter, so clients must check "has_modulation"
        // before reading it.
        if (modulated)
            result.setProperty ("modulated_value", (double) source->getModulatedValue (modulationId));
    }

    void addTreeLines (const juce::Component* component, int depth, bool widgetsOnly, int maxDepth,
                       juce::StringArray& lines)
    {
        if (component == nullptr)
            return;

        // A component left out of the list is still descended into, and its level still counts in
        // the indent. A widget inside a plain component directly below the root is at depth 2 and
        // gets four spaces, even though its parent has no line.
        if (! widgetsOnly || depth == 0 || dynamic_cast<const Widget*> (component) != nullptr)
            lines.add (juce::String::repeatedString ("  ", depth) + "- " + describeComponentForTree (*component));

        // Compared after the line is added: a maxDepth of 0 gives the root alone. Levels are
        // component levels, so with widgetsOnly and a maxDepth of 1, a widget at depth 2 is not
        // reached.
        if (maxDepth >= 0 && depth >= maxDepth)
            return;

        for (auto* child : component->getChildren())
            addTreeLines (child, depth + 1, widgetsOnly, maxDepth, lines);
    }
}

//==============================================================================
void addControlKeys (juce::DynamicObject& result, juce::Component& component)
{
    if (auto* dial = dynamic_cast<DialWidget*> (&component))
    {
        result.setProperty ("current_value", (double) dial->getValue());
        // Uses the set value, not the modulated one; the angle under modulation is part of the
        // modulation state reply.
        result.setProperty ("current_angle", pointerAngle (dial->getRange(), dial->getValue()));
    }
    if (auto* slider = dynamic_cast<SliderWidget*> (&component))
        result.setProperty ("current_value", (double) slider->getValue());
    if (auto* toggle = dynamic_cast<ToggleWidget*> (&component))
        result.setProperty ("toggle_state", toggle->getToggleState());
}

void handleGetWidgetBounds (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    juce::String id;
    auto* widget = widgetlookup::findRequestedWidget (commands, request, reply, &id);
    if (widget == nullptr)
        return;

    auto result = startReply (id);
    // Position relative to the parent component, in contrast to the screen position below.
    const auto bounds = widget->getBounds();
    result->setProperty ("x", bounds.getX());
    result->setProperty ("y", bounds.getY());
    result->setProperty ("width", bounds.getWidth());
    result->setProperty ("height", bounds.getHeight());
    // Starts from the local bounds, whose origin is 0,0. Using getBounds here would count the
    // widget's offset twice: at 10,20 in an unscaled parent that sits at 100,100 on screen, the
    // right answer is 110,120, not 120,140.
    const auto onScreen = widget->localAreaToGlobal (widget->getLocalBounds()).getTopLeft();
    result->setProperty ("screen_x", onScreen.x);
    result->setProperty ("screen_y", onScreen.y);
    reply (juce::var (result.get()));
}

/** The widget and each ancestor below the editor are visible; a page that a tab set has taken
    out of the editor's tree is not shown. The editor's own flag is its window's business. */
static bool isShownInEditor (const juce::Component& widget, const juce::Component& editor)
{
    // Walks upwards and ends in one of three ways: the editor is met (shown), a hidden component
    // is met first (not shown), or the chain runs out (the widget is outside the editor's tree).
    for (auto* c = &widget; c != nullptr; c = c->getParentComponent())
    {
        if (c == &editor)
            return true;
        if (! c->isVisible())
            return false;
    }
    return false;
}

void handleGetWidgetState (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    juce::String id;
    auto* widget = widgetlookup::findRequestedWidget (commands, request, reply, &id);
    if (widget == nullptr)
        return;

    auto result = startReply (id);
    // Takes the ancestors into account, unlike the "visible" of the tree dump, which is the
    // component's own flag. A visible widget in a hidden panel gives false here and true there.
    result->setProperty ("visible", isShownInEditor (*widget, commands.editor));
    result->setProperty ("enabled", widget->isEnabled());
    result->setProperty ("effective_enabled", widgetlookup::isEffectivelyEnabled (*widget));
    result->setProperty ("bounds", boundsObject (widget->getBounds()));
    result->setProperty ("qualified_id", widget->getQualifiedId());
    result->setProperty ("wire_key", widget->getWireName());

    // A widget bound to no parameter gives an empty array, so the key is present either way.
    juce::Array<juce::var> parameterIds;
    for (const auto& parameterId : widget->getParameterIds())
        parameterIds.add (parameterId);
    result->setProperty ("bound_param_ids", parameterIds);

    addTextKey (*result, *widget);
    addKindKeys (*result, *widget);
    reply (juce::var (result.get()));
}

void handleGetWidgetModulationState (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    juce::String id;
    auto* widget = widgetlookup::findRequestedWidget (commands, request, reply, &id);
    if (widget == nullptr)
        return;

    auto* dial = dynamic_cast<DialWidget*> (widget);
    auto* slider = dynamic_cast<SliderWidget*> (widget);
    // Exactly these two kinds have a live value to report; other widgets get an error reply in
    // place of a partial one.
    if (dial == nullptr && slider == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Widget is not a DialWidget or SliderWidget: " + id));
        return;
    }

    auto result = startReply (id);
    result->setProperty ("component_type", widget->getName());

    if (dial != nullptr)
    {
        const auto& range = dial->getRange();
        result->setProperty ("control_type", "dial");
        result->setProperty ("current_angle", pointerAngle (range, dial->getValue()));
        // The live value as the dial holds it, neither clamped nor converted to the dial's range.
        result->setProperty ("last_modulated_value", (double) dial->getLiveValue());
        // The live value is treated as a position from 0 to 1, while pointerAngle wants a plain
        // value, hence the conversion. On a linear range of 0 to 10, a live value of 0.75 becomes
        // 7.5 and then 67.5 degrees. The clamp holds the pointer within its travel: 1.2 ends at
        // 135.
        result->setProperty ("last_modulated_angle",
                             pointerAngle (range, range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, dial->getLiveValue()))));
        addModulationKeys (*result, *dial, dial->getModulationSource(), dial->getLiveValueParameterId(), dial->getValue());
    }
    else
    {
        // A slider has no pointer, so the angle keys are absent; "control_type" tells a client
        // which set of keys to expect.
        result->setProperty ("control_type", "slider");
        result->setProperty ("last_modulated_value", (double) slider->getLiveValue());
        addModulationKeys (*result, *slider, slider->getModulationSource(), slider->getLiveValueParameterId(),
                           slider->getValue());
    }

    reply (juce::var (result.get()));
}

void handleGetWidgetConstraints (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    juce::String id;
    auto* widget = widgetlookup::findRequestedWidget (commands, request, reply, &id);
    if (widget == nullptr)
        return;

    const auto layoutName = requestvalues::readText (request, "layout");
    const auto layout = widgetlookup::layoutTypeFromToolName (layoutName);
    // An empty name is no error: it leaves layout without a value, and the processor's current
    // layout is used. An unknown name has to be refused, or the client would silently get the
    // answer for the current layout.
    if (layoutName.isNotEmpty() && ! layout.has_value())
    {
        reply (CommandInterface::makeResponse (false, "Unknown layout: " + layoutName));
        return;
    }

    const auto& c = widget->getConstraints();
    auto result = startReply (id);
    result->setProperty ("min_width", optionalInt (c.minWidth));
    result->setProperty ("min_height", optionalInt (c.minHeight));
    result->setProperty ("prf_width", optionalInt (c.preferredWidth));
    result->setProperty ("prf_height", optionalInt (c.preferredHeight));
    result->setProperty ("max_width", optionalInt (c.maxWidth));
    result->setProperty ("max_height", optionalInt (c.maxHeight));
    // The enum is passed as its number, so its order must stay in step with the cases of
    // growthName.
    result->setProperty ("h_growth", growthName ((int) c.hGrowth));
    result->setProperty ("v_growth", growthName ((int) c.vGrowth));
    // Shows whether the growth was stated for the widget, which the growth name alone cannot tell.
    result->setProperty ("h_growth_explicit", c.hGrowthGiven);
    result->setProperty ("v_growth_explicit", c.vGrowthGiven);
    result->setProperty ("enabled", widget->isEnabled());
    result->setProperty ("effective_enabled", widgetlookup::isEffectivelyEnabled (*widget));
    // Depends on the requested id text and the layout only, not on the widget's enabled flag, so
    // the two can differ.
    result->setProperty ("layout_enabled", ! widgetlookup::isLayoutDisabledForWidget (id, commands.processor, layout));
    if (layoutName.isNotEmpty())
        result->setProperty ("layout", layoutName);
    // These three are left out when unset, whereas the size limits above stay in the reply with an
    // empty value.
    if (c.aspectRatio.has_value())
        result->setProperty ("aspect_ratio", (double) *c.aspectRatio);
    if (c.widthGroup.has_value())
        result->setProperty ("width_group", *c.widthGroup);
    if (c.heightGroup.has_value())
        result->setProperty ("height_group", *c.heightGroup);
    reply (juce::var (result.get()));
}

void handleDumpComponentTree (CommandInterface& commands, const juce::var& request, ReplyCallback reply)
{
    const auto id = requestvalues::readText (request, "widget_id");
    // Presence is tested first so that a missing key means true; only a value the client sends can
    // turn the filter off.
    const bool widgetsOnly = requestvalues::hasKey (request, "widgets_only") ? requestvalues::readFlag (request, "widgets_only")
                                                                            : true;
    // A missing depth means no limit, since addTreeLines ignores a negative maximum.
    const int maxDepth = requestvalues::hasKey (request, "max_depth") ? requestvalues::readInt (request, "max_depth") : -1;

    juce::Component* root = &commands.editor;
    // The shared findRequestedWidget cannot be used here, as it refuses an empty id. The failure
    // text still comes from the same helper.
    if (id.isNotEmpty())
    {
        root = widgetlookup::findWidget (commands, id);
        if (root == nullptr)
        {
            reply (CommandInterface::makeResponse (false, widgetlookup::widgetNotFoundError (id)));
            return;
        }
    }

    // Created only after the root is known, so the error path above leaves no unowned object
    // behind; the juce::var in the reply takes it over.
    auto* result = new juce::DynamicObject();
    result->setProperty ("success", true);
    result->setProperty ("root", id.isNotEmpty() ? id : juce::String ("mainComponent"));
    result->setProperty ("widgets_only", widgetsOnly);
    result->setProperty ("max_depth", maxDepth);
    result->setProperty ("tree", collectTreeLines (*root, widgetsOnly, maxDepth).joinIntoString ("\n"));
    reply (juce::var (result));
}

//==============================================================================
juce::String growthName (int growthCode)
{
    switch (growthCode)
    {
        case 0: return "never";
        case 1: return "sometimes";
        case 2: return "always";
        default: return "unknown";
    }
}

juce::String describeComponentForTree (const juce::Component& component)
{
    juce::String line;
    if (auto* widget = dynamic_cast<const Widget*> (&component))
    {
        // A finished line looks like "osc.gain [wire=gain] [visible=true, enabled=true,
        // bounds=10,20,80x24]"; the wire part is dropped when the name is empty.
        line << widget->getQualifiedId();
        if (widget->getWireName().isNotEmpty())
            line << " [wire=" << widget->getWireName() << "]";
    }
    else
    {
        line << "<component>";
        if (component.getName().isNotEmpty())
            line << " name=" << component.getName();
    }

    // The second number is the last index, not the tab count: three tabs with the middle one
    // current give "1/2". Without tabs the jmax keeps it at 0 instead of -1.
    if (auto* tabs = dynamic_cast<const TabbedContainerWidget*> (&component))
        line << " [tabbed current=" << tabs->getCurrentTab() << "/" << juce::jmax (0, tabs->getNumTabs() - 1) << "]";

    const auto bounds = component.getBounds();
    // Visibility is the component's own flag, while the enabled state includes its ancestors. The
    // position is relative to the parent, so nested offsets have to be added up to compare
    // components.
    line << " [visible=" << (component.isVisible() ? "true" : "false")
         << ", enabled=" << (widgetlookup::isEffectivelyEnabled (component) ? "true" : "false")
         << ", bounds=" << bounds.getX() << "," << bounds.getY() << "," << bounds.getWidth() << "x" << bounds.getHeight()
         << "]";
    return line;
}

juce::StringArray collectTreeLines (const juce::Component& root, bool widgetsOnly, int maxDepth)
{
    juce::StringArray lines;
    addTreeLines (&root, 0, widgetsOnly, maxDepth, lines);
    return lines;
}
}
