#pragma once

#include "ui/widgets/NativeComponentCreatorMap.h"
#include "ui/widgets/Widget.h"

namespace Brisolde
{
/** Implemented by a hosted component that knows its natural size. */
class IntrinsicSizeProvider
{
public:
    virtual ~IntrinsicSizeProvider() = default;
    /** At (0, 0). */
    virtual juce::Rectangle<int> getIntrinsicSize() = 0;
};

/** Implemented by a hosted component that reads theme values; called once, right after creation. */
class PropertyResolverAware
{
public:
    virtual ~PropertyResolverAware() = default;
    virtual void setPropertyResolver (PropertyResolver& resolver) = 0;
};

/** "native_component": hosts a framework component made by the creator registered under the
    node's "component_name", fills itself with it, and can show a hover text in the value
    read-out. The creators of the building context's own map win over the process-wide ones.
    Message thread only. */
class NativeComponentWidget : public Widget
{
public:
    NativeComponentWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                           const WidgetCreationContext& context);
    ~NativeComponentWidget() override;

    void resized() override;
    juce::Rectangle<int> getIntrinsicSize() override;

    /** Into the given map, or the process-wide one without; replaces a creator of that name. */
    static void registerCreator (const juce::String& name, NativeComponentCreator creator,
                                 NativeComponentCreatorMap* map = nullptr);

    /** Empties the given map, or the process-wide one without. */
    static void clearCreators (NativeComponentCreatorMap* map = nullptr);

    /** The context's creator of that name, else the process-wide one; null for none. */
    static const NativeComponentCreator* findCreator (const juce::String& name, const WidgetCreationContext& context);

    /** Null when nothing could be made. */
    juce::Component* getHostedComponent() const noexcept { return component.get(); }
    const juce::String& getHoverLabel() const noexcept { return hoverLabel; }
    bool isHoverShown() const noexcept { return hoverShown; }
    /** The listener on the hosted component and its children; null without hover text or component. */
    juce::MouseListener* getHoverListener() const noexcept { return hoverListener.get(); }

private:
    class HoverListener : public juce::MouseListener
    {
    public:
        explicit HoverListener (NativeComponentWidget& w) : widget (w) {}
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

    private:
        NativeComponentWidget& widget;
    };

    static NativeComponentCreatorMap& creators();

    std::unique_ptr<juce::Component> component;
    juce::String hoverLabel;
    bool hoverShown = false;
    std::unique_ptr<HoverListener> hoverListener;
    bool inResized = false;

    JUCE_DECLARE_NON_COPYABLE (NativeComponentWidget)
};
} // namespace Brisolde
