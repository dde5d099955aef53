#pragma once

#include "ui/resources/PaddingReader.h"
#include "ui/widgets/Widget.h"

#include <map>

/** "container": skin shapes plus free-standing child widgets, each placed inside the padding
    by its own growth policies and parent alignments. Message thread only. */
class ContainerWidget : public Widget
{
public:
    ContainerWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                     const WidgetCreationContext& context);

    void resized() override;
    juce::Rectangle<int> getIntrinsicSize() override;
    juce::Rectangle<int> getLayoutBounds() const override;
    void buildChildren (const juce::var& list) override;

    /** The widest and tallest child at its minimum (else cached intrinsic) size, plus padding. */
    juce::Rectangle<int> getContentSize();

    const Padding& getPadding() const noexcept { return padding; }

private:
    Padding padding;
    /** Where each child sits on the axis it does not grow along, fixed by its first layout so
        that later layouts never move it. */
    std::map<const Widget*, int> heldX, heldY;

    JUCE_DECLARE_NON_COPYABLE (ContainerWidget)
};
