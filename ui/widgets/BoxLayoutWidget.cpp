/*
 * Builds a container widget from a node, keeps its size limits in step with its children and
 * paints its background. The constructor reads style, spacing and padding, creates the children
 * and then derives minimum and maximum from them. A change marks the cached minimum stale and
 * passes the request upward; the next resize recomputes it, enlarges the box if it is too small
 * and lets the layout place the children. The child list owns the widgets, while the layout holds
 * plain pointers to the same objects in the same order.
 */
#include "ui/widgets/BoxLayoutWidget.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/WidgetIds.h"
#include "ui/widgets/GridLayoutWidget.h"
#include "ui/widgets/ShapeKeyReaders.h"
#include "ui/widgets/SizeGroupManager.h"
#include "ui/widgets/WidgetFactory.h"

namespace
{
/** Numbers taken as they are: a reference text reads as 0. */
using shapekeys::plainNumber;

float plainNumberOr (juce::DynamicObject& object, const char* key, float fallback)
{
    // The fallback is for a missing key only; a key holding a reference text gives 0, not the
    // fallback.
    return object.hasProperty (key) ? plainNumber (object.getProperty (key)) : fallback;
}

/** The preferred size of a node that gives both "prf_width" and "prf_height". */
std::optional<juce::Rectangle<int>> givenPreferredSize (const juce::var& node)
{
    auto* object = node.getDynamicObject();
    // One key alone is not enough, and the caller then measures the content instead.
    if (object == nullptr || ! object->hasProperty ("prf_width") || ! object->hasProperty ("prf_height"))
        return std::nullopt;
    return juce::Rectangle<int> (0, 0, (int) plainNumber (object->getProperty ("prf_width")),
                                 (int) plainNumber (object->getProperty ("prf_height")));
}
} // namespace

BoxLayoutWidget::BoxLayoutWidget (const juce::var& nodeToUse, PropertyResolver& resolver,
                                  const TemplateRegistry& templatesToUse, const WidgetCreationContext& context)
    : Widget (nodeToUse, resolver, templatesToUse, true, context), templates (&templatesToUse), node (nodeToUse)
{
    layout.spacing = readBindablePropertyOr (resolver, node, "spacing", "0").getFloatValue();
    // Every direction other than "horizontal" stacks vertically.
    layout.vertical = readBindablePropertyOr (resolver, node, "direction", "vertical") != "horizontal";

    auto* object = node.getDynamicObject();
    if (object != nullptr)
    {
        strokeColour = resolver.resolveColour (object->getProperty ("stroke").toString());
        strokeWidth = readBindablePropertyOr (resolver, node, "stroke_width", "0").getFloatValue();
        fillColour = resolver.resolveColour (object->getProperty ("fill").toString());
        if (object->hasProperty ("corner_radius"))
            cornerRadius = resolver.resolveFloat (object->getProperty ("corner_radius").toString());

        const auto has = [object] (const char* key) { return object->hasProperty (key); };
        // Any one of the four keys is enough to create this shadow, with defaults for the rest. It
        // goes in ahead of the "dropshadow" entries, so it is painted beneath them.
        if (has ("shadow_offset_x") || has ("shadow_offset_y") || has ("shadow_blur") || has ("shadow_color"))
        {
            BoxShadow flat;
            flat.offsetX = plainNumberOr (*object, "shadow_offset_x", 0.0f);
            flat.offsetY = plainNumberOr (*object, "shadow_offset_y", 0.0f);
            flat.blur = plainNumberOr (*object, "shadow_blur", 1.0f);
            if (has ("shadow_color"))
                flat.colour = resolver.resolveColour (object->getProperty ("shadow_color").toString());
            shadows.push_back (flat);
        }

        if (const auto* list = object->getProperty ("dropshadow").getArray())
            for (const auto& entry : *list)
                if (auto* e = entry.getDynamicObject())
                {
                    BoxShadow shadow;
                    // Unlike the flat keys above, these numbers go through the resolver.
                    const auto number = [&] (const char* key, float fallback)
                    { return e->hasProperty (key) ? resolver.resolveFloat (e->getProperty (key).toString()) : fallback; };
                    shadow.offsetX = number ("x-offset", 0.0f);
                    shadow.offsetY = number ("y-offset", 0.0f);
                    shadow.blur = number ("blur", 1.0f);
                    if (e->hasProperty ("color"))
                        shadow.colour = resolver.resolveColour (e->getProperty ("color").toString());
                    shadows.push_back (shadow);
                }

        if (auto* r = object->getProperty ("recess").getDynamicObject())
        {
            RecessStyle style;
            style.expand = plainNumberOr (*r, "expand", 0.0f);
            style.offsetX = plainNumberOr (*r, "offset_x", 0.0f);
            style.offsetY = plainNumberOr (*r, "offset_y", 0.0f);
            const auto& radius = r->getProperty ("radius");
            if (radius.isString() && radius.toString().toLowerCase() == "auto")
                style.radiusAuto = true;
            else if (r->hasProperty ("radius"))
                style.radius = plainNumber (radius);
            // The amount is limited to 0 to 1 before it is used for the recess colour, which comes
            // from the default background and not from this box's own fill.
            style.fillDarken = juce::jlimit (0.0f, 1.0f, plainNumberOr (*r, "fill_darken", 0.15f));
            style.shadowDark = resolver.resolveColour (r->getProperty ("shadow_dark").toString());
            style.shadowLight = resolver.resolveColour (r->getProperty ("shadow_light").toString());
            style.border = resolver.resolveColour (r->getProperty ("border").toString());
            recess = style;
            recessFill = resolver.resolveColour ("$semantics.background.default").darker (style.fillDarken);
        }
    }

    // Padding must be known before the minimum and maximum are worked out below, as both include
    // it.
    layout.padding = parsePadding (node, resolver);
    layout.hAlign = parseHorizontalAlignment (node, resolver);
    layout.vAlign = parseVerticalAlignment (node, resolver);

    if (object != nullptr)
        if (auto* components = object->getProperty ("components").getDynamicObject())
            if (components->hasProperty ("default"))
                buildChildren (components->getProperty ("default"));

    // The node's own constraints go in first, since updateMinimumSize() combines the node's
    // minimum with that of the children built above.
    applyLayoutConstraints (node);
    updateMinimumSize();

    auto& c = editConstraints();
    const auto gives = [object] (const char* key) { return object != nullptr && object->hasProperty (key); };
    // A preferred size the node did not give is dropped, even if the minimum has just raised it,
    // so that an enclosing layout uses the measured size, which follows the content.
    if (! gives ("prf_width"))
        c.preferredWidth.reset();
    if (! gives ("prf_height"))
        c.preferredHeight.reset();

    // Reads the children's maximums, so it has to come after buildChildren(); the result is kept
    // from then on.
    const auto maximum = getChildMaximumSize();
    if (! gives ("max_width"))
    {
        // A box that always grows gets no derived limit. Otherwise the limit never falls below the
        // minimum: children allowing 120 in a box with a minimum of 150 give 150.
        if (c.hGrowth == GrowthPolicy::always || ! maximum.first)
            c.maxWidth.reset();
        else
            c.maxWidth = std::max (*maximum.first, c.minWidth.value_or (0));
    }
    if (! gives ("max_height"))
    {
        if (c.vGrowth == GrowthPolicy::always || ! maximum.second)
            c.maxHeight.reset();
        else
            c.maxHeight = std::max (*maximum.second, c.minHeight.value_or (0));
    }

    // The box itself lets clicks through while its children still receive them; with container
    // outlines shown it keeps taking clicks.
    if (! getDebugSettings().showContainerOutlines)
        setInterceptsMouseClicks (false, true);
}

BoxLayoutWidget::~BoxLayoutWidget()
{
    // The layout's plain pointers go first, so they never point at destroyed widgets.
    layout.items.clear();
    children.clear();
}

void BoxLayoutWidget::buildChildren (const juce::var& list)
{
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return;

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = elements->getReference (i);
        WidgetCreationContext childContext;
        // The index counts every element of the list, including those that yield no widget.
        makeChildContext (*this, childContext, makeQualifiedWidgetId (getQualifiedId(), element, i));
        auto child = WidgetFactory::create (element, getResolver(), *templates, childContext);
        if (child == nullptr)
            continue;

        addAndMakeVisible (*child);
        // A hidden child is still added to both lists, so it can be shown later; at 0 x 0 it gets
        // its preferred size in the first resize after that.
        if (auto* e = element.getDynamicObject(); e != nullptr && e->hasProperty ("visible") && ! (bool) e->getProperty ("visible"))
        {
            child->setVisible (false);
            child->setSize (0, 0);
            invalidateLayout();
        }
        // The pointer has to be taken before the move below, which leaves child empty.
        layout.items.push_back (child.get());
        children.push_back (std::move (child));
    }
}

//==============================================================================
juce::Rectangle<int> BoxLayoutWidget::getIntrinsicSize()
{
    // A call that comes back here while measuring gets an empty size instead of recursing without
    // end. The guard resets the flag on every way out.
    if (inIntrinsicSize)
        return {};
    const juce::ScopedValueSetter<bool> guard (inIntrinsicSize, true);
    const auto content = layout.measure();
    return { 0, 0, content.getWidth() + paddingWidth(), content.getHeight() + paddingHeight() };
}

juce::Rectangle<int> BoxLayoutWidget::getPreferredSize()
{
    if (inPreferredSize)
        return {};
    const juce::ScopedValueSetter<bool> guard (inPreferredSize, true);
    // The given size is used as it stands, with no padding added and no measuring.
    if (const auto given = givenPreferredSize (node))
        return *given;
    return getIntrinsicSize();
}

juce::String BoxLayoutWidget::getDebugDescription() const
{
    return "h/v align: " + horizontalAlignmentName (layout.hAlign) + ", " + verticalAlignmentName (layout.vAlign);
}

juce::Rectangle<int> BoxLayoutWidget::getContentMinimumSize()
{
    // The cached value holds until invalidateLayout() or updateMinimumSize() clears the flag.
    if (contentMinimumValid)
        return contentMinimum;

    juce::Rectangle<int> result;
    // A box without children has a minimum of 0 x 0, without padding; one whose children are all
    // hidden still asks for its padding.
    if (! children.empty())
    {
        int along = 0, across = 0, visible = 0;
        for (auto& child : children)
        {
            if (! child->isVisible())
                continue;
            // A nested box brings its own minimum up to date first, so one pass is enough.
            if (auto* box = dynamic_cast<BoxLayoutWidget*> (child.get()))
                box->updateMinimumSize();
            const auto& c = child->getConstraints();
            const auto intrinsic = child->getCachedIntrinsicSize();
            // An explicit minimum wins, then the derived one, then the intrinsic size. A size
            // group can then only raise the result.
            auto w = c.explicitMinWidth ? *c.explicitMinWidth : c.minWidth.value_or (intrinsic.getWidth());
            auto h = c.explicitMinHeight ? *c.explicitMinHeight : c.minHeight.value_or (intrinsic.getHeight());
            if (auto* groups = getSizeGroups())
            {
                if (c.widthGroup)
                    w = std::max (w, groups->getGroupWidth (*c.widthGroup));
                if (c.heightGroup)
                    h = std::max (h, groups->getGroupHeight (*c.heightGroup));
            }
            along += layout.vertical ? h : w;
            across = std::max (across, layout.vertical ? w : h);
            ++visible;
        }
        // In a column, children of 40 x 20 and 60 x 30 with a spacing of 8 give 60 x 58; padding
        // of 5 on each side makes it 70 x 68.
        if (visible >= 2)
            along += (visible - 1) * (int) layout.spacing;
        result = layout.vertical ? juce::Rectangle<int> (0, 0, across, along) : juce::Rectangle<int> (0, 0, along, across);
        result.setSize (result.getWidth() + paddingWidth(), result.getHeight() + paddingHeight());
    }

    contentMinimum = result;
    contentMinimumValid = true;
    return result;
}

std::pair<std::optional<int>, std::optional<int>> BoxLayoutWidget::getChildMaximumSize()
{
    if (childMaximumValid)
        return childMaximum;
    // The flag is set before the early return too, so an empty box also keeps its answer: no
    // maximum on either axis.
    childMaximumValid = true;
    childMaximum = {};
    if (children.empty())
        return childMaximum;

    // Hidden children count here, in the gaps as in the sums, unlike in the minimum.
    const auto gaps = ((int) children.size() - 1) * (int) layout.spacing;
    int sum = 0, largest = 0;
    bool allAlong = true, allAcross = true;
    for (auto& child : children)
    {
        const auto& c = child->getConstraints();
        const auto along = layout.vertical ? c.maxHeight : c.maxWidth;
        const auto across = layout.vertical ? c.maxWidth : c.maxHeight;
        allAlong = allAlong && along.has_value();
        allAcross = allAcross && across.has_value();
        sum += along.value_or (0);
        largest = std::max (largest, across.value_or (0));
    }

    // In a column, maximum heights of 50 and 70 with a spacing of 10 and padding of 5 above and
    // below give 120 + 10 + 10 = 140. If one child has no maximum height, the column has none
    // either.
    std::optional<int> alongMax, acrossMax;
    if (allAlong)
        alongMax = sum + gaps + (layout.vertical ? paddingHeight() : paddingWidth());
    if (allAcross)
        acrossMax = largest + (layout.vertical ? paddingWidth() : paddingHeight());
    // The pair is always width first, then height, whichever way the box stacks.
    childMaximum = layout.vertical ? std::make_pair (acrossMax, alongMax) : std::make_pair (alongMax, acrossMax);
    return childMaximum;
}

void BoxLayoutWidget::updateMinimumSize()
{
    if (! minimumDirty)
        return;
    // The cached content size has to be dropped first, or getContentMinimumSize() would return the
    // old one.
    contentMinimumValid = false;
    minimumDirty = false;

    const auto content = getContentMinimumSize();
    auto& c = editConstraints();
    // Starts from the node's own minimum and not from the last result, so the minimum can shrink
    // again when the children do. A node minimum of 100 with content of 140 gives 140, and later
    // content of 80 gives 100.
    const auto a = std::max (c.nodeMinWidth.value_or (0), content.getWidth());
    const auto b = std::max (c.nodeMinHeight.value_or (0), content.getHeight());
    // A minimum of 0 is stored as unset, so readers have to supply their own fallback.
    c.minWidth = a > 0 ? std::optional<int> (a) : std::nullopt;
    c.minHeight = b > 0 ? std::optional<int> (b) : std::nullopt;
    // Keeps the preferred size from falling below the new minimum.
    if (c.preferredWidth && *c.preferredWidth < a)
        c.preferredWidth = a;
    if (c.preferredHeight && *c.preferredHeight < b)
        c.preferredHeight = b;
}

void BoxLayoutWidget::invalidateLayout()
{
    // Only marks things stale; nothing is measured here. Without the dirty flag,
    // updateMinimumSize() would return at once and keep the old limits.
    contentMinimumValid = false;
    minimumDirty = true;
    // Walks up through the enclosing widgets and hands over to the next box or grid, which
    // goes on from there.
    requestParentLayout();
}

//==============================================================================
void BoxLayoutWidget::resized()
{
    // The setSize() below calls resized() again before it returns. That inner call stops here, and
    // the outer one goes on to lay out at the final size.
    if (inResized)
        return;

    // Hidden children stay at 0 x 0.
    for (auto& child : children)
        if (child->isVisible() && (child->getWidth() == 0 || child->getHeight() == 0))
            if (const auto preferred = child->getPreferredSize(); preferred.getWidth() > 0 && preferred.getHeight() > 0)
                child->setSize (preferred.getWidth(), preferred.getHeight());

    // Has to run before the comparison below, which would otherwise use stale limits.
    updateMinimumSize();

    const auto& c = getConstraints();
    if (getWidth() < c.minWidth.value_or (0) || getHeight() < c.minHeight.value_or (0))
    {
        const juce::ScopedValueSetter<bool> guard (inResized, true);
        // The box may thus end up larger than the size its parent gave it.
        setSize (std::max (getWidth(), c.minWidth.value_or (0)), std::max (getHeight(), c.minHeight.value_or (0)));
    }

    // The bounds are read after the possible enlargement, so the children are placed in the new
    // size.
    layout.performLayout (getLocalBounds());
}

void BoxLayoutWidget::setWidgetEnabled (bool enabled)
{
    Widget::setWidgetEnabled (enabled);
    for (auto& child : children)
        child->setWidgetEnabled (enabled);
}

void BoxLayoutWidget::childEnabledChanged (Widget&, bool)
{
    // Works out the state afresh from all children and ignores both arguments. The parent is told
    // only when the result changes, so a message climbs no further than the first box it leaves
    // unchanged.
    auto* parent = dynamic_cast<Widget*> (getParentComponent());
    if (children.empty())
    {
        if (allChildrenDisabled)
        {
            allChildrenDisabled = false;
            if (parent != nullptr)
                parent->childEnabledChanged (*this, true);
        }
        return;
    }

    bool all = true;
    for (auto& child : children)
    {
        auto* box = dynamic_cast<BoxLayoutWidget*> (child.get());
        // A nested box counts as disabled when all its own children are, even if the box itself is
        // enabled. With two children, disabling the first changes nothing; disabling the second
        // sets the flag and reports false to the parent.
        all = all && (! child->isWidgetEnabled() || (box != nullptr && box->allChildrenDisabled));
    }
    if (all == allChildrenDisabled)
        return;
    allChildrenDisabled = all;
    repaint();
    if (parent != nullptr)
        parent->childEnabledChanged (*this, ! all);
}

//==============================================================================
juce::Colour BoxLayoutWidget::tinted (juce::Colour colour) const
{
    // Without a tint in the context the colour is returned unchanged.
    const auto* tint = getContext().tint;
    return tint != nullptr ? tintColour (colour, juce::Colour (tint->colour), tint->amount) : colour;
}

void BoxLayoutWidget::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // Stays empty for square corners, so each use below has a rectangle call as its other branch.
    juce::Path outline;
    if (cornerRadius > 0.0f)
        outline.addRoundedRectangle (b, cornerRadius);

    for (const auto& shadow : shadows)
    {
        // Blur and offsets lose their fractions here: a blur of 2.9 is drawn as 2.
        const juce::DropShadow drop (tinted (shadow.colour), (int) shadow.blur, { (int) shadow.offsetX, (int) shadow.offsetY });
        if (cornerRadius > 0.0f)
            drop.drawForPath (g, outline);
        else
            drop.drawForRectangle (g, getLocalBounds());
    }

    if (! fillColour.isTransparent())
    {
        g.setColour (tinted (fillColour));
        if (cornerRadius > 0.0f)
            g.fillPath (outline);
        else if (recess && (recess->radius > 0.0f || recess->radiusAuto))
            g.fillRoundedRectangle (b, recess->radiusAuto ? std::min (b.getWidth(), b.getHeight()) / 2.0f : recess->radius);
        else
            g.fillRect (b);
    }

    if (recess)
    {
        const auto& r = *recess;
        const auto e = r.expand;
        // A negative expand insets the recess: -4 on a 100 x 40 box gives 92 x 32 at (4, 4), and
        // an automatic radius of 16. The limit at 0 covers an inset larger than the box.
        const auto W = std::max (0.0f, b.getWidth() + 2.0f * e), H = std::max (0.0f, b.getHeight() + 2.0f * e);
        const auto X = b.getX() - e + r.offsetX, Y = b.getY() - e + r.offsetY;
        const auto R = r.radiusAuto ? std::min (W, H) / 2.0f : r.radius;
        // The light copy sits one pixel down and right, the dark one a pixel up and left. The
        // recess fill must come last of the three: it covers both but for thin rims, which give
        // the sunken look.
        if (! r.shadowLight.isTransparent())
        {
            g.setColour (tinted (r.shadowLight));
            g.fillRoundedRectangle (X + 1.0f, Y + 1.0f, W, H, R);
        }
        if (! r.shadowDark.isTransparent())
        {
            g.setColour (tinted (r.shadowDark));
            g.fillRoundedRectangle (X - 1.0f, Y - 1.0f, W, H, R);
        }
        g.setColour (tinted (recessFill));
        g.fillRoundedRectangle (X, Y, W, H, R);
        if (! r.border.isTransparent())
        {
            g.setColour (tinted (r.border));
            g.drawRoundedRectangle (X, Y, W, H, R, 1.0f);
        }
    }

    const auto s = strokeWidth;
    if (s > 0.0f && ! strokeColour.isTransparent())
    {
        // A stroked path spreads half its width to each side, so the rounded outline is inset by
        // that half: a stroke of 4 on a width of 100 follows a path 96 wide, starting at 2. A
        // stroke wider than the box gives a size of 0, not a negative one.
        const juce::Rectangle<float> inside (b.getX() + s / 2.0f, b.getY() + s / 2.0f, std::max (0.0f, b.getWidth() - s),
                                             std::max (0.0f, b.getHeight() - s));
        g.setColour (tinted (strokeColour));
        if (cornerRadius > 0.0f)
        {
            juce::Path stroke;
            stroke.addRoundedRectangle (inside, cornerRadius);
            g.strokePath (stroke, juce::PathStrokeType (s));
        }
        else
        {
            g.drawRect (inside, s);
        }
    }
}
