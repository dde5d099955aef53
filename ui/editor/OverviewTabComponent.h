#pragma once

#include "ui/curves/ControllersTabComponent.h"
#include "ui/vortane/VortaneColourScheme.h"
#include "ui/vortane/VortaneTabComponent.h"
#include "ui/widgets/PollClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class BoxLayoutWidget;
class CorvaneAudioProcessor;
class SurroundUIController;
class VortaneWidget;
class WidgetWireRegistry;

/** The "Dashboard": surround thumbnails of the eight layers and four delays and one live
    overview cell per Vortane unit (live thumbnail and taps), laid out by
    "main_overview_container". It edits nothing; a
    double-click on a thumbnail asks the editor to open the tab that edits it. The widgets it
    drives are found in the editor's wire registry by name, and each one that is missing only
    disables its own feature. Message thread only. */
class OverviewTabComponent : public juce::Component,
                             private PolledTimer
{
public:
    using FillChildListener = ControllersTabComponent::FillChildListener;

    static constexpr int numUnits = 9;
    static constexpr int refreshIntervalMs = 33;
    /** Without a block rendered for this long, every playhead shows as stopped. */
    static constexpr juce::uint32 renderRecentMs = 150;

    OverviewTabComponent (CorvaneAudioProcessor& processor, WidgetWireRegistry& wireRegistry);
    ~OverviewTabComponent() override;

    /** Borrows the Editor tab's delay controller (null: none) and attaches the thumbnails. */
    void setDelayController (SurroundUIController* controller);
    void attachSurroundThumbnails();

    /** The editor calls this when the tab becomes the current one. */
    void resumeRefresh();
    /** After a reload of the UI resources: builds the layout and its content again. */
    void rebuildUi();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Set by the editor: open the Modulators tab on unit 0..8. */
    std::function<void (int index)> onVortaneDoubleClicked;
    /** Set by the editor: open the Editor tab on layer 0..7 or delay 0..3. */
    std::function<void (bool isDelay, int index)> onOverviewItemDoubleClicked;

    /** One refresh tick, as the timer runs it. */
    void runRefreshTick() { timerCallback(); }

    SurroundUIController* getLayerController() const noexcept { return layerController.get(); }
    SurroundUIController* getDelayController() const noexcept { return delayController; }
    BoxLayoutWidget* getRootWidget() const noexcept { return rootWidget.get(); }
    VortaneWidget* getThumbnail (int unit) const noexcept;
    VortaneTabComponent::VortaneOverviewCell* getCell (int unit) const noexcept;
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    const VortaneColourScheme& getBaseColourScheme() const noexcept { return baseColourScheme; }
    bool isRebuildPending() const noexcept { return needsRebuild; }
    size_t getNumFillListeners() const noexcept { return fillListeners.size(); }

    /** The wire name of the column that receives unit 0..8's cell. */
    static juce::String columnNameForUnit (int unit);

private:
    void timerCallback() override;
    /** Now when on the message thread, else posted there while the tab lives. */
    void runOnMessageThread (std::function<void()> step);
    void buildLayout();
    void placeCells();
    void applyColours();
    void applyTint();
    void onUiReload();
    void onStateRestored();
    void refreshTapLists();
    void attachThumbnail (SurroundUIController& controller, const juce::String& wireName, int row, bool isDelay);

    CorvaneAudioProcessor& processor;
    WidgetWireRegistry& wireRegistry;

    std::unique_ptr<SurroundUIController> layerController;
    SurroundUIController* delayController = nullptr;

    std::array<std::unique_ptr<VortaneWidget>, numUnits> vortaneThumbnails;
    std::array<std::unique_ptr<VortaneTabComponent::VortaneOverviewCell>, numUnits> overviewCells;
    std::unique_ptr<BoxLayoutWidget> rootWidget;
    std::vector<std::unique_ptr<FillChildListener>> fillListeners;

    VortaneColourScheme baseColourScheme = makeDefaultVortaneColourScheme();
    juce::Colour backgroundColour { 0xff555555 };

    int uiReloadListenerId = 0;
    int tintListenerId = 0;
    int stateRestoredListenerId = -1;
    int routingListenerId = 0;
    int channelLayoutListenerId = 0;
    bool needsRebuild = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverviewTabComponent)
};
