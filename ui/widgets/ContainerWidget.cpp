/*
 * Turns a node into named shapes and child widgets, works out how small the container may get, and
 * places the children on resize. The constructor runs in a fixed order: padding and children come
 * first because the content size needs both, then the layout constraints are applied and raised to
 * fit that content. The same content size feeds the intrinsic size. On resize, the bounds left
 * inside the padding are handed to each child according to its growth policies.
 */
#include "ui/widgets/ContainerWidget.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/WidgetIds.h"
#include "ui/widgets/ShapeFactory.h"
#include "ui/widgets/WidgetFactory.h"

namespace
{
// An empty result keeps a missing minimum distinct from a minimum of 0. Fractions are cut off, so
// 40.9 becomes 40.
std::optional<int> readMinimum (PropertyResolver& resolver, const juce::var& node, const char* key)
{
    const auto property = readBindableProperty (resolver, node, key);
    if (property.value.isVoid())
        return std::nullopt;
    return (int) property.asFloat();
}

// An unset value stays unset, so a missing preferred or maximum size does not turn into a limit
// here. With a floor of 80, 50 becomes 80 and 100 stays.
void raiseTo (std::optional<int>& value, int floor)
{
    if (value && *value < floor)
        value = floor;
}
} // namespace

ContainerWidget::ContainerWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                  const WidgetCreationContext& context)
    : Widget (node, resolver, templates, true, context)
{
    const auto minWidth = readMinimum (resolver, node, "min_width");
    const auto minHeight = readMinimum (resolver, node, "min_height");

    // The container itself lets clicks through while its children still receive them. With
    // outlines shown this call is skipped.
    if (! getDebugSettings().showContainerOutlines)
        setInterceptsMouseClicks (false, true);

    padding = parsePadding (node, resolver);

    if (auto* object = node.getDynamicObject())
        if (auto* components = object->getProperty ("components").getDynamicObject())
            if (components->hasProperty ("default"))
                buildChildren (components->getProperty ("default"));

    applyLayoutConstraints (node);

    // Assigned after applyLayoutConstraints, so the node's own minimums, even when unset, replace
    // whatever minimum that call left.
    auto& c = editConstraints();
    c.minWidth = minWidth;
    c.minHeight = minHeight;

    const auto content = getContentSize();
    if (content.getWidth() > 0)
    {
        // Keeps minimum <= preferred <= maximum from being broken by the content. With min_width
        // 50, preferred 60, maximum 70 and content 80, all three end at 80.
        c.minWidth = std::max (c.minWidth.value_or (0), content.getWidth());
        raiseTo (c.preferredWidth, *c.minWidth);
        raiseTo (c.maxWidth, *c.minWidth);
    }
    if (content.getHeight() > 0)
    {
        c.minHeight = std::max (c.minHeight.value_or (0), content.getHeight());
        raiseTo (c.preferredHeight, *c.minHeight);
        raiseTo (c.maxHeight, *c.minHeight);
    }
}

void ContainerWidget::buildChildren (const juce::var& list)
{
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return;

    const auto& context = getContext();
    const auto iconFolder = context.iconFolder.isEmpty()
                                ? juce::File()
                                : juce::File::getCurrentWorkingDirectory().getChildFile (context.iconFolder);

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = elements->getReference (i);
        // Each element is tried as a shape first. A shape without an id is dropped, since shapes
        // are stored by name, and it is not tried as a widget either.
        if (auto shape = createShape (element, getResolver(), context.tint, iconFolder, &getTemplates()))
        {
            if (shape->id.isNotEmpty())
            {
                // Copied first: the order in which arguments are evaluated is unspecified, so the
                // shape could be moved from before its id is read.
                const auto name = shape->id;
                addShape (name, std::move (shape));
            }
            continue;
        }

        auto* object = element.getDynamicObject();
        if (object == nullptr || ! object->hasProperty ("template"))
            continue;

        WidgetCreationContext childContext;
        // The index passed for the id is the position in the whole list, counting shapes and
        // skipped elements too.
        makeChildContext (*this, childContext, makeQualifiedWidgetId (getQualifiedId(), element, i));
        if (auto child = WidgetFactory::create (element, getResolver(), getTemplates(), childContext))
            addChildWidget (std::move (child));
    }
}

juce::Rectangle<int> ContainerWidget::getContentSize()
{
    int w = 0, h = 0;
    for (const auto& child : getChildWidgets())
    {
        const auto& c = child->getConstraints();
        const auto intrinsic = child->getCachedIntrinsicSize();
        // The first one set wins: explicit minimum, then minimum, then intrinsic size. An explicit
        // 30 therefore beats a minimum of 50. The children share one area, so the largest counts,
        // not the sum.
        w = std::max (w, c.explicitMinWidth ? *c.explicitMinWidth : c.minWidth.value_or (intrinsic.getWidth()));
        h = std::max (h, c.explicitMinHeight ? *c.explicitMinHeight : c.minHeight.value_or (intrinsic.getHeight()));
    }
    // The padding sums are truncated here, not rounded.
    return { 0, 0, w + (int) (padding.left + padding.right), h + (int) (padding.top + padding.bottom) };
}

juce::Rectangle<int> ContainerWidget::getIntrinsicSize()
{
    const auto base = Widget::getIntrinsicSize();
    const auto content = getContentSize();
    return { 0, 0, std::max (base.getWidth(), content.getWidth()), std::max (base.getHeight(), content.getHeight()) };
}

juce::Rectangle<int> ContainerWidget::getLayoutBounds() const
{
    // Each side is cut to the space still left, so large padding gives an empty area, not a
    // negative one: width 10 with left 8 and right 6 leaves 2, then 0. Sides are truncated one by
    // one, so 2.6 on both sides takes 4 pixels here, while getContentSize adds 5.
    auto x = 0, y = 0, w = getWidth(), h = getHeight();
    const auto left = std::min (w, (int) padding.left);
    x += left;
    w -= left;
    w -= std::min (w, (int) padding.right);
    const auto top = std::min (h, (int) padding.top);
    y += top;
    h -= top;
    h -= std::min (h, (int) padding.bottom);
    return { x, y, w, h };
}

void ContainerWidget::resized()
{
    Widget::resized();
    const auto r = getLayoutBounds();

    for (const auto& child : getChildWidgets())
    {
        const auto& c = child->getConstraints();
        const auto growsH = c.hGrowth != GrowthPolicy::never;
        const auto growsV = c.vGrowth != GrowthPolicy::never;
        auto* key = child.get();

        if (growsH && growsV)
        {
            child->setBounds (r);
        }
        else if (growsH)
        {
            // The offset is taken once, before setBounds changes the child's position. Taken on
            // each layout, the padding would add up: with an inset of 4, a child at 10 would go to
            // 14, then 18.
            if (heldY.count (key) == 0)
                heldY[key] = r.getY() + child->getY();
            child->setBounds (r.getX(), heldY[key], r.getWidth(), child->getHeight());
        }
        else if (growsV)
        {
            if (heldX.count (key) == 0)
                heldX[key] = r.getX() + child->getX();
            child->setBounds (heldX[key], r.getY(), child->getWidth(), r.getHeight());
        }
        else
        {
            // Unknown alignment names fall back to left and top. Centring halves both sizes
            // separately in whole pixels, so a child 51 wide in 100 starts at 50 - 25 = 25. A
            // child larger than the area overhangs on both sides.
            const auto size = child->getPreferredSize();
            const auto w = size.getWidth(), h = size.getHeight();
            auto x = r.getX(), y = r.getY();
            if (child->getParentHAlign() == "right")
                x = r.getX() + r.getWidth() - w;
            else if (child->getParentHAlign() == "center")
                x = r.getX() + r.getWidth() / 2 - w / 2;
            if (child->getParentVAlign() == "bottom")
                y = r.getY() + r.getHeight() - h;
            else if (child->getParentVAlign() == "center")
                y = r.getY() + r.getHeight() / 2 - h / 2;
            child->setBounds (x, y, w, h);
        }
    }
}
