/*
 * Builds a widget from a resource node as a list of named shapes plus child widgets, with four
 * state blocks whose entries override shape properties. Mouse, selection and enablement changes
 * set dirty flags; applyVisualState then resets the shapes, lays the matching blocks over them and
 * lets updateShapesFromState finish, and paint draws the result. In the other direction, shape
 * bounds give an intrinsic size that is merged with the node's own limits, and a text change
 * derives those limits again and invalidates ancestors up to the nearest layout widget. Read-outs
 * go through a shared registry under a key made from the widget's address.
 */
#include "ui/widgets/Widget.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/VarTrees.h"
#include "ui/resources/WidgetIds.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/IconShape.h"
#include "ui/widgets/ShapeFactory.h"
#include "ui/widgets/SizeGroupManager.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ValueDisplayRegistry.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetFactory.h"

namespace
{
const char* const stateNames[] = { "hover", "active", "disabled", "selected" };

// An empty path gives an empty File rather than the working directory itself; an absolute path is
// taken as it stands.
juce::File folderOf (const juce::String& path)
{
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool isColourKey (const juce::Identifier& name) { return name == juce::Identifier ("fill") || name == juce::Identifier ("stroke") || name == juce::Identifier ("color"); }

/** "$" references and "#" literals become the resolved colour's ARGB text, so a "#RRGGBB"
    stays opaque as in base nodes. */
void resolveEntryColours (juce::DynamicObject& entry, PropertyResolver& resolver)
{
    // Setting a name that already exists replaces its value in place, so the index loop stays
    // valid while it writes.
    auto& properties = entry.getProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        const auto name = properties.getName (i);
        const auto value = properties.getValueAt (i);
        if (! isColourKey (name) || ! value.isString())
            continue;
        const auto text = value.toString();
        if (text.startsWithChar ('$') || text.startsWithChar ('#'))
            properties.set (name, resolver.resolveColour (text).toString());
    }
}

// A string counts when it has at least one digit and nothing but number characters: "12.5" passes,
// "50%" and "auto" do not.
bool isNumericValue (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return true;
    const auto text = value.toString().trim();
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
}

// Drops the fraction towards zero: 10.9 becomes 10 and -1.5 becomes -1.
int truncated (float v) { return (int) v; }
} // namespace

Widget::Widget (const juce::var& node, PropertyResolver& resolverToUse, const TemplateRegistry& templatesToUse,
                bool isContainer, const WidgetCreationContext& contextToUse)
    : resourcesInUse (resolverToUse.shareOwner()), resolver (&resolverToUse), templates (&templatesToUse),
      context (contextToUse)
{
    qualifiedId = context.ownId;
    depth = context.depth;
    parameterSource = context.parameterSource;
    lifetimeToken = context.lifetimeToken;
    sizeGroups = context.sizeGroups;
    wireRegistry = context.wireRegistry;

    // A context may come with a source but no live token. Without one isParameterBound would stay
    // false, so a new token is taken from the source.
    if (parameterSource != nullptr && lifetimeToken.expired())
        lifetimeToken = parameterSource->getLifetimeToken();

    auto* object = node.getDynamicObject();
    if (object != nullptr && object->hasProperty ("wire"))
    {
        wireName = object->getProperty ("wire").toString();
        // The registry gets this widget's plain pointer, so the destructor must remove it under
        // the same name.
        if (wireName.isNotEmpty() && wireRegistry != nullptr)
            wireRegistry->add (wireName, this);
    }

    if (const auto* debug = resolver->getDebugOutlineSettings())
        debugSettings = *debug;
    else
        debugSettings = { false, false, 0xff00c0ff, 0xffff8000 };

    // A deep copy, because copies of a var share the same object and later edits to the node would
    // show up here.
    if (isContainer)
        containerNode = deepCopyVar (node);

    setInterceptsMouseClicks (true, true);
    // Shapes may now draw beyond the component's bounds, which is why paint tests each shape's
    // reach and text changes repaint more than the widget's own area.
    setPaintingIsUnclipped (true);

    if (object == nullptr)
        return;

    readSizeGroups (node);

    // A node comes in two forms. With "components", the list under "default" gives the shapes and
    // the state blocks sit beside it; with only "template", the node itself is the single shape
    // and carries its own state blocks. A container does not build the default list here.
    if (object->hasProperty ("components"))
    {
        const auto& components = object->getProperty ("components");
        if (! components.isObject())
            return;
        if (! isContainer && components.getDynamicObject()->hasProperty ("default"))
            buildChildren (components["default"]);
        readStateBlocks (components);
    }
    else if (object->hasProperty ("template"))
    {
        if (auto shape = createShape (node, *resolver, context.tint, folderOf (context.iconFolder), templates))
        {
            // State blocks find the shape by this name, so it must not be empty: the id comes
            // first, then the template text, then "shape".
            auto name = shape->id;
            if (name.isEmpty())
                name = object->getProperty ("template").toString();
            if (name.isEmpty())
                name = "shape";
            addShape (name, std::move (shape));
        }
        readStateBlocks (node);
    }

    // Returns at once if readStateBlocks has already applied the state and cleared the flags; it
    // matters for nodes that have neither form.
    applyVisualState();
}

// The registries and size groups know this widget by pointer or by key, so it leaves them before
// its children and shapes are destroyed. The wire registry therefore has to outlive the widget.
Widget::~Widget()
{
    if (wireName.isNotEmpty() && wireRegistry != nullptr)
    {
        jassert (wireRegistry->isValid());
        wireRegistry->remove (wireName, this);
    }
    if (sizeGroups != nullptr)
        sizeGroups->removeWidget (this);
    ValueDisplayRegistry::instance().remove (getValueDisplayKey());
    children.clear();
    shapes.clear();
}

//==============================================================================
void Widget::addShape (const juce::String& name, std::unique_ptr<Shape> shape)
{
    shapes.emplace_back (name, std::move (shape));
}

// The children list owns the widget; the component tree only refers to it. addChildComponent
// leaves visibility alone, so it is set explicitly.
void Widget::addChildWidget (std::unique_ptr<Widget> child)
{
    child->setVisible (true);
    addChildComponent (*child);
    child->setAlwaysOnTop (true);
    children.push_back (std::move (child));
}

// With duplicate names the first shape added wins.
Shape* Widget::findShape (const juce::String& name) const
{
    for (const auto& named : shapes)
        if (named.first == name)
            return named.second.get();
    return nullptr;
}

// An unknown state gives a shared void value, so the returned reference is valid for any name.
const juce::var& Widget::getStateBlock (const juce::String& state) const
{
    static const juce::var none;
    if (state == "hover")
        return hoverBlock;
    if (state == "active")
        return activeBlock;
    if (state == "disabled")
        return disabledBlock;
    if (state == "selected")
        return selectedBlock;
    return none;
}

// A missing property and one that resolves to empty text both give nullopt, so an empty name never
// creates a group.
std::optional<juce::String> Widget::readGroupName (const juce::var& node, const char* key)
{
    const auto property = readBindableProperty (*resolver, node, key);
    if (property.value.isVoid())
        return std::nullopt;
    const auto name = property.asResolvedText();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// This is where the widget joins its groups. applyLayoutConstraints reads the names again later
// but only stores them.
void Widget::readSizeGroups (const juce::var& node)
{
    if (const auto name = readGroupName (node, "width_group"))
    {
        constraints.widthGroup = *name;
        if (sizeGroups != nullptr)
            sizeGroups->addToWidthGroup (*name, this);
    }
    if (const auto name = readGroupName (node, "height_group"))
    {
        constraints.heightGroup = *name;
        if (sizeGroups != nullptr)
            sizeGroups->addToHeightGroup (*name, this);
    }
}

void Widget::buildChildren (const juce::var& list)
{
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return;

    // An element based on value_display becomes a child widget, which the read-out methods look up
    // later. Other elements become shapes, and those without an id are dropped because nothing
    // could refer to them by name.
    for (const auto& element : *elements)
    {
        if (element.isObject() && element.getDynamicObject()->hasProperty ("template")
            && resolveTemplateBaseType (element, *templates) == "value_display")
        {
            WidgetCreationContext childContext;
            makeChildContext (*this, childContext, makeQualifiedWidgetId (qualifiedId, element, -1));
            if (auto child = WidgetFactory::create (element, *resolver, *templates, childContext))
                addChildWidget (std::move (child));
            continue;
        }

        auto shape = createShape (element, *resolver, context.tint, folderOf (context.iconFolder), templates);
        if (shape != nullptr && shape->id.isNotEmpty())
        {
            const auto name = shape->id;
            addShape (name, std::move (shape));
        }
    }
}

// The order matters: shapes that exist only in a state are created first, then the blocks are
// stored, then icons are loaded, since loading looks up both the shapes and the stored blocks.
void Widget::readStateBlocks (const juce::var& block)
{
    juce::StringArray known;
    for (const auto& named : shapes)
        known.add (named.first);

    // known grows as shapes are added, so a shape described in several states is created once,
    // from the first of these states that has it with a template.
    for (const char* state : { "disabled", "hover", "active", "selected" })
        if (block.getDynamicObject()->hasProperty (state))
            addStateOnlyShapes (block[state], known);

    // Must stay in the same order as stateNames, since both are read with one index.
    juce::var* fields[] = { &hoverBlock, &activeBlock, &disabledBlock, &selectedBlock };
    for (int i = 0; i < 4; ++i)
        if (block.getDynamicObject()->hasProperty (stateNames[i]))
            *fields[i] = prepareStateBlock (block[stateNames[i]]);

    if (context.iconFolder.isNotEmpty())
        loadStateIcons();

    // Makes sure the applyVisualState call below does its work even when no state change is
    // pending.
    valueDirty = true;
    requestParentLayout();
    applyVisualState();
}

// An entry with its own "template" and a name no shape has yet describes a shape that appears only
// in that state, such as a glow on hover. Entries without a template merely override an existing
// shape and are skipped here.
void Widget::addStateOnlyShapes (const juce::var& block, juce::StringArray& known)
{
    auto* object = block.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& entry : object->getProperties())
    {
        const auto name = entry.name.toString();
        auto* value = entry.value.getDynamicObject();
        if (known.contains (name) || value == nullptr || ! value->hasProperty ("template"))
            continue;

        // The colours and the id are written into a copy so that the shared node stays as it was
        // loaded.
        auto copy = deepCopyVar (entry.value);
        resolveEntryColours (*copy.getDynamicObject(), *resolver);
        copy.getDynamicObject()->setProperty ("id", name);

        if (auto shape = createShape (copy, *resolver, context.tint, folderOf (context.iconFolder), templates))
        {
            // Hidden by default also keeps the shape out of getIntrinsicSize; applyBlock shows it
            // when a block names it.
            shape->visible = shape->visibleByDefault = false;
            addShape (name, std::move (shape));
            known.add (name);
        }
    }
}

// Works on a copy for the same reason as addStateOnlyShapes. Colours are resolved in the direct
// shape entries only, not in objects nested deeper. A value that is not an object is passed
// through, and applyBlock ignores it.
juce::var Widget::prepareStateBlock (const juce::var& block)
{
    if (! block.isObject())
        return block;

    auto copy = deepCopyVar (block);
    for (const auto& entry : copy.getDynamicObject()->getProperties())
        if (auto* shapeEntry = entry.value.getDynamicObject())
            resolveEntryColours (*shapeEntry, *resolver);
    return copy;
}

// Gives each shape its state icons up front, so they are cached before a state first needs them.
// Entries are skipped when they name no existing shape, have no icon_file, or belong to a shape
// that takes no state icons.
void Widget::loadStateIcons()
{
    const auto folder = folderOf (context.iconFolder);
    for (const auto* block : { &hoverBlock, &activeBlock, &disabledBlock, &selectedBlock })
    {
        auto* object = block->getDynamicObject();
        if (object == nullptr)
            continue;

        for (const auto& entry : object->getProperties())
        {
            auto* shape = findShape (entry.name.toString());
            const auto fileName = entry.value.getProperty ("icon_file", {}).toString();
            if (shape == nullptr || ! shape->takesStateIcons() || fileName.isEmpty())
                continue;

            shape->cacheStateIcon (fileName, loadIconDrawable (fileName, folder));
        }
    }
}

//==============================================================================
void Widget::applyBlock (const juce::var& block)
{
    auto* object = block.getDynamicObject();
    if (object == nullptr)
        return;

    // Walks the shapes rather than the block, so entries that match no shape have no effect.
    for (auto& named : shapes)
    {
        const auto id = propertyIdentifier (named.first);
        if (! id.isValid() || ! object->hasProperty (id))
            continue;
        named.second->applyState (object->getProperty (id));
        // Comes after applyState, so being named in the block is enough to show a shape that is
        // hidden by default.
        if (! named.second->visibleByDefault)
            named.second->visible = true;
    }
}

// Does nothing unless a flag is set, and a call made while another is running returns at once.
// With only valueDirty set, the state overlays stay as they are and just updateShapesFromState
// runs.
void Widget::applyVisualState()
{
    if (applying || ! (stateDirty || valueDirty))
        return;
    applying = true;

    if (stateDirty)
    {
        // Every shape goes back to its base look first, so nothing from the previous state is left
        // behind.
        for (auto& named : shapes)
        {
            named.second->resetState();
            named.second->visible = named.second->visibleByDefault;
        }

        // Disabled excludes all other looks. Otherwise blocks are stacked and the later one wins:
        // a selected widget being pressed (interaction 2) gets selected, hover and then active, so
        // a fill given in all three ends up as the active one. Hovering alone is interaction 1,
        // rest is 0.
        if (isDisabled())
        {
            applyBlock (disabledBlock);
        }
        else
        {
            if (selected)
                applyBlock (selectedBlock);
            if (interaction == 1 || interaction == 2)
                applyBlock (hoverBlock);
            if (interaction == 2)
                applyBlock (activeBlock);
        }
    }

    // Runs after the overlays, so what it sets is not overwritten by a state block.
    updateShapesFromState();

    stateDirty = valueDirty = applying = false;
}

// Both flags are set because resetting the shapes also discards what updateShapesFromState had put
// into them.
void Widget::stateChanged()
{
    stateDirty = valueDirty = true;
    requestParentLayout();
    applyVisualState();
    repaint();
}

void Widget::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    stateChanged();
}

void Widget::setInteractionState (int newState)
{
    if (interaction == newState)
        return;
    interaction = newState;
    stateChanged();
}

void Widget::setWidgetEnabled (bool enabled)
{
    // The component's own flag is the one that focus, accessibility and the automation tools
    // read; the look follows it through enablementChanged.
    setEnabled (enabled);
    // The member remembers the last requested value, so the parent hears of real changes only and
    // not of repeated calls.
    if (disabled == ! enabled)
        return;
    disabled = ! enabled;
    if (auto* parent = dynamic_cast<Widget*> (getParentComponent()))
        parent->childEnabledChanged (*this, enabled);
}

void Widget::enablementChanged() { stateChanged(); }

// Only marks the value; the shapes follow at the next applyVisualState. Pass relayout when the new
// value can change the widget's size.
void Widget::markValueDirty (bool relayout)
{
    valueDirty = true;
    if (relayout)
        requestParentLayout();
}

// Like the other mouse handlers, this ignores input while disabled, so interaction keeps the value
// it had until the next event after enabling.
void Widget::mouseEnter (const juce::MouseEvent&)
{
    if (! isDisabled())
        setInteractionState (1);
}

void Widget::mouseExit (const juce::MouseEvent&)
{
    if (! isDisabled())
        setInteractionState (0);
}

void Widget::mouseDown (const juce::MouseEvent&)
{
    if (! isDisabled())
        setInteractionState (2);
}

void Widget::mouseUp (const juce::MouseEvent& e)
{
    if (isDisabled())
        return;
    // The event may have been sent to another component, so its position is converted first. A
    // release outside the widget finds no component here and gives state 0.
    const auto position = e.getEventRelativeTo (this).getPosition();
    // Over the widget itself, not over one of its children.
    setInteractionState (getComponentAt (position) == this ? 1 : 0);
}

//==============================================================================
void Widget::paint (juce::Graphics& g)
{
    const auto bounds = getLayoutBounds();
    for (auto& named : shapes)
    {
        auto& shape = *named.second;
        if (! shape.visible)
            continue;
        // Layout and growth come before the tests below, so that the paint reach is asked for once
        // the shape has its final bounds. Hidden shapes are not laid out.
        shape.applyRelativeLayout (bounds);
        shape.applyGrowth (bounds);
        if (shape.opacity <= 0.0f)
            continue;
        // The clip holds every area of the frame, here or far away (widgets paint unclipped).
        if (const auto reach = shape.getPaintReach(); reach && ! g.isVectorDevice() && ! g.clipRegionIntersects (*reach))
            continue;
        // Full opacity needs no layer, so the shape is drawn directly and may extend past the
        // widget.
        if (shape.opacity >= 1.0f)
        {
            shape.paint (g);
            continue;
        }
        // A layer is as large as the clip's box, and widgets paint unclipped: a frame that
        // repaints small areas far apart would give every translucent shape a layer spanning
        // all of them. This widget draws within its bounds, so its layers need no more.
        juce::Graphics::ScopedSaveState saved (g);
        // False means that nothing of the widget lies in the clip. The saved state puts the clip
        // back before the next shape.
        if (! g.reduceClipRegion (getLocalBounds()))
            continue;
        g.beginTransparencyLayer (shape.opacity);
        shape.paint (g);
        g.endTransparencyLayer();
    }
}

// Shapes can depend on the size, so they are updated again; the state overlays are not rebuilt for
// this.
void Widget::resized()
{
    valueDirty = true;
    applyVisualState();
}

// Goes through child widgets first and passes over other components, including anything below
// them.
void Widget::refresh()
{
    for (auto* child : getChildren())
        if (auto* widget = dynamic_cast<Widget*> (child))
            widget->refresh();
    repaint();
}

juce::StringArray Widget::getParameterIds() const
{
    const auto id = getParameterId();
    return id.isNotEmpty() ? juce::StringArray (id) : juce::StringArray();
}

//==============================================================================
juce::Rectangle<int> Widget::getIntrinsicSize()
{
    std::optional<juce::Rectangle<float>> area;
    for (const auto& named : shapes)
    {
        if (! named.second->visibleByDefault)
            continue;
        const auto b = named.second->getBounds();
        if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
            continue;
        area = area ? area->getUnion (b) : b;
    }

    if (area && area->getWidth() > 0.0f && area->getHeight() > 0.0f)
        return { 0, 0, (int) std::ceil (area->getRight()) + 1, (int) std::ceil (area->getBottom()) + 1 };
    return { 0, 0, 100, 100 };
}

// The value is kept until requestParentLayout clears it, so whatever changes shape bounds has to
// call that.
juce::Rectangle<int> Widget::getCachedIntrinsicSize()
{
    if (! intrinsicCached)
    {
        cachedIntrinsic = getIntrinsicSize();
        intrinsicCached = true;
    }
    return cachedIntrinsic;
}

// Without a label shape or text the result is 0, with no padding added; callers take 0 as "no
// label".
int Widget::measureLabelWidth() const
{
    auto* label = dynamic_cast<TextShape*> (findShape ("label"));
    if (label == nullptr || label->getText().isEmpty())
        return 0;
    return (int) TextShape::measureWidth (label->getText(), label->makeFont()) + getLabelPadding();
}

// The pointer alone does not tell whether the source still exists; the token does. Check this
// before using parameterSource.
bool Widget::isParameterBound() const { return parameterSource != nullptr && ! lifetimeToken.expired(); }

// Finds the largest value a shape's property takes in the hover, active and disabled blocks, never
// less than start: with start 2, hover 4 and active 3 it gives 4. Missing and non-numeric values
// are passed over.
float Widget::getMaxStateValue (const juce::String& shapeName, const juce::String& property, float start) const
{
    auto result = start;
    for (const auto* block : { &hoverBlock, &activeBlock, &disabledBlock })
    {
        const auto entry = block->getProperty (propertyIdentifier (shapeName), {});
        const auto value = entry.getProperty (propertyIdentifier (property), {});
        if (entry.isObject() && isNumericValue (value))
            result = std::max (result, value.isString() ? value.toString().getFloatValue() : (float) (double) value);
    }
    return result;
}

// When the node gives both sizes, getPreferredSize is not called at all. With one given, only the
// other axis comes from it.
void Widget::applyPreferredSize (const juce::var& node)
{
    auto* object = node.getDynamicObject();
    if (object != nullptr && object->hasProperty ("prf_width") && object->hasProperty ("prf_height"))
    {
        setSize (truncated (readBindableProperty (*resolver, node, "prf_width").asFloat()),
                 truncated (readBindableProperty (*resolver, node, "prf_height").asFloat()));
        return;
    }

    auto size = getPreferredSize();
    if (object != nullptr && object->hasProperty ("prf_width"))
        size.setWidth (truncated (readBindableProperty (*resolver, node, "prf_width").asFloat()));
    if (object != nullptr && object->hasProperty ("prf_height"))
        size.setHeight (truncated (readBindableProperty (*resolver, node, "prf_height").asFloat()));
    setSize (size.getWidth(), size.getHeight());
}

namespace
{
// The minimum wins over the maximum, so the maximum is raised first and the preferred size is
// clamped afterwards: minimum 50, preferred 20, maximum 30 become 50, 50, 50. Values that are not
// set stay unset.
void normaliseAxis (std::optional<int>& minimum, std::optional<int>& preferred, std::optional<int>& maximum)
{
    if (maximum && minimum && *maximum < *minimum)
        maximum = *minimum;
    if (preferred && minimum && *preferred < *minimum)
        preferred = *minimum;
    if (preferred && maximum && *preferred > *maximum)
        preferred = *maximum;
}

// An unknown word still counts as given but leaves the policy as it was.
void readGrowth (PropertyResolver& resolver, const juce::var& node, const char* key, GrowthPolicy& policy, bool& given)
{
    const auto property = readBindableProperty (resolver, node, key);
    if (property.value.isVoid())
        return;
    given = true;
    const auto word = property.asResolvedText().toLowerCase();
    if (word == "never")
        policy = GrowthPolicy::never;
    else if (word == "sometimes" || word == "conditional")
        policy = GrowthPolicy::sometimes;
    else if (word == "always")
        policy = GrowthPolicy::always;
}
} // namespace

// Takes effect once per widget; later calls return at once, and text changes go through
// deriveConstraintsAfterTextChange instead. A node that is not an object does not use up that one
// time.
void Widget::applyLayoutConstraints (const juce::var& node)
{
    auto* object = node.getDynamicObject();
    if (constraintsApplied || object == nullptr)
        return;
    constraintsApplied = true;

    const auto intrinsic = getCachedIntrinsicSize();
    const auto W = intrinsic.getWidth(), H = intrinsic.getHeight();
    const auto L = measureLabelWidth();
    const auto has = [object] (const char* key) { return object->hasProperty (key); };
    const auto number = [&] (const char* key) { return truncated (readBindableProperty (*resolver, node, key).asFloat()); };
    auto& c = constraints;

    // The label must fit, so it can raise the node's minimum: min_width 40 with a label of 55
    // gives a minimum of 55. nodeMinWidth keeps the plain 40, so a shorter text can lower the
    // minimum again.
    if (has ("min_width"))
    {
        const auto v = number ("min_width");
        c.nodeMinWidth = v;
        c.explicitMinWidth = c.minWidth = std::max (v, L);
    }
    else if (L > 0)
    {
        c.minWidth = L;
    }
    // The intrinsic width is a lower limit only when the node says nothing about width. With
    // prf_width alone, the minimum is the label's width or whatever was set before.
    if (! has ("min_width") && ! has ("prf_width"))
        c.minWidth = std::max (c.minWidth.value_or (0), W);

    if (has ("min_height"))
        c.nodeMinHeight = c.explicitMinHeight = c.minHeight = number ("min_height");
    else if (c.minHeight.value_or (0) < H)
        c.minHeight = H;

    // The Given flags record that a size came from the node, so that a text change does not
    // replace it with a measured one.
    if (has ("prf_width"))
    {
        c.preferredWidth = number ("prf_width");
        c.preferredWidthGiven = true;
    }
    else
    {
        c.preferredWidth = W;
    }
    if (has ("prf_height"))
    {
        c.preferredHeight = number ("prf_height");
        c.preferredHeightGiven = true;
    }
    else
    {
        c.preferredHeight = H;
    }

    if (has ("max_width"))
        c.maxWidth = number ("max_width");
    if (has ("max_height"))
        c.maxHeight = number ("max_height");
    if (has ("aspect_ratio"))
        c.aspectRatio = readBindableProperty (*resolver, node, "aspect_ratio").asFloat();

    readGrowth (*resolver, node, "h_growth", c.hGrowth, c.hGrowthGiven);
    readGrowth (*resolver, node, "v_growth", c.vGrowth, c.vGrowthGiven);

    if (const auto name = readGroupName (node, "width_group"))
        c.widthGroup = *name;
    if (const auto name = readGroupName (node, "height_group"))
        c.heightGroup = *name;

    // Comes last, when every source has had its say, because it settles conflicts between them.
    normaliseAxis (c.minWidth, c.preferredWidth, c.maxWidth);
    normaliseAxis (c.minHeight, c.preferredHeight, c.maxHeight);
}

//==============================================================================
void Widget::requestParentLayout()
{
    auto* widget = this;
    for (;;)
    {
        widget->intrinsicCached = false;
        if (widget->sizeGroups != nullptr)
            widget->sizeGroups->invalidateWidget (widget);

        auto* parent = dynamic_cast<Widget*> (widget->getParentComponent());
        if (parent == nullptr)
            return;
        if (parent->isLayoutWidget())
        {
            parent->invalidateLayout();
            return;
        }
        widget = parent;
    }
}

// Changes the first text shape in the order they were added and returns false when there is none.
// A text equal to the current one still returns true.
bool Widget::setText (const juce::String& text)
{
    for (auto& named : shapes)
    {
        if (auto* textShape = dynamic_cast<TextShape*> (named.second.get()))
        {
            setTextShapeText (*textShape, text);
            return true;
        }
    }
    return false;
}

bool Widget::setShapeText (const juce::String& shapeName, const juce::String& text)
{
    auto* textShape = dynamic_cast<TextShape*> (findShape (shapeName));
    if (textShape == nullptr)
        return false;
    setTextShapeText (*textShape, text);
    return true;
}

// Covers the whole widget and the shape, which may stick out of it, in the parent's coordinates.
// Empty areas are handled apart because getUnion would stretch the result to reach an empty
// rectangle's position.
juce::Rectangle<int> Widget::textRepaintArea (const TextShape& shape) const
{
    const auto widgetArea = getBounds();
    const auto shapeArea = shape.getBounds().getSmallestIntegerContainer() + getPosition();
    if (shapeArea.isEmpty())
        return widgetArea;
    if (widgetArea.isEmpty())
        return shapeArea;
    return widgetArea.getUnion (shapeArea);
}

void Widget::repaintAcrossAncestors (juce::Rectangle<int> areaInParent)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
    {
        repaint();
        return;
    }
    // A component clips a repaint to its own bounds, so text that reaches beyond the parent needs
    // each ancestor to repaint as well. Adding the component's position moves the area into the
    // coordinates of the next one up.
    for (auto* component = parent; component != nullptr; component = component->getParentComponent())
    {
        component->repaint (areaInParent);
        areaInParent += component->getPosition();
    }
}

// Repeats the parts of applyLayoutConstraints that depend on text, telling the node's values from
// measured ones by the nodeMin fields and the Given flags. Maximum sizes, growth and groups are
// left alone. The cached intrinsic size must have been cleared beforehand.
void Widget::deriveConstraintsAfterTextChange()
{
    const auto intrinsic = getCachedIntrinsicSize();
    const auto W = intrinsic.getWidth(), H = intrinsic.getHeight();
    const auto L = measureLabelWidth();
    auto& c = constraints;

    // Starts from the node's own value, not from the current minimum, so it can shrink: with 40 in
    // the node and a label going from 55 to 30, the minimum falls back to 40.
    if (c.nodeMinWidth)
    {
        c.explicitMinWidth = c.minWidth = std::max (*c.nodeMinWidth, L);
    }
    else
    {
        c.explicitMinWidth.reset();
        c.minWidth = L >= 1 ? std::optional<int> (L) : std::nullopt;
    }
    if (! c.nodeMinWidth && ! c.preferredWidthGiven)
        c.minWidth = std::max (c.minWidth.value_or (0), W);

    if (c.nodeMinHeight)
    {
        c.explicitMinHeight = c.minHeight = *c.nodeMinHeight;
    }
    else
    {
        c.explicitMinHeight.reset();
        c.minHeight = H;
    }

    if (! c.preferredWidthGiven)
        c.preferredWidth = W;
    if (! c.preferredHeightGiven)
        c.preferredHeight = H;
}

// Every text change made through setText and setShapeText passes here. Equal text returns early,
// which spares a full layout when a value is set repeatedly.
void Widget::setTextShapeText (TextShape& shape, const juce::String& text)
{
    if (shape.getText() == text)
        return;

    // Must come before the text is replaced, since the area is computed from the shape's current
    // bounds; otherwise the remains of a longer old text could stay on screen.
    repaintAcrossAncestors (textRepaintArea (shape));
    shape.replaceText (text);
    // Clears the cached intrinsic size, which the next call would otherwise read for the old text.
    requestParentLayout();
    deriveConstraintsAfterTextChange();

    // A new text width can shift sizes all the way up, so the layout is run from the outermost
    // layout widget, or from this widget when there is none above or here.
    Widget* outermostLayout = nullptr;
    for (auto* widget = this; widget != nullptr; widget = dynamic_cast<Widget*> (widget->getParentComponent()))
        if (widget->isLayoutWidget())
            outermostLayout = widget;
    (outermostLayout != nullptr ? outermostLayout : this)->resized();

    // The layout may have moved both the widget and the shape, so the area is computed again for
    // the new place.
    repaintAcrossAncestors (textRepaintArea (shape));
    shapeTextChanged();
}

//==============================================================================
void Widget::setValueDisplayFormat (const juce::String& format, const juce::String& formatter)
{
    valueDisplayFormat = format;
    valueDisplayFormatter = formatter;
}

// Unique only while the widget lives, as an address can be used again; the destructor therefore
// removes the entry under this key.
juce::String Widget::getValueDisplayKey() const { return juce::String::toHexString ((juce::pointer_sized_int) this); }

ValueDisplayWidget* Widget::findValueDisplayChild() const
{
    for (const auto& child : children)
        if (auto* display = dynamic_cast<ValueDisplayWidget*> (child.get()))
            return display;
    return nullptr;
}

// A shape named "label" is preferred, even if its text is empty; otherwise the first text shape is
// used.
juce::String Widget::textOfLabelShape() const
{
    if (auto* label = dynamic_cast<TextShape*> (findShape ("label")))
        return label->getText().trim();
    for (const auto& named : shapes)
        if (auto* text = dynamic_cast<TextShape*> (named.second.get()))
            return text->getText().trim();
    return {};
}

// A widget with a text shape of its own uses that text, even when it is empty. Only one without
// any looks beside itself: under a parent "eq.low" it takes the text of the widget "eq.low.label".
juce::String Widget::getValueLabel() const
{
    const auto hasTextShape = [] (const Widget& w)
    {
        for (const auto& named : w.shapes)
            if (dynamic_cast<TextShape*> (named.second.get()) != nullptr)
                return true;
        return false;
    };

    if (hasTextShape (*this))
        return textOfLabelShape();

    if (auto* parent = dynamic_cast<Widget*> (getParentComponent()))
        if (auto* sibling = findWidgetByQualifiedId (parent, parent->qualifiedId + ".label"))
            return sibling->textOfLabelShape();
    return {};
}

namespace
{
struct ReadOutLook
{
    juce::Colour background, text, stroke;
    float strokeWidth = 0.0f;
};

ReadOutLook defaultLook (PropertyResolver& resolver)
{
    ReadOutLook look;
    look.background = resolver.resolveColour ("$semantics.defaults.value_display.background");
    look.text = resolver.resolveColour ("$semantics.defaults.value_display.text");
    const auto stroke = resolver.resolve ("$semantics.defaults.value_display.stroke");
    // The word "transparent" is handled here instead of being passed to resolveColour.
    look.stroke = stroke == "transparent" ? juce::Colours::transparentBlack
                                          : resolver.resolveColour ("$semantics.defaults.value_display.stroke");
    look.strokeWidth = resolver.resolve ("$semantics.defaults.value_display.stroke_width").getFloatValue();
    return look;
}

ReadOutLook childLook (const ValueDisplayWidget& display)
{
    return { display.background, display.textColour, display.stroke, (float) display.strokeWidth };
}
} // namespace

// Shows ready text. The position is the widget's centre plus the offset, converted to the
// top-level component's coordinates.
void Widget::showValueDisplay (const juce::String& text, juce::Point<int> offset)
{
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return;

    const auto* display = findValueDisplayChild();
    const auto look = display != nullptr ? childLook (*display) : defaultLook (*resolver);
    const auto position = top->getLocalPoint (this, getLocalBounds().getCentre() + offset);
    ValueDisplayRegistry::instance().show (getValueDisplayKey(), text, position, look.background, look.text,
                                           look.stroke, look.strokeWidth, this);
}

// A value_display child decides the format, place and look as a whole. Without one, the default
// look is used and the strings from setValueDisplayFormat apply where they are not empty, else
// "%.2f" at 30 pixels below the centre.
void Widget::showValueDisplayValue (double value, juce::Point<int> mousePosition)
{
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return;

    juce::String format ("%.2f"), formatter;
    juce::Point<int> offset (0, 30);
    bool followMouse = false;
    ReadOutLook look;

    if (const auto* display = findValueDisplayChild())
    {
        format = display->format;
        formatter = display->formatter;
        offset = display->offset;
        followMouse = display->followMouse;
        look = childLook (*display);
    }
    else
    {
        look = defaultLook (*resolver);
        if (valueDisplayFormat.isNotEmpty())
            format = valueDisplayFormat;
        if (valueDisplayFormatter.isNotEmpty())
            formatter = valueDisplayFormatter;
    }

    const auto label = getValueLabel();
    // A format with a colon already has its label. Otherwise "Mix" and "%.1f" become "Mix: %.1f",
    // and the added colon is also where formatValue cuts the label when it writes decibels.
    if (! format.containsChar (':') && label.isNotEmpty())
        format = label.replace ("%", "%%") + ": " + format; // the label is text, not format

    const auto anchor = (followMouse ? mousePosition : getLocalBounds().getCentre()) + offset;
    ValueDisplayRegistry::instance().showValue (getValueDisplayKey(), (float) value, top->getLocalPoint (this, anchor),
                                                format, formatter, look.background, look.text, look.stroke,
                                                look.strokeWidth, this);
}

// The fade-out time comes from the value_display child if there is one, else it is 300.
void Widget::hideValueDisplay()
{
    const auto* display = findValueDisplayChild();
    ValueDisplayRegistry::instance().remove (getValueDisplayKey(), display != nullptr ? display->fadeOutMs : 300.0);
}

//==============================================================================
Widget* findWidgetByQualifiedId (Widget* root, const juce::String& id)
{
    if (root == nullptr)
        return nullptr;
    if (root->getQualifiedId() == id)
        return root;
    for (auto* child : root->getChildren())
        if (auto* widget = dynamic_cast<Widget*> (child))
            if (auto* found = findWidgetByQualifiedId (widget, id))
                return found;
    return nullptr;
}
