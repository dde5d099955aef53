/*
 * Builds a grid of child widgets from a node and lets GridLayout place them. The constructor reads
 * spacing, columns and padding, creates the children, then derives the widget's own minimum and
 * maximum from theirs. After that, resized lays the children out, while the size queries use a
 * memo that holds until invalidateLayout drops it. The children are owned here; the layout holds
 * plain pointers to them in the same order.
 */
#include "ui/widgets/GridLayoutWidget.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/WidgetIds.h"
#include "ui/widgets/ShapeKeyReaders.h"
#include "ui/widgets/WidgetFactory.h"

namespace
{
using shapekeys::plainNumber;
} // namespace

GridLayoutWidget::GridLayoutWidget (const juce::var& nodeToUse, PropertyResolver& resolver,
                                    const TemplateRegistry& templatesToUse, const WidgetCreationContext& context)
    : Widget (nodeToUse, resolver, templatesToUse, true, context), templates (&templatesToUse), node (nodeToUse)
{
    layout.columnSpacing = readBindablePropertyOr (resolver, node, "column_spacing", "0").getFloatValue();
    layout.rowSpacing = readBindablePropertyOr (resolver, node, "row_spacing", "0").getFloatValue();
    const auto columns = readBindableProperty (resolver, node, "columns");
    // No "columns" key gives 2 columns, a bound one starts with 1, and anything else is resolved
    // as an integer. The next line raises zero or negative results to 1, which the divisions by
    // the column count rely on.
    layout.columns = columns.value.isVoid() ? 2 : (columns.isBound() ? 1 : resolver.resolveInt (columns.value.toString()));
    layout.columns = std::max (1, layout.columns);
    layout.padding = parsePadding (node, resolver);

    auto* object = node.getDynamicObject();
    if (object != nullptr)
        if (auto* components = object->getProperty ("components").getDynamicObject())
            if (const auto* list = components->getProperty ("default").getArray())
                for (int i = 0; i < list->size(); ++i)
                {
                    const auto& element = list->getReference (i);
                    WidgetCreationContext childContext;
                    // The id is built from the list index i, so an element that yields no widget
                    // still uses up its number.
                    makeChildContext (*this, childContext, makeQualifiedWidgetId (getQualifiedId(), element, i));
                    auto child = WidgetFactory::create (element, resolver, *templates, childContext);
                    if (child == nullptr)
                        continue;
                    addAndMakeVisible (*child);
                    // The pointer must be taken before the move below empties child.
                    layout.items.push_back (child.get());
                    children.push_back (std::move (child));
                }

    // Must run before the constraints are edited below, since the derived minimums are merged with
    // those already set.
    applyLayoutConstraints (node);

    auto& c = editConstraints();
    if (! children.empty())
    {
        const auto C = layout.columns;
        const auto n = (int) children.size();
        const auto R = (n + C - 1) / C;
        const auto padW = juce::roundToInt (layout.padding.left + layout.padding.right);
        const auto padH = juce::roundToInt (layout.padding.top + layout.padding.bottom);

        int w = 0, h = 0, maxW = 0, maxH = 0;
        // A maximum is derived only when every child has one; a single unlimited child leaves that
        // direction unlimited.
        bool allMaxW = true, allMaxH = true;
        for (auto& child : children)
        {
            const auto& k = child->getConstraints();
            w = std::max (w, k.minWidth.value_or (0));
            h = std::max (h, k.minHeight.value_or (0));
            allMaxW = allMaxW && k.maxWidth.has_value();
            allMaxH = allMaxH && k.maxHeight.has_value();
            maxW = std::max (maxW, k.maxWidth.value_or (0));
            maxH = std::max (maxH, k.maxHeight.value_or (0));
        }

        // All columns are counted as wide as the largest child minimum. With 2 columns, a minimum
        // of 40, spacing 4 and 10 of padding in total, this is 2 * 40 + 4 + 10 = 94.
        minimumWidth = C * w + (C - 1) * (int) layout.columnSpacing + padW;
        minimumHeight = R * h + (R - 1) * (int) layout.rowSpacing + padH;
        minimumValid = true;
        if (minimumWidth > 0)
            c.minWidth = std::max (c.minWidth.value_or (0), minimumWidth);
        if (minimumHeight > 0)
            c.minHeight = std::max (c.minHeight.value_or (0), minimumHeight);

        if (allMaxW)
            maximumWidth = C * maxW + (C - 1) * (int) layout.columnSpacing + padW;
        if (allMaxH)
            maximumHeight = R * maxH + (R - 1) * (int) layout.rowSpacing + padH;
        maximumValid = true;
    }

    // A maximum given in the node is left alone. Otherwise the derived one replaces it, raised to
    // the minimum where needed so that the two cannot contradict each other; without a derived one
    // the limit is removed.
    const auto gives = [object] (const char* key) { return object != nullptr && object->hasProperty (key); };
    if (! gives ("max_width"))
        c.maxWidth = maximumWidth ? std::optional<int> (std::max (*maximumWidth, c.minWidth.value_or (0))) : std::nullopt;
    if (! gives ("max_height"))
        c.maxHeight = maximumHeight ? std::optional<int> (std::max (*maximumHeight, c.minHeight.value_or (0))) : std::nullopt;
}

GridLayoutWidget::~GridLayoutWidget()
{
    // The layout's plain pointers go before the widgets they point to are destroyed.
    layout.items.clear();
    children.clear();
}

juce::Rectangle<int> GridLayoutWidget::getIntrinsicSize()
{
    // A call that comes back in while the size is being worked out gets an empty rectangle instead
    // of recursing.
    if (inIntrinsicSize)
        return {};
    if (intrinsicValid && intrinsicSize)
        return *intrinsicSize;

    const juce::ScopedValueSetter<bool> guard (inIntrinsicSize, true);
    const auto content = layout.measure();
    // measure leaves the padding out, so it is added here.
    intrinsicSize = juce::Rectangle<int> (0, 0, content.getWidth() + juce::roundToInt (layout.padding.left + layout.padding.right),
                                          content.getHeight() + juce::roundToInt (layout.padding.top + layout.padding.bottom));
    intrinsicValid = true;
    return *intrinsicSize;
}

juce::Rectangle<int> GridLayoutWidget::getPreferredSize()
{
    if (inPreferredSize)
        return {};
    const juce::ScopedValueSetter<bool> guard (inPreferredSize, true);
    auto* object = node.getDynamicObject();
    // Both keys are needed; with only one of them the intrinsic size is used for width and height
    // alike.
    if (object != nullptr && object->hasProperty ("prf_width") && object->hasProperty ("prf_height"))
        return { 0, 0, (int) plainNumber (object->getProperty ("prf_width")),
                 (int) plainNumber (object->getProperty ("prf_height")) };
    return getIntrinsicSize();
}

void GridLayoutWidget::invalidateLayout()
{
    // The memo is dropped before the parents are told, so a parent that asks for the size during
    // the request gets a new measurement.
    intrinsicValid = false;
    intrinsicSize.reset();
    minimumValid = maximumValid = false;
    // Walks up through the enclosing widgets and hands over to the next box or grid.
    requestParentLayout();
}

// Passes the full local bounds because performLayout takes the padding off itself.
void GridLayoutWidget::resized() { layout.performLayout (getLocalBounds()); }
