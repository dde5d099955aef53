/*
 * Ties one unit's data to the editor that shows it, and keeps copies of the colours, metrics,
 * texts, callbacks and static flag so that a newly built editor can be given them again. A unit
 * arrives only through create, which sets the fields and then builds the editor. The unit is held
 * as a plain pointer and is not owned, so it must outlive the widget. Static mode lives in the
 * unit, the widget and the editor: setStaticMode pushes a change to all three, while the phase and
 * voice updates first pull in a change made directly in the unit.
 */
#include "ui/vortane/VortaneWidget.h"

#include "ui/widgets/WidgetFactory.h"

namespace
{
// "thumbnail_mode" decides whenever it is present, even when false: a node with "thumbnail_mode"
// false and "read_only" true gives false. A node that is not an object also gives false.
bool thumbnailFlagOf (const juce::var& node)
{
    if (auto* object = node.getDynamicObject())
    {
        if (object->hasProperty ("thumbnail_mode"))
            return (bool) object->getProperty ("thumbnail_mode");
        if (object->hasProperty ("read_only"))
            return (bool) object->getProperty ("read_only");
    }
    return false;
}

juce::var makeNode (bool thumbnail)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("template", "vortane_widget");
    object->setProperty ("thumbnail_mode", thumbnail);
    // The var takes a counted reference to the object, which is what frees it later.
    return juce::var (object);
}
} // namespace

VortaneWidget::VortaneWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                              const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context), thumbnail (thumbnailFlagOf (node))
{
}

VortaneWidget::~VortaneWidget()
{
    // With these emptied, notify() reaches nobody while the editor is being torn down.
    onTapAdded = onTapRemoved = onDataChanged = nullptr;
    onVoiceRequest = nullptr;
    editor.reset();
}

std::unique_ptr<VortaneWidget> VortaneWidget::create (VortaneData* unit, bool thumbnail, PropertyResolver& resolver,
                                                      const TemplateRegistry& templates,
                                                      const WidgetCreationContext& context)
{
    auto widget = std::make_unique<VortaneWidget> (makeNode (thumbnail), resolver, templates, context);
    widget->unit = unit;
    widget->thumbnail = thumbnail;
    // Read before the rebuild, which hands the flag to the new editor. It is set directly because
    // setStaticMode would write to the unit and report a change that nobody made.
    widget->staticMode = unit != nullptr && unit->staticMode;
    widget->rebuildEditor();
    return widget;
}

// Destroys the old editor before building the next, so two never exist for the same unit. Without
// a unit the widget is left with no editor.
void VortaneWidget::rebuildEditor()
{
    editor.reset();
    if (unit == nullptr)
        return;

    editor = std::make_unique<Impl> (*unit, thumbnail);
    // A thumbnail lets clicks through to whatever holds it.
    editor->setInterceptsMouseClicks (! thumbnail, true);
    addAndMakeVisible (*editor);
    editor->toFront (false);
    // From here the stored settings are replayed, so values set before this editor existed still
    // take effect. Grid, transform lock, phase and voice display are not stored here, so a rebuild
    // does not carry them over.
    editor->setColourScheme (colourScheme);
    editor->setLayoutMetrics (layoutMetrics);
    editor->setToolbarTexts (toolbarTexts);
    editor->onTapAdded = onTapAdded;
    editor->onTapRemoved = onTapRemoved;
    editor->onDataChanged = onDataChanged;
    editor->onVoiceRequest = onVoiceRequest;
    editor->setStaticMode (staticMode);
    // When called from create, the widget has not been given a size yet and these bounds are
    // empty; resized() sets the real ones later.
    editor->setBounds (getLocalBounds());
}

void VortaneWidget::resized()
{
    Widget::resized();
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

juce::Rectangle<int> VortaneWidget::getIntrinsicSize()
{
    return thumbnail ? juce::Rectangle<int> (160, 160) : juce::Rectangle<int> (200, 200);
}

// Reports changes that the widget itself makes to the unit. The editor has its own copy of the
// callback.
void VortaneWidget::notify()
{
    if (onDataChanged)
        onDataChanged();
}

// Picks up a flag changed directly in the unit, for example when its contents are replaced. It
// does not notify, since the data already holds the value, and a missing unit counts as not
// static. The early return keeps repeated display updates from setting the editor's mode again.
void VortaneWidget::syncStaticMode()
{
    const auto unitFlag = unit != nullptr && unit->staticMode;
    if (unitFlag == staticMode)
        return;
    staticMode = unitFlag;
    if (editor != nullptr)
        editor->setStaticMode (staticMode);
}

void VortaneWidget::rescale()
{
    if (editor != nullptr)
        editor->rescale();
}

void VortaneWidget::clearAll()
{
    if (editor != nullptr)
        editor->clearAll();
}

void VortaneWidget::clearAttackPath()
{
    if (editor != nullptr)
        editor->clearAttackPath();
}

void VortaneWidget::clearReleasePath()
{
    if (editor != nullptr)
        editor->clearReleasePath();
}

void VortaneWidget::clearTaps()
{
    if (editor != nullptr)
        editor->clearTaps();
}

void VortaneWidget::setBeats (float beats)
{
    if (editor != nullptr)
        editor->setBeats (beats);
}

void VortaneWidget::setTimeSeconds (float seconds)
{
    if (editor != nullptr)
        editor->setTimeSeconds (seconds);
}

void VortaneWidget::setSync (bool sync)
{
    // The value goes into the unit and is not passed to the editor, yet without an editor nothing
    // is stored. There is no test for an unchanged value, so setting the same one again still
    // notifies.
    if (unit == nullptr || editor == nullptr)
        return;
    unit->sync = sync;
    notify();
}

void VortaneWidget::setScope (bool global)
{
    if (unit == nullptr || editor == nullptr)
        return;
    // The unit keeps its scope as a number: 1 for global, 0 otherwise.
    unit->scope = global ? 1 : 0;
    notify();
}

void VortaneWidget::setStaticMode (bool shouldBeStatic)
{
    // A repeated value stops here and causes no notification.
    if (shouldBeStatic == staticMode)
        return;
    staticMode = shouldBeStatic;
    // The unit is written before the editor is told, and notify() runs last, so its receiver finds
    // unit, widget and editor in agreement.
    if (unit != nullptr)
        unit->staticMode = shouldBeStatic;
    if (editor != nullptr)
        editor->setStaticMode (shouldBeStatic);
    notify();
}

void VortaneWidget::setGridEnabled (bool enabled)
{
    if (editor != nullptr)
        editor->setGridEnabled (enabled);
}

void VortaneWidget::setTransformLocked (bool locked)
{
    if (editor != nullptr)
        editor->setTransformLocked (locked);
}

void VortaneWidget::setGlobalPhase (float phase, bool active)
{
    // Done first, so that the phase is shown in the mode the unit has now.
    syncStaticMode();
    if (editor != nullptr)
        editor->setGlobalPhase (phase, active);
}

void VortaneWidget::setVoiceDisplay (const VortaneVoiceRecord* record, bool active)
{
    syncStaticMode();
    if (editor != nullptr)
        editor->setVoiceDisplay (record, active);
}

// Needed after the unit's contents are replaced in place: the pointer stays the same, so the
// widget has no other sign that cached paths are out of date.
void VortaneWidget::resetPathIndices()
{
    if (editor != nullptr)
        editor->invalidatePathCaches();
}

void VortaneWidget::setColourScheme (const VortaneColourScheme& scheme)
{
    colourScheme = scheme;
    if (editor != nullptr)
        editor->setColourScheme (scheme);
}

void VortaneWidget::setLayoutMetrics (const VortaneLayoutMetrics& metrics)
{
    layoutMetrics = metrics;
    if (editor != nullptr)
        editor->setLayoutMetrics (metrics);
}

void VortaneWidget::setToolbarTexts (const VortaneToolbarTexts& texts)
{
    toolbarTexts = texts;
    if (editor != nullptr)
        editor->setToolbarTexts (texts);
}

// Widget and editor each hold a copy, so both are replaced together; passing an empty function
// clears both. The other callback setters work the same way.
void VortaneWidget::setOnTapAdded (std::function<void()> callback)
{
    onTapAdded = std::move (callback);
    if (editor != nullptr)
        editor->onTapAdded = onTapAdded;
}

void VortaneWidget::setOnTapRemoved (std::function<void()> callback)
{
    onTapRemoved = std::move (callback);
    if (editor != nullptr)
        editor->onTapRemoved = onTapRemoved;
}

void VortaneWidget::setOnDataChanged (std::function<void()> callback)
{
    onDataChanged = std::move (callback);
    if (editor != nullptr)
        editor->onDataChanged = onDataChanged;
}

void VortaneWidget::setOnVoiceRequest (std::function<void (uint32_t)> callback)
{
    onVoiceRequest = std::move (callback);
    if (editor != nullptr)
        editor->onVoiceRequest = onVoiceRequest;
}

juce::String VortaneWidget::getInteractionModeName() const
{
    // An empty string means there is no editor.
    return editor != nullptr ? editor->getInteractionModeName() : juce::String();
}

bool VortaneWidget::isAnimating() const
{
    return editor != nullptr && editor->isAnimating();
}

bool VortaneWidget::isGridEnabled() const
{
    return editor != nullptr && editor->isGridEnabled();
}

bool VortaneWidget::isGridVisible() const
{
    return editor != nullptr && editor->isGridVisible();
}

void registerVortaneWidgetTypes()
{
    // makeNode writes this same name as the node's template.
    WidgetFactory::registerType ("vortane_widget", widgetCreatorFor<VortaneWidget>());
}
