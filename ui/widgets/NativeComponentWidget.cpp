/*
 * Hosts a component made by a registered creator and keeps it the size of the widget. Creators
 * must be registered before the widget is built, because the constructor looks the name up once.
 * The hosted component's natural size feeds both measuring and resizing, where a mismatch asks the
 * parent to lay out again. A listener on the component turns mouse enter and exit into showing and
 * hiding the hover text.
 */
#include "ui/widgets/NativeComponentWidget.h"

#include "common/Log.h"

namespace Brisolde
{
NativeComponentCreatorMap& NativeComponentWidget::creators()
{
    // Built on first use, so registering works even from another file's static initialiser.
    static NativeComponentCreatorMap processWide;
    return processWide;
}

void NativeComponentWidget::registerCreator (const juce::String& name, NativeComponentCreator creator,
                                             NativeComponentCreatorMap* map)
{
    (map != nullptr ? *map : creators()).registerCreator (name, std::move (creator));
}

void NativeComponentWidget::clearCreators (NativeComponentCreatorMap* map) { (map != nullptr ? *map : creators()).clear(); }

const NativeComponentCreator* NativeComponentWidget::findCreator (const juce::String& name,
                                                                  const WidgetCreationContext& context)
{
    // An entry in the context's map wins even if its function is empty, in which case nothing is
    // created and the process-wide creator is not tried.
    if (context.nativeCreators != nullptr)
        if (const auto* own = context.nativeCreators->find (name))
            return own;
    return creators().find (name);
}

NativeComponentWidget::NativeComponentWidget (const juce::var& node, PropertyResolver& resolver,
                                              const TemplateRegistry& templates, const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    auto* object = node.getDynamicObject();
    if (object == nullptr)
        return;

    const auto name = object->getProperty ("component_name").toString();
    if (name.isEmpty())
        return;

    // The second test is for an empty std::function, which would throw when called.
    if (const auto* creator = findCreator (name, context); creator != nullptr && *creator)
        component = (*creator)();

    if (component != nullptr)
    {
        // Done before the component becomes a child, so it has its theme values by the time it is
        // made visible.
        if (auto* aware = dynamic_cast<PropertyResolverAware*> (component.get()))
            aware->setPropertyResolver (resolver);
        addAndMakeVisible (*component);
    }
    else
    {
        logError ("Failed to create component: " + name, "NativeComponentWidget");
    }

    const auto label = object->getProperty ("hover_label").toString();
    if (label.isNotEmpty())
    {
        hoverLabel = resolver.resolve (label);
        if (component != nullptr)
        {
            hoverListener = std::make_unique<HoverListener> (*this);
            // Passing true also delivers events from nested children. The component does not own
            // the listener.
            component->addMouseListener (hoverListener.get(), true);
        }
    }
}

NativeComponentWidget::~NativeComponentWidget()
{
    // The component holds a plain pointer to the listener, so it is removed before either is
    // destroyed.
    if (hoverListener != nullptr && component != nullptr)
        component->removeMouseListener (hoverListener.get());
    hoverListener.reset();
    component.reset();
}

juce::Rectangle<int> NativeComponentWidget::getIntrinsicSize()
{
    // The cast also gives null when there is no component, which falls back to the widget's own
    // size.
    if (auto* provider = dynamic_cast<IntrinsicSizeProvider*> (component.get()))
        return provider->getIntrinsicSize();
    return Widget::getIntrinsicSize();
}

void NativeComponentWidget::resized()
{
    Widget::resized();
    if (inResized || component == nullptr)
        return;
    // The parent's layout may resize this widget and re-enter here. The guard stops that inner
    // call after the base class part, so the parent is asked at most once per outer call, even if
    // the sizes still differ.
    const juce::ScopedValueSetter<bool> guard (inResized, true);

    component->setBounds (getLocalBounds());
    if (auto* provider = dynamic_cast<IntrinsicSizeProvider*> (component.get()))
    {
        const auto natural = provider->getIntrinsicSize();
        if (getWidth() != natural.getWidth() || getHeight() != natural.getHeight())
            if (auto* parent = getParentComponent())
            {
                parent->resized();
                // The parent's layout resized this widget while the guard was up.
                component->setBounds (getLocalBounds());
            }
    }
}

void NativeComponentWidget::HoverListener::mouseEnter (const juce::MouseEvent&)
{
    // Entering a nested child arrives here too, and hoverShown keeps the text from being shown
    // again.
    if (widget.hoverLabel.isEmpty() || widget.hoverShown)
        return;
    widget.hoverShown = true;
    widget.showValueDisplay (widget.hoverLabel, { 0, 30 });
}

void NativeComponentWidget::HoverListener::mouseExit (const juce::MouseEvent& e)
{
    if (widget.hoverLabel.isEmpty() || ! widget.hoverShown)
        return;
    // Moving onto a child of the hosted component leaves the child's parent but not the widget.
    if (widget.getLocalBounds().contains (e.getEventRelativeTo (&widget).getPosition()))
        return;
    widget.hoverShown = false;
    widget.hideValueDisplay();
}
} // namespace Brisolde
