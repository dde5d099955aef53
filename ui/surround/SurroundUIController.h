#pragma once

#include "engine/ChannelLayouts.h"
#include "ui/editor/IDisplayConsumer.h"
#include "ui/surround/CircularPannerWidget.h"
#include "ui/widgets/PollClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace sablor
{
class SurroundPanner;
struct SurroundPannerScene;
struct PannerInputSet;
} // namespace sablor

class Widget;
class WidgetWireRegistry;

/** Who a panner input stands for: kind 1 a layer ("channel"), 2 a delay, 0 none. */
struct SurroundSourceId
{
    uint8_t kind = 0;
    int32_t key = -1;

    bool operator== (const SurroundSourceId& other) const noexcept { return kind == other.kind && key == other.key; }
    bool operator!= (const SurroundSourceId& other) const noexcept { return ! (*this == other); }
};

struct SurroundDot
{
    float x = 0.0f, y = 0.0f, z = 0.0f; // edit position, unit disc, y forward
    float liveX = 0.0f, liveY = 0.0f;   // after the per-input offset and the master transform
    bool enabled = true;
    juce::String label;
    int32_t sourceChannel = 0;
    SurroundSourceId source;
    int32_t input = -1;
};

struct SurroundDrawItem
{
    enum Type : int32_t
    {
        dotItem = 0,
        speakerItem = 1,
        handleItem = 2
    };

    int32_t type = dotItem;
    SurroundSourceId source;
    int32_t speaker = -1; // position among the layout's main speakers

    static SurroundDrawItem makeDot (SurroundSourceId s) { return { dotItem, s, -1 }; }
    static SurroundDrawItem makeSpeaker (int position) { return { speakerItem, {}, position }; }
    static SurroundDrawItem makeHandle() { return { handleItem, {}, -1 }; }

    bool operator== (const SurroundDrawItem& other) const noexcept;
    bool operator!= (const SurroundDrawItem& other) const noexcept { return ! (*this == other); }
};

struct SurroundRowState
{
    std::vector<SurroundDot> dots;
    int32_t selectedDot = -1;
    SurroundSourceId selectedSource;
    int32_t selectedInput = -1;
    float masterX = 0.0f, masterY = 0.0f;
    float extentX = 1.0f, extentY = 1.0f;
    std::vector<SurroundDrawItem> storedOrder; // bottom first
    std::vector<SurroundDrawItem> drawOrder;
    bool drawOrderValid = false;
};

/** The model between circular panners and the stores outside the interface: the parameter
    tree (master position and extent, speaker enables), the engine's panner scene (input
    positions and enables) and the stored z-order tree. Organised in rows; each row shows a
    configured subset of the panner inputs as dots.

    Message thread only, except parameterChanged: it bumps atomic counters that the controller
    turns into refreshes about 30 times a second, on the shared poll clock, so host automation costs the audio thread no
    allocation. */
class SurroundUIController : public CircularPannerWidget::SpeakerMaskListener,
                             public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int maxRows = 8;
    static constexpr int maxSpeakers = 11;

    struct Config
    {
        int rowCount = 8;
        bool editSpeakers = true;
        juce::String speakerPrefix { "spk_en_" };
        juce::String widgetPrefix { "surr_" };
        std::array<juce::String, maxRows> rowSuffixes { "1", "2", "3", "4", "5", "6", "7", "8" };
        std::array<std::vector<SurroundSourceId>, maxRows> rowDots;
    };

    struct PannerList
    {
        CircularPannerWidget* editablePanner = nullptr;
        std::vector<CircularPannerWidget*> readOnlyPanners;
    };

    struct InputSolo
    {
        bool active = false;
        std::vector<bool> savedEnables;
        std::set<int> soloedInputs;
    };

    /** The main panner of the Editor tab: one row of all twelve sources, no speaker editing. */
    static Config makeMainControllerConfig();
    /** The Editor tab's four delay rows. */
    static Config makeDelayRowsControllerConfig();
    /** The Dashboard's eight layer thumbnails. */
    static Config makeSurroundTabControllerConfig();

    SurroundUIController (WidgetWireRegistry* registry, const Config& config);
    ~SurroundUIController() override;

    // Wiring
    void setEnginePanner (sablor::SurroundPanner* panner) noexcept { enginePanner = panner; }
    void setEngineScene (sablor::SurroundPannerScene* scene) noexcept;
    void setZOrderTree (juce::ValueTree* tree);
    void attachParameters (juce::AudioProcessorValueTreeState* parameters);
    void setRootWidget (Widget* root);
    void setInputChannelCount (int count);
    void setChannelLayout (const sablor::ChannelLayoutInfo& info);
    void setAudioDeviceAvailable (bool available);
    void attachPanner (int row, CircularPannerWidget* panner);
    void detachPanner (CircularPannerWidget* panner);
    void addSpeakerMaskListeners();
    void removeSpeakerMaskListeners();
    void updateRowWidgets();

    // Refresh
    void refreshAll();
    void refreshPanners();
    void refreshLivePositions();
    void refreshLivePositionsSoon();
    void rebuildRow (int row);
    void rebuildRowDots (int row);
    void pullRowPositions (int row);
    void applyMasterTransform (int row);
    uint16_t computeSpeakerMask() const;
    /** Turns the parameter changes counted since the last call into refreshes; the timer's
        work, callable directly. */
    void processPendingRefreshes();

    // Edits
    void selectDot (int row, int dot);
    void setDotPosition (int row, int dot, float x, float y);
    void setDotEnabled (int row, int dot, bool enabled);
    void setRowMasterPosition (int row, float x, float y);
    void resetMasterPosition (int row);
    void resetToDefaults();
    void toggleInputSolo (int row, int dot);
    /** Ends a running input solo and any speaker solo preview on this controller's panners,
        writing the restored enables; the editor calls it before every state save. */
    void flushSpeakerMask();
    const std::vector<SurroundDrawItem>& getDrawOrder (int row);
    void sendToBack (int row, const SurroundDrawItem& item);
    void loadZOrder (int row, const juce::ValueTree& tree);
    juce::ValueTree buildZOrderTree (int row) const;
    void storeZOrder (int row);

    // CircularPannerWidget::SpeakerMaskListener
    void speakerMaskChanged (CircularPannerWidget* panner, uint16_t mask) override;
    void speakerSoloMaskChanged (CircularPannerWidget* panner, uint16_t mask) override;

    // juce::AudioProcessorValueTreeState::Listener; any thread
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Accessors
    const SurroundRowState& getRowState (int row) const;
    SurroundRowState* editRowState (int row);
    const std::vector<SurroundSourceId>& getRowDots (int row) const;
    const PannerList* getPannerList (int row) const;
    /** The row's panner as the wire registry names it (prefix + suffix + "_xy_pad"), or null
        when that name finds nothing or another widget type. */
    CircularPannerWidget* findRowPanner (int row) const;
    int getHoldOff (int row) const noexcept { return isValidRow (row) ? holdOff[(size_t) row] : 0; }
    void setHoldOff (int row, int count) noexcept;
    static juce::String dotLabel (SurroundSourceId source);
    static bool isMasterPannerParameter (const juce::String& id);
    const Config& getConfig() const noexcept { return config; }
    const sablor::ChannelLayoutInfo& getLayout() const noexcept { return layout; }
    int getInputChannelCount() const noexcept { return inputChannelCount; }
    bool isAudioDeviceAvailable() const noexcept { return audioDeviceAvailable; }
    juce::AudioProcessorValueTreeState* getParameters() const noexcept { return parameters; }
    sablor::SurroundPanner* getEnginePanner() const noexcept { return enginePanner; }
    sablor::SurroundPannerScene* getEngineScene() const noexcept { return engineScene; }
    const InputSolo& getInputSolo() const noexcept { return inputSolo; }
    Widget* getRootWidget() const noexcept { return rootWidget; }
    bool isValidRow (int row) const noexcept { return row >= 0 && row < config.rowCount; }

    std::function<void (int row, int dot)> onSelectionChanged;
    std::function<void()> onEdited;

private:
    enum RefreshKind
    {
        masterRefresh,
        speakerRefresh,
        positionRefresh,
        numRefreshKinds
    };

    void detachParameters();
    juce::StringArray listenedParameterIds() const;
    void writeSpeakerMask (uint16_t mask, bool withGestures);
    void pushSpeakerMaskToPanners();
    void repaintRow (int row) const;
    void repaintAll() const;
    bool hasEngine() const noexcept { return enginePanner != nullptr && engineScene != nullptr; }
    bool takeHoldOff (int row, uint32_t changes);
    template <typename Fn>
    void forEachPanner (int row, Fn&& fn) const;
    template <typename Fn>
    void forEachPannerOfAllRows (Fn&& fn) const;
    /** What a refresh reads of the scene, copied between two equal, even preparation epochs
        (a preparation on another thread may rewrite the scene meanwhile). */
    struct LiveSceneCopy;
    bool copyLiveScene (LiveSceneCopy& copy, uint32_t& epoch) const;
    void pullRowPositions (int row, const LiveSceneCopy& copy);
    void placeAgainAfterPreparation();
    void rememberPlacement();
    void rememberPlacement (const sablor::PannerInputSet& live);
    float normalisedValue (const juce::String& id, bool& exists) const;

    std::shared_ptr<std::atomic<bool>> alive;
    bool audioDeviceAvailable = true;
    Config config;
    WidgetWireRegistry* wireRegistry = nullptr;
    Widget* rootWidget = nullptr;
    sablor::SurroundPanner* enginePanner = nullptr;
    sablor::SurroundPannerScene* engineScene = nullptr;
    juce::ValueTree* zOrderTree = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    sablor::ChannelLayoutInfo layout;
    int32_t inputChannelCount = 2;
    std::array<SurroundRowState, maxRows> rows;
    std::array<PannerList, maxRows> panners;
    std::array<int32_t, maxRows> holdOff {};
    InputSolo inputSolo;

    std::array<std::atomic<uint32_t>, numRefreshKinds> pendingChanges {};

    // The placement last seen in the scene, put back when a preparation reset the scene.
    struct PlacedInput
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        bool enabled = true;
    };
    std::array<PlacedInput, 12> placement {};
    int placementCount = 0;
    uint32_t knownPreparationEpoch = 0;

    PollClock::Subscription refreshPoll { [this] { processPendingRefreshes(); } };

    JUCE_DECLARE_NON_COPYABLE (SurroundUIController)
};

/** Has a surround controller follow the live dot positions on the display-update kernel's
    frames while one of its panners shows. */
class SurroundControllerDisplayConsumer : public quorvel::IDisplayConsumer
{
public:
    explicit SurroundControllerDisplayConsumer (SurroundUIController& c) : controller (c) {}

    bool shouldUpdate() override;
    int getMaxRefreshRateHz() const override { return 60; }
    void update() override { controller.refreshLivePositions(); }

private:
    SurroundUIController& controller;
};
