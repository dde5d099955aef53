#pragma once

#include "ui/resources/WidgetWireRegistry.h"
#include "ui/vortane/VortaneColourScheme.h"
#include "ui/vortane/VortaneTabComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

class ResourceManager;
class VortaneData;
class Widget;

/** The Dashboard's summary of one Vortane unit: a caption "Mod N", the unit's live thumbnail
    and one row per modulation tap naming its destination (or one row saying there are none).
    Its widgets are built by the toolkit from nodes assembled here and from the
    "vortane_overview_mod_list" template, so the theme sets their look; they let clicks through,
    so a double-click anywhere reaches the cell. Message thread only. */
class VortaneTabComponent::VortaneOverviewCell : public juce::Component
{
public:
    static constexpr int rowHeight = 19;

    /** The thumbnail and the unit are the Dashboard's and outlive the cell. */
    VortaneOverviewCell (VortaneWidget& thumbnail, VortaneData* unit, int index,
                         std::shared_ptr<ResourceManager> resources);
    ~VortaneOverviewCell() override;

    /** Builds the caption box and the tap list; nothing without a resolver and templates. */
    void buildContent();
    /** After a reload of the UI resources: the widgets built again and laid out. */
    void rebuildContent();
    /** Rewrites the rows from the unit's taps. */
    void refreshTapList();
    /** Also hands the scheme to the thumbnail; the rows are rewritten. */
    void setColourScheme (const VortaneColourScheme& scheme);

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;

    const TintSettings* tintState = nullptr;
    std::function<void()> onDoubleClick;
    /** The short name of a tap's destination key in its mode; empty: unknown. */
    std::function<juce::String (const std::string& destinationKey, int mode)> destinationNameFunction;

    int getIndex() const noexcept { return index; }
    Widget* getLabelBox() const noexcept { return labelBox.get(); }
    Widget* getModList() const noexcept { return modList.get(); }
    Widget* getTapSlot (int slot) const noexcept;
    Widget* getNoTapsRow() const noexcept { return noTapsRow; }
    /** The panel that stacks the rows, or null when the template has none. */
    Widget* getModListPanel() const;
    const VortaneColourScheme& getColourScheme() const noexcept { return colourScheme; }

private:
    std::unique_ptr<Widget> createChildWidget (const juce::var& node, const juce::String& path);
    void layoutTapSlots (Widget& panel);

    VortaneWidget& thumbnail;
    VortaneData* unit = nullptr;
    VortaneColourScheme colourScheme = makeDefaultVortaneColourScheme();
    // Before the widgets that join it, so that it outlives them.
    WidgetWireRegistry wireRegistry;
    std::unique_ptr<Widget> labelBox, modList;
    std::array<Widget*, 8> tapSlots {};
    Widget* noTapsRow = nullptr;
    std::shared_ptr<ResourceManager> resources;
    int index = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneOverviewCell)
};
