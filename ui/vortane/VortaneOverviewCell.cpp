/*
 * Assembles one unit's summary from node trees built at run time and keeps its rows in step with
 * the unit's taps. buildContent creates the caption and the tap list through the widget factory
 * and then finds the rows by name in the cell's wire registry; the row pointers own nothing and
 * live only as long as the tap list. refreshTapList settles the text and visibility of the rows,
 * and only then can layoutTapSlots stack the visible ones. resized places the thumbnail, caption
 * and panel and ends in the same stacking.
 */
#include "ui/vortane/VortaneOverviewCell.h"

#include "persistence/VortaneData.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/WidgetCreationContext.h"
#include "ui/widgets/WidgetFactory.h"

#include <algorithm>

namespace
{
// The returned var holds the new object by reference count, so nothing has to delete it, and
// copies of the node share the one object.
juce::var makeCellNode (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        object->setProperty (key, value);
    return juce::var (object);
}

// An empty answer and the key handed back unchanged both count as not found, so a raw
// "$locales..." key is not shown to the user.
juce::String localisedOr (PropertyResolver& resolver, const juce::String& key, const juce::String& fallback)
{
    const auto text = resolver.resolve (key);
    return text.isEmpty() || text == key ? fallback : text;
}
} // namespace

VortaneTabComponent::VortaneOverviewCell::VortaneOverviewCell (VortaneWidget& t, VortaneData* u, int i,
                                                               std::shared_ptr<ResourceManager> r)
    : thumbnail (t), unit (u), resources (std::move (r)), index (i)
{
    buildContent();
}

VortaneTabComponent::VortaneOverviewCell::~VortaneOverviewCell()
{
    // resources is declared after the widgets, so the default member order would release it first.
    // Resetting here lets the widgets go while the cell still holds its share.
    modList.reset();
    labelBox.reset();
}

// Null for a number outside the array and also for a slot the template did not provide, so callers
// have to test the result either way.
Widget* VortaneTabComponent::VortaneOverviewCell::getTapSlot (int slot) const noexcept
{
    return slot >= 0 && slot < (int) tapSlots.size() ? tapSlots[(size_t) slot] : nullptr;
}

Widget* VortaneTabComponent::VortaneOverviewCell::getModListPanel() const
{
    return findWired<BoxLayoutWidget> (&wireRegistry, "ov_cell_mod_list_panel");
}

// Dereferences the resources, resolver and templates without a test; buildContent has checked all
// three before it calls this. The caller owns the result.
std::unique_ptr<Widget> VortaneTabComponent::VortaneOverviewCell::createChildWidget (const juce::var& node,
                                                                                     const juce::String& path)
{
    WidgetCreationContext context;
    context.ownId = path;
    context.wireRegistry = &wireRegistry;
    context.tint = tintState;

    auto widget = WidgetFactory::create (node, *resources->getPropertyResolver(), *resources->getTemplateRegistry(),
                                         context);
    if (widget != nullptr)
    {
        // Clicks go through to the cell, whose double-click opens the unit.
        widget->setInterceptsMouseClicks (false, false);
        // The component tree keeps only a plain pointer. When the owner resets the widget, its
        // destructor takes it out of the cell again.
        addAndMakeVisible (*widget);
    }
    return widget;
}

void VortaneTabComponent::VortaneOverviewCell::buildContent()
{
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    auto* templates = resources != nullptr ? resources->getTemplateRegistry() : nullptr;
    if (resolver == nullptr || templates == nullptr)
        return;

    const auto caption = makeCellNode ({ { "id", "mod_label" },
                                         { "template", "text" },
                                         { "text", "Mod " + juce::String (index + 1) },
                                         { "color", "$semantics.text.primary" },
                                         { "font_size", 12 },
                                         { "justification", "centred" },
                                         { "h_growth", "always" },
                                         { "v_growth", "always" } });

    auto* children = new juce::DynamicObject();
    children->setProperty ("default", juce::Array<juce::var> { caption });

    const auto captionBox = makeCellNode ({ { "id", "mod_label_box" },
                                            { "template", "box" },
                                            { "direction", "vertical" },
                                            { "h_growth", "always" },
                                            { "v_growth", "never" },
                                            { "prf_height", 18 },
                                            { "components", juce::var (children) } });

    const auto tapList = makeCellNode ({ { "id", "mod_list" },
                                         { "template", "vortane_overview_mod_list" },
                                         { "h_growth", "always" },
                                         { "v_growth", "always" },
                                         { "prf_width", 1 } });

    const auto path = "vortane_overview_column_interior_" + juce::String (index);
    labelBox = createChildWidget (captionBox, path + ".mod_label_box");
    modList = createChildWidget (tapList, path + ".mod_list");

    // In front of the others; a thumbnail takes no clicks.
    thumbnail.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (thumbnail);

    // Possible only after createChildWidget has made the tap list, because the names are looked up
    // in the registry handed to the factory. Names count from 0. One that is not found leaves
    // null, which the refresh and the layout skip.
    for (size_t i = 0; i < tapSlots.size(); ++i)
        tapSlots[i] = wireRegistry.find ("ov_cell_slot_" + juce::String ((int) i));
    noTapsRow = wireRegistry.find ("ov_cell_no_taps");

    if (noTapsRow != nullptr)
        noTapsRow->setText (localisedOr (*resolver, "$locales.vortane.no_modulation_taps", "No modulation taps..."));

    // Visibility first, then geometry: the stacking in resized gives height only to rows that are
    // visible. The explicit call is needed because building new widgets does not change the cell's
    // own size.
    refreshTapList();
    resized();
}

void VortaneTabComponent::VortaneOverviewCell::rebuildContent()
{
    // The rows belong to modList, so the pointers to them are cleared before it is destroyed.
    // Should buildContent return early, they stay null and the other methods pass over them.
    tapSlots.fill (nullptr);
    noTapsRow = nullptr;
    modList.reset();
    labelBox.reset();
    buildContent();
    resized();
}

void VortaneTabComponent::VortaneOverviewCell::refreshTapList()
{
    // A cell without a unit counts as having no taps and shows the "no taps" row.
    const auto numTaps = unit != nullptr ? std::min (unit->getNumTaps(), VortaneData::maxTaps) : 0;

    if (noTapsRow != nullptr)
    {
        noTapsRow->setVisible (numTaps == 0);
        if (numTaps > 0)
            noTapsRow->setSize (0, 0);
    }

    for (int i = 0; i < (int) tapSlots.size(); ++i)
    {
        auto* slot = tapSlots[(size_t) i];
        if (slot == nullptr)
            continue;

        slot->setVisible (i < numTaps);
        if (i >= numTaps)
        {
            slot->setSize (0, 0);
            continue;
        }

        const auto& tap = unit->getTaps()[(size_t) i];
        // Without a name function, or when it knows no name, the row still appears: the third tap
        // then reads "3: Unassigned Tap".
        const auto name = destinationNameFunction ? destinationNameFunction (tap.destinationHandle, tap.mode)
                                                  : juce::String();
        const auto number = juce::String (i + 1);
        slot->setText (name.isEmpty() ? number + ": Unassigned Tap" : number + ": " + name);
    }

    if (auto* panel = getModListPanel())
        layoutTapSlots (*panel);
}

// Stacks the visible rows without gaps: three taps sit at y 0, 19 and 38. The "no taps" row is
// visible only when no tap row is, so y is still 0 when it is placed.
void VortaneTabComponent::VortaneOverviewCell::layoutTapSlots (Widget& panel)
{
    const auto w = panel.getWidth();
    int y = 0;

    for (auto* slot : tapSlots)
    {
        if (slot == nullptr)
            continue;

        if (slot->isVisible())
        {
            slot->setBounds (0, y, w, rowHeight);
            y += rowHeight;
        }
        else
        {
            slot->setBounds (0, 0, 0, 0);
        }
    }

    if (noTapsRow != nullptr)
        noTapsRow->setBounds (noTapsRow->isVisible() ? juce::Rectangle<int> (0, y, w, rowHeight)
                                                     : juce::Rectangle<int>());
}

void VortaneTabComponent::VortaneOverviewCell::setColourScheme (const VortaneColourScheme& scheme)
{
    colourScheme = scheme;
    thumbnail.setColourScheme (scheme);
    refreshTapList();
    repaint();
}

void VortaneTabComponent::VortaneOverviewCell::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void VortaneTabComponent::VortaneOverviewCell::resized()
{
    auto* panel = getModListPanel();
    if (panel == nullptr)
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    // The thumbnail is a square of the smaller of a and b, centred in a band c high that starts at
    // y 19. At 200 x 300, a is 248 and b is 186, so side and c are 186: thumbnail at (7, 19),
    // caption at 211, list at 238 with 62 left. In a cell 50 wide the square shrinks to 36 but the
    // band stays 65, so the caption does not move up with it.
    const auto a = std::max (h - 52, 0);
    const auto b = std::max (w - 14, 0);
    const auto side = std::min (a, b);
    const auto c = std::min (a, std::max (b, 65));

    thumbnail.setBounds ((w - side) / 2, (c - side) / 2 + 19, side, side);
    if (labelBox != nullptr)
        labelBox->setBounds (0, c + 25, w, 18);

    panel->setBounds (0, c + 52, w, std::max (h - c - 52, 0));
    layoutTapSlots (*panel);
}
