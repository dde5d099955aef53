// Widget members that parameter-bound widgets use.
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/Widget.h"

void Widget::setParameterBinding (IParameterSource* source)
{
    // The source is not owned, and the weak token does not keep it alive. Both are replaced in the
    // same call so that they describe the same source.
    parameterSource = source;
    lifetimeToken = source != nullptr ? source->getLifetimeToken() : std::weak_ptr<int>();
}

void Widget::applyLabelKey (const juce::String& key)
{
    if (key.isEmpty())
        return;

    const auto text = resolver->resolve (key);
    if (auto* own = dynamic_cast<TextShape*> (findShape ("label")))
    {
        setTextShapeText (*own, text);
        return;
    }

    auto* parent = dynamic_cast<Widget*> (getParentComponent());
    if (parent == nullptr)
        return;
    auto* sibling = findWidgetByQualifiedId (parent, parent->getQualifiedId() + ".label");
    if (sibling == nullptr)
        return;

    // The sibling's first shape is used whatever its name, provided it is a text shape; with an
    // image first, the shape named "label" is tried instead.
    auto* target = sibling->shapes.empty() ? nullptr : dynamic_cast<TextShape*> (sibling->shapes.front().second.get());
    if (target == nullptr)
        target = dynamic_cast<TextShape*> (sibling->findShape ("label"));
    if (target != nullptr)
        sibling->setTextShapeText (*target, text);
}
