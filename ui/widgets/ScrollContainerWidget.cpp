/*
 * Builds child widgets from a node and lays them out in a row or a column inside a juce::Viewport.
 * The constructor settles the direction and the bar policy, puts the content host into the
 * viewport and then builds the children from the "default" component list. Layout happens in
 * resized(), which sizes the children, then the host, and last moves the children to running
 * offsets. The host displays the children while the widget's vector owns them, so the destructor
 * has to take things apart in a set order.
 */
#include "ui/widgets/ScrollContainerWidget.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/WidgetIds.h"
#include "ui/widgets/ShapeKeyReaders.h"
#include "ui/widgets/WidgetFactory.h"

namespace
{
using shapekeys::plainNumber;
} // namespace

ScrollContainerWidget::ScrollContainerWidget (const juce::var& nodeToUse, PropertyResolver& resolver,
                                              const TemplateRegistry& templatesToUse, const WidgetCreationContext& context)
    : Widget (nodeToUse, resolver, templatesToUse, true, context),
      templates (&templatesToUse),
      node (nodeToUse),
      contentHost (std::make_unique<ContentHost>())
{
    auto* object = node.getDynamicObject();
    if (object != nullptr && object->hasProperty ("scroll_direction"))
    {
        // Words other than "horizontal" and "both", a misspelt one included, give vertical
        // scrolling.
        const auto word = readBindablePropertyOr (resolver, node, "scroll_direction", "vertical");
        scrollDirection = word == "horizontal" ? horizontalScroll : (word == "both" ? bothWays : verticalScroll);
    }
    if (object != nullptr && object->hasProperty ("scrollbar_visible"))
    {
        const auto word = readBindablePropertyOr (resolver, node, "scrollbar_visible", "auto");
        scrollbarVisibility = word == "always" ? alwaysBars : (word == "never" ? neverBars : automaticBars);
    }

    const auto verticalAxis = scrollDirection == verticalScroll || scrollDirection == bothWays;
    const auto horizontalAxis = scrollDirection == horizontalScroll || scrollDirection == bothWays;
    const auto shown = scrollbarVisibility != neverBars;
    const auto always = scrollbarVisibility == alwaysBars;
    viewport.setScrollBarsShown (shown && verticalAxis, shown && horizontalAxis, always && verticalAxis,
                                 always && horizontalAxis);

    // False keeps ownership with contentHost, so the viewport never deletes the host itself.
    viewport.setViewedComponent (contentHost.get(), false);
    addAndMakeVisible (viewport);

    // The host must exist by now, as buildChildren() adds to it. The call is virtual, but inside a
    // constructor it runs this class's version, not an override in a subclass.
    if (object != nullptr)
        if (auto* components = object->getProperty ("components").getDynamicObject())
            if (components->hasProperty ("default"))
                buildChildren (components->getProperty ("default"));

    applyLayoutConstraints (node);

    // The container itself takes no clicks while its child components still do. With debug
    // outlines on, the component's click setting is left as it was.
    if (! getDebugSettings().showContainerOutlines)
        setInterceptsMouseClicks (false, true);
}

// Works from the inside out: each child leaves the host as it is destroyed, the viewport drops the
// host, and only then is the host freed. Member order alone would free the host while the viewport
// still showed it.
ScrollContainerWidget::~ScrollContainerWidget()
{
    children.clear();
    viewport.setViewedComponent (nullptr, false);
    contentHost.reset();
}

// A list that is no array adds nothing. Existing children are not cleared, so a second call
// appends to them.
void ScrollContainerWidget::buildChildren (const juce::var& list)
{
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return;

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = elements->getReference (i);
        WidgetCreationContext childContext;
        // The index is the position in the node's list, so an element that yields no widget still
        // uses up its number: if the second of three fails, the third is still passed 2.
        makeChildContext (*this, childContext, makeQualifiedWidgetId (getQualifiedId(), element, i));
        if (auto child = WidgetFactory::create (element, getResolver(), *templates, childContext))
        {
            // Must come before the move, which leaves child null.
            contentHost->addAndMakeVisible (*child);
            children.push_back (std::move (child));
        }
    }
}

// Both keys are needed; with one alone the result is empty, as with neither. Fractions are cut
// off, so 120.7 gives 120.
juce::Rectangle<int> ScrollContainerWidget::getPreferredSize()
{
    auto* object = node.getDynamicObject();
    if (object != nullptr && object->hasProperty ("prf_width") && object->hasProperty ("prf_height"))
        return { 0, 0, (int) plainNumber (object->getProperty ("prf_width")),
                 (int) plainNumber (object->getProperty ("prf_height")) };
    return {};
}

void ScrollContainerWidget::refresh()
{
    for (auto& child : children)
        child->refresh();
    viewport.repaint();
    repaint();
}

// For vertical scrolling in a 300 x 200 view, children preferring heights of 150 and 120 become
// 300 wide, the host becomes 300 x 270 and the tops land at 0 and 150.
void ScrollContainerWidget::resized()
{
    viewport.setBounds (getLocalBounds());
    const auto viewWidth = viewport.getWidth(), viewHeight = viewport.getHeight();

    int contentWidth = 0, contentHeight = 0;
    for (auto& child : children)
    {
        const auto preferred = child->getPreferredSize();
        if (scrollDirection == verticalScroll)
        {
            // A preferred height below 1 counts as not given, and the child keeps its present
            // height instead of collapsing.
            child->setSize (viewWidth, preferred.getHeight() >= 1 ? preferred.getHeight() : child->getHeight());
            contentWidth = std::max (contentWidth, child->getWidth());
            contentHeight += child->getHeight();
        }
        else if (scrollDirection == horizontalScroll)
        {
            child->setSize (preferred.getWidth() >= 1 ? preferred.getWidth() : child->getWidth(), viewHeight);
            contentWidth += child->getWidth();
            contentHeight = std::max (contentHeight, child->getHeight());
        }
        else
        {
            // Here the preferred size is used only if both sides are positive; otherwise the child
            // keeps its whole size.
            if (preferred.getWidth() > 0 && preferred.getHeight() > 0)
                child->setSize (preferred.getWidth(), preferred.getHeight());
            contentWidth += child->getWidth();
            contentHeight += child->getHeight();
        }
    }

    // Never smaller than the view: 80 pixels of content in a 200 pixel high view still give a host
    // 200 high.
    contentHost->setSize (std::max (contentWidth, viewWidth), std::max (contentHeight, viewHeight));

    int offset = 0;
    for (auto& child : children)
    {
        // Only horizontal scrolling makes a row; bothWays stacks a column at the left edge, as
        // vertical does.
        if (scrollDirection == horizontalScroll)
        {
            child->setTopLeftPosition (offset, 0);
            offset += child->getWidth();
        }
        else
        {
            child->setTopLeftPosition (0, offset);
            offset += child->getHeight();
        }
    }
}
