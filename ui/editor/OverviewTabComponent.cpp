/*
 * Shows the Vortane units and the surround and delay panners as thumbnails on one page, whose
 * frame is built from the loaded UI resources. The tab owns the unit thumbnails and their cells
 * for its whole life, while the root widget is replaced on each rebuild; the cells are then put
 * into the new columns and the panners are wired to their controllers again. Columns and panners
 * are found by name in the shared wire registry, so both steps must follow `buildLayout()`.
 * Listeners on the processor pass on tint, reload, restore, routing and layout changes, and a
 * timer updates playback while the tab is visible.
 */
#include "ui/editor/OverviewTabComponent.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/resources/PreparedComponent.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/surround/CircularPannerWidget.h"
#include "ui/surround/SurroundUIController.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"
#include "ui/vortane/VortaneOverviewCell.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/PreparedComponentInstantiation.h"
#include "ui/widgets/WidgetCreationContext.h"
#include "processor/ModulationHub.h"
#include "processor/BlockRender.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"
#include "processor/ThemeTint.h"

#include <algorithm>

namespace
{
// Used to look up the container, as its widget id, and as the prefix of the qualified ids searched
// in `resized()`, so all three have to agree.
const juce::String overviewContainerName ("main_overview_container");
} // namespace

// Runs the step before returning when called on the message thread; from another thread it is
// posted and runs later.
void OverviewTabComponent::runOnMessageThread (std::function<void()> step)
{
    // A host may restore or rebuild the routing from a thread of its own.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        step();
        return;
    }

    juce::Component::SafePointer<OverviewTabComponent> self (this);
    juce::MessageManager::callAsync ([self, step = std::move (step)]
    {
        // The steps capture a plain `this`, so a step whose tab was deleted while the message
        // waited has to be dropped.
        if (self != nullptr)
            step();
    });
}

juce::String OverviewTabComponent::columnNameForUnit (int unit)
{
    // The fifth unit's cell goes to column 8; the shipped layout stands that column fifth.
    static constexpr int columns[numUnits] = { 0, 1, 2, 3, 8, 4, 5, 6, 7 };
    // Unit 3 gives `ov_col_3`, unit 4 gives `ov_col_8` and unit 5 gives `ov_col_4`. A unit out of
    // range gives an empty name.
    return unit >= 0 && unit < numUnits ? "ov_col_" + juce::String (columns[unit]) : juce::String();
}

//==============================================================================
OverviewTabComponent::OverviewTabComponent (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
    : processor (p), wireRegistry (wires)
{
    // Made before the resource check, so the controller exists even when the tab has nothing to
    // draw.
    layerController = std::make_unique<SurroundUIController> (&wireRegistry,
                                                              SurroundUIController::makeSurroundTabControllerConfig());
    layerController->setEnginePanner (processor.getSurroundScene().getPanner());
    layerController->setEngineScene (&processor.getSurroundScene().getScene());
    layerController->attachParameters (&processor.getParameters());
    processor.getEditorSide().getDisplayConsumerRegistry().addSurroundController (layerController.get());

    const auto resources = processor.getEditorSide().getResourceManager();
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    auto* templates = resources != nullptr ? resources->getTemplateRegistry() : nullptr;

    // The tab then has no thumbnails, cells, layout or listeners. The null tests in the other
    // methods and the id tests in the destructor allow for that state.
    if (resolver == nullptr || templates == nullptr)
        return;

    auto& units = processor.getModulationHub().getVortaneDefinitions();
    for (int n = 0; n < numUnits; ++n)
    {
        WidgetCreationContext context;
        context.ownId = "overview.vortane_" + juce::String (n + 1);
        context.tint = &processor.getEditorSide().getTintState();
        vortaneThumbnails[(size_t) n] = VortaneWidget::create (&units[n], true, *resolver, *templates, context);
    }

    juce::Component::SafePointer<OverviewTabComponent> self (this);
    for (int i = 0; i < numUnits; ++i)
    {
        // The cell takes a reference to its thumbnail, so all thumbnails are made in the loop
        // before, and the destructor lets go of the cells first.
        auto cell = std::make_unique<VortaneTabComponent::VortaneOverviewCell> (*vortaneThumbnails[(size_t) i],
                                                                                &units[i], i, resources);
        cell->tintState = &processor.getEditorSide().getTintState();
        cell->destinationNameFunction = [] (const std::string& key, int mode)
        { return getModulationDestinationDisplayName (key, mode); };
        // The callback is looked up at the click, so the owner may set it after the tab is built.
        cell->onDoubleClick = [self, i]
        {
            if (self != nullptr && self->onVortaneDoubleClicked)
                self->onVortaneDoubleClicked (i);
        };
        overviewCells[(size_t) i] = std::move (cell);
    }

    // The cells must exist by now, as the layout puts them into its columns; the colours follow
    // once there are cells and thumbnails to receive them.
    buildLayout();
    applyColours();

    tintListenerId = processor.addTintListener ([this] { applyTint(); });
    uiReloadListenerId = processor.addUiReloadListener ([this] { onUiReload(); });
    // Restore and routing changes go through `runOnMessageThread()` because their handlers touch
    // components.
    stateRestoredListenerId = processor.addStateRestoredListener ([this]
    { runOnMessageThread ([this] { onStateRestored(); }); });
    routingListenerId = processor.addRoutingChangedListener ([this]
    { runOnMessageThread ([this] { refreshTapLists(); }); });
    channelLayoutListenerId = processor.addChannelLayoutListener ([this] (const sablor::ChannelLayoutInfo& layout)
    {
        // A tab made before the first preparation meets the engine's panner with the first layout.
        layerController->setEnginePanner (processor.getSurroundScene().getPanner());
        layerController->setChannelLayout (layout);
    });

    // Gives the controller the present layout at once instead of leaving it without one until the
    // listener is called.
    layerController->setChannelLayout (processor.getOutputBusLayout().getCurrentLayout());
}

OverviewTabComponent::~OverviewTabComponent()
{
    // Timer and listeners go first, since their callbacks reach the widgets and the controller
    // released below.
    stopTimer();

    if (channelLayoutListenerId != 0)
        processor.removeChannelLayoutListener (channelLayoutListenerId);
    if (uiReloadListenerId != 0)
        processor.removeUiReloadListener (uiReloadListenerId);
    if (tintListenerId != 0)
        processor.removeTintListener (tintListenerId);
    // For this listener zero counts as a valid id and a negative value means none, unlike the
    // other four.
    if (stateRestoredListenerId >= 0)
        processor.removeStateRestoredListener (stateRestoredListenerId);
    if (routingListenerId != 0)
        processor.removeRoutingChangedListener (routingListenerId);

    // The registry was given a plain pointer, so it has to forget the controller before that is
    // destroyed.
    processor.getEditorSide().getDisplayConsumerRegistry().removeSurroundController (layerController.get());

    // The listeners watch columns inside the root widget.
    fillListeners.clear();
    // The panners inside the root widget were given the controller's address, so they go before
    // it. The cells are only child components of the columns: they are detached here and deleted
    // below.
    rootWidget.reset();
    layerController.reset();

    for (auto& cell : overviewCells)
        cell.reset();
    for (auto& thumbnail : vortaneThumbnails)
        thumbnail.reset();
}

// Null for a unit out of range and for a tab built without resources.
VortaneWidget* OverviewTabComponent::getThumbnail (int unit) const noexcept
{
    return unit >= 0 && unit < numUnits ? vortaneThumbnails[(size_t) unit].get() : nullptr;
}

VortaneTabComponent::VortaneOverviewCell* OverviewTabComponent::getCell (int unit) const noexcept
{
    return unit >= 0 && unit < numUnits ? overviewCells[(size_t) unit].get() : nullptr;
}

//==============================================================================
void OverviewTabComponent::setDelayController (SurroundUIController* controller)
{
    // The constructor does not wire the panners, so this call also connects the layer thumbnails
    // for the first time. With a null controller only those are wired.
    delayController = controller;
    attachSurroundThumbnails();
}

void OverviewTabComponent::attachThumbnail (SurroundUIController& controller, const juce::String& wireName, int row,
                                            bool isDelay)
{
    // A thumbnail the loaded layout does not provide is skipped, so a layout may leave some out.
    auto* panner = findWired<CircularPannerWidget> (&wireRegistry, wireName);
    if (panner == nullptr)
        return;

    // The link goes both ways: the panner gets its controller, and the controller gets the panner
    // for that row.
    panner->setController (&controller);
    controller.attachPanner (row, panner);

    juce::Component::SafePointer<OverviewTabComponent> self (this);
    panner->onReadOnlyDoubleClick = [self, isDelay, row]
    {
        if (self != nullptr && self->onOverviewItemDoubleClicked)
            self->onOverviewItemDoubleClicked (isDelay, row);
    };
}

void OverviewTabComponent::attachSurroundThumbnails()
{
    static const char* const delayLetters[] = { "a", "b", "c", "d" };

    // Four passes cover eight layer rows. With i = 1, `ov_surr_2` and `ov_dup_surr_2` both show
    // row 1, `ov_dup_surr_6` shows row 5, and `ov_dly_b` shows row 1 of the delay controller.
    for (int i = 0; i < 4; ++i)
    {
        if (layerController != nullptr)
        {
            attachThumbnail (*layerController, "ov_surr_" + juce::String (i + 1), i, false);
            attachThumbnail (*layerController, "ov_dup_surr_" + juce::String (i + 1), i, false);
            attachThumbnail (*layerController, "ov_dup_surr_" + juce::String (i + 5), i + 4, false);
        }

        if (delayController != nullptr)
            attachThumbnail (*delayController, juce::String ("ov_dly_") + delayLetters[i], i, true);
    }
}

//==============================================================================
void OverviewTabComponent::buildLayout()
{
    const auto resources = processor.getEditorSide().getResourceManager();
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    auto* templates = resources != nullptr ? resources->getTemplateRegistry() : nullptr;

    if (resolver == nullptr || templates == nullptr)
        return;

    WidgetCreationContext context;
    context.ownId = overviewContainerName;
    context.wireRegistry = &wireRegistry;
    context.tint = &processor.getEditorSide().getTintState();
    context.nativeCreators = &processor.getEditorSide().getNativeComponentCreators();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();

    // A prepared component is preferred; the component table further down is read only when this
    // gives no root widget.
    if (const auto* prepared = resources->findPreparedComponent (overviewContainerName))
    {
        auto built = instantiatePreparedComponent (*prepared, *resolver, *templates, context);
        fillListeners.clear();
        rootWidget.reset();

        // The type is checked before ownership moves. A component of another type is destroyed
        // with `built`, and the table is tried instead.
        if (dynamic_cast<BoxLayoutWidget*> (built.get()) != nullptr)
        {
            rootWidget.reset (static_cast<BoxLayoutWidget*> (built.release()));
            rootWidget->applyPreferredSize (prepared->node);
        }
    }

    if (rootWidget == nullptr)
    {
        // This local keeps the table's object alive while `table` points into it.
        const auto components = resources->getComponents();
        if (auto* table = components.getDynamicObject(); table != nullptr && table->hasProperty (overviewContainerName))
        {
            const auto node = table->getProperty (overviewContainerName);
            if (! node.isVoid())
            {
                rootWidget = std::make_unique<BoxLayoutWidget> (node, *resolver, *templates, context);
                rootWidget->applyPreferredSize (node);
            }
        }
    }

    // Without a container the cells stay without a parent and are not shown; a later rebuild can
    // still place them.
    if (rootWidget == nullptr)
        return;

    addAndMakeVisible (*rootWidget);
    rootWidget->setBounds (getLocalBounds());
    // Cleared before `placeCells()` adds new ones, so a cell never has a listener left from an
    // earlier layout.
    fillListeners.clear();
    placeCells();
}

// Adding a cell to a column changes only its parent, not its owner, which is why the same cells
// can move into the columns of each new root widget.
void OverviewTabComponent::placeCells()
{
    // A missing column leaves its cell unplaced.
    for (int i = 0; i < numUnits; ++i)
    {
        auto* cell = overviewCells[(size_t) i].get();
        auto* column = wireRegistry.find (columnNameForUnit (i));
        if (cell == nullptr || column == nullptr)
            continue;

        cell->setVisible (true);
        column->addAndMakeVisible (*cell);
        fillListeners.push_back (std::make_unique<FillChildListener> (*column, *cell, 0));
    }
}

void OverviewTabComponent::applyColours()
{
    const auto resources = processor.getEditorSide().getResourceManager();
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;

    // Without a resolver the background keeps the colour it had.
    if (resolver != nullptr)
        backgroundColour = resolver->resolveColour ("$semantics.background.default");

    // The scheme is stored untinted, as the starting point for each later tint change.
    baseColourScheme = loadVortaneColourScheme (resolver);

    // Only the accessible themes leave the disc unfilled, whatever colour the theme gives it.
    if (resources != nullptr)
        baseColourScheme.discFillTransparent = resources->isNamespaceActive ("accessible-light")
                                               || resources->isNamespaceActive ("accessible-dark");

    applyTint();
    repaint();
}

// Starts from the untinted scheme every time, so repeated changes do not tint colours that are
// already tinted. The tab's own background is not tinted here.
void OverviewTabComponent::applyTint()
{
    const auto tinted = tintVortaneColourScheme (baseColourScheme, processor.getThemeTint().getEffectiveColour(),
                                                 processor.getThemeTint().getEffectiveAmount());

    for (auto& cell : overviewCells)
        if (cell != nullptr)
            cell->setColourScheme (tinted);
    for (auto& thumbnail : vortaneThumbnails)
        if (thumbnail != nullptr)
            thumbnail->setColourScheme (tinted);
}

void OverviewTabComponent::refreshTapLists()
{
    for (auto& cell : overviewCells)
    {
        if (cell != nullptr)
        {
            cell->refreshTapList();
            cell->repaint();
        }
    }
}

void OverviewTabComponent::onStateRestored()
{
    if (layerController != nullptr)
        layerController->refreshAll();

    for (auto& thumbnail : vortaneThumbnails)
        if (thumbnail != nullptr)
            thumbnail->repaint();

    refreshTapLists();
}

void OverviewTabComponent::onUiReload()
{
    // A tab that is not on screen only notes the reload; `resumeRefresh()` does the work later, so
    // several reloads in between cost one rebuild.
    if (isShowing())
        rebuildUi();
    else
        needsRebuild = true;
}

void OverviewTabComponent::rebuildUi()
{
    // Also ends a rebuild that was put off, so the next `resumeRefresh()` does not repeat it.
    needsRebuild = false;

    // Built again also when the first build found no container: the reload may bring one.
    fillListeners.clear();
    rootWidget.reset();
    buildLayout();
    // The panners of the new root widget are new objects and know no controller yet.
    attachSurroundThumbnails();

    for (auto& cell : overviewCells)
        if (cell != nullptr)
            cell->rebuildContent();

    // Follows `rebuildContent()` so that the colour scheme also reaches what the cells have just
    // built.
    applyColours();
    // Called by hand: the tab's size has not changed, so nothing else would run the thumbnail row
    // correction on the new widgets.
    resized();
    repaint();
    for (auto& cell : overviewCells)
        if (cell != nullptr)
            cell->repaint();
}

//==============================================================================
void OverviewTabComponent::resumeRefresh()
{
    // Comes before the playback update, so that the update lands on current widgets.
    if (needsRebuild)
        rebuildUi();

    // Updates once right away, so the tab does not show old playback until the first timer tick.
    timerCallback();
    startTimer (refreshIntervalMs);
}

void OverviewTabComponent::visibilityChanged()
{
    if (isVisible())
        resumeRefresh();
    else
        stopTimer();
}

void OverviewTabComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void OverviewTabComponent::resized()
{
    if (rootWidget == nullptr)
        return;

    rootWidget->setBounds (getLocalBounds());

    auto* row = findWidgetByQualifiedId (rootWidget.get(), overviewContainerName + ".duplicate_thumbnail_row");
    auto* columns = findWidgetByQualifiedId (rootWidget.get(), overviewContainerName + ".columns_row");
    if (row == nullptr || columns == nullptr || row->getNumChildComponents() == 0)
        return;

    // Measured before the row grows, as the columns are later placed at the same distance below
    // it.
    const auto gap = std::max (0, columns->getY() - row->getBottom());
    int maxWidth = 0, maxLabel = 0;

    for (auto* child : row->getChildren())
    {
        auto* widget = dynamic_cast<Widget*> (child);
        if (widget == nullptr)
            continue;

        maxWidth = std::max (maxWidth, widget->getWidth());
        if (auto* label = findWidgetByQualifiedId (widget, widget->getQualifiedId() + ".label"))
            maxLabel = std::max (maxLabel, label->getHeight());
    }

    if (maxWidth <= 0)
        return;

    // Thumbnails are square: each child becomes as tall as the widest is wide, plus its caption.
    const auto needed = maxWidth + (maxLabel > 0 ? maxLabel : 16);
    // The row is only ever made taller here, never shorter.
    if (row->getHeight() >= needed)
        return;

    row->setBounds (row->getX(), row->getY(), row->getWidth(), needed);
    // Done after the row's own bounds are set, so these heights override any layout the row does
    // in response.
    for (auto* child : row->getChildren())
        child->setBounds (child->getX(), 0, child->getWidth(), needed);

    // With a row at y 40, a needed height of 110 and a gap of 8, the columns start at 158. Their
    // bottom edge stays put: if it was 500, they keep 342 of height, and never less than 0.
    const auto top = row->getY() + needed + gap;
    columns->setBounds (columns->getX(), top, columns->getWidth(), std::max (0, columns->getBottom() - top));
}

void OverviewTabComponent::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the millisecond counter wraps: a block at 0xfffffff0
    // and a current time of 0x10 are 32 ms apart.
    const bool recent = (juce::uint32) (now - processor.getBlockRender().getLastBlockTimeMs()) < renderRecentMs;

    for (int i = 0; i < numUnits; ++i)
        if (auto* thumbnail = vortaneThumbnails[(size_t) i].get())
            VortaneTabComponent::showPublishedPlayback (*thumbnail, processor, i, recent);
}
