#pragma once

#include "engine/ChannelLayouts.h"
#include "ui/surround/CircularPannerWidget.h"
#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/PollClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class BoxLayoutWidget;
class ButtonWidget;
class ConfirmationDialog;
class CorvaneAudioProcessor;
class MessageDialog;
class ResourceManager;
class SurroundUIController;
class WidgetWireRegistry;
struct SharedSurroundModulationDisplays;

/** The concrete id behind a generic "selected_" id of the layer editor for a layer 0..7 (any
    other index reads as layer 1); empty for an id of no row. The time control maps to the
    length of an empty layer and to the start position of its mode once it has content. */
juce::String mapSelectedLayerParameterId (const juce::String& id, int layer, CorvaneAudioProcessor* processor);
/** The same for the delay editor's "selected_delay_" ids and a delay 0..3 (clamped). */
juce::String mapSelectedDelayParameterId (const juce::String& id, int delay);

/** The "Editor" tab: the main surround row (all twelve sources and the master panner), the
    selection of one layer or delay dot, and the left panel that edits the selected one. The
    editors of the left panel bind their widgets to generic ids, which the two adapters below
    map to the selected layer's or delay's parameters, so a selection change rebinds nothing.

    Message thread only, except parameterChanged: for the shown delay it sets an atomic flag
    that the next tick (or becoming visible) turns into a refresh; nothing is posted from the
    thread that changed the parameter. */
class SharedSurroundTabComponent : public juce::Component,
                                   public CircularPannerWidget::SpeakerMaskListener,
                                   private PolledTimer,
                                   public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** What both adapters share: a table of generic ids, each mapped to a concrete id of the
        selected layer or delay and forwarded to the processor's parameter source, whose
        changes of the mapped ids go on to the listeners under the generic ids. A negative
        selection reads through the first layer or delay and writes nothing. */
    class SelectedParameterAdapter : public IParameterSource, public IParameterListener
    {
    public:
        ~SelectedParameterAdapter() override;

        std::weak_ptr<int> getLifetimeToken() const override { return lifetime; }
        float getValue (const juce::String& id) const override;
        void setValue (const juce::String& id, float normalisedValue) override;
        void beginGesture (const juce::String& id) override;
        void endGesture (const juce::String& id) override;
        juce::String getTextForValue (const juce::String& id, float plainValue) const override;
        bool hasParameter (const juce::String& id) const override;
        juce::NormalisableRange<float> getRange (const juce::String& id) const override;
        std::optional<ParameterInfo> getParameterInfo (const juce::String& id) const override;
        juce::String resolveParameterId (const juce::String& id) const override;
        void addListener (const juce::String& id, IParameterListener* listener) override;
        void removeListener (const juce::String& id, IParameterListener* listener) override;

        void parameterValueChanged (const juce::String& concreteId, float normalisedValue) override;
        void parameterInfoChanged (const juce::String&) override {}

        void notifyValueChanged (int row);

        int getSelected() const noexcept { return selected; }
        int getNumRows() const noexcept { return (int) mappedIds.size(); }
        const juce::String& getMappedId (int row) const { return mappedIds[(size_t) row]; }
        size_t getListenerCount (int row) const { return listeners[(size_t) row].size(); }

    protected:
        SelectedParameterAdapter (IParameterSource* inner, const std::vector<const char*>& genericIds);

        /** The concrete id of a row for a selection (clamped when negative). */
        virtual juce::String mapRow (int row, int index) const = 0;

        bool innerAlive() const;
        int rowOf (const juce::String& id) const;
        /** The mapped id for the current selection; empty without a row. */
        juce::String mapNow (const juce::String& id) const;
        void retarget (int index);
        void tellInfoChanged (size_t row);

        IParameterSource* inner = nullptr;
        std::weak_ptr<int> innerToken;
        std::shared_ptr<int> lifetime = std::make_shared<int> (0);
        int selected = -1;
        std::vector<const char*> generics;
        std::vector<juce::String> mappedIds;
        std::vector<std::vector<IParameterListener*>> listeners;

        JUCE_DECLARE_NON_COPYABLE (SelectedParameterAdapter)
    };

    /** The layer editor's adapter: one layer 0..7 at a time. */
    class SelectedLayerEditorParameterSource : public SelectedParameterAdapter
    {
    public:
        static constexpr int numRows = 17;
        static const std::array<const char*, numRows>& genericIds();

        SelectedLayerEditorParameterSource (IParameterSource* inner, CorvaneAudioProcessor* processor);
        ~SelectedLayerEditorParameterSource() override;

        /** Points the adapter at a layer; false (nothing sent) when it already shows it. */
        bool selectLayer (int layer);
        /** Re-maps the shown layer's rows (the time control follows content and mode). */
        void refreshMappings();

    private:
        juce::String mapRow (int row, int index) const override;

        CorvaneAudioProcessor* processor = nullptr;
    };

    /** The delay editor's adapter: one delay 0..3 at a time. */
    class SelectedDelayEditorParameterSource : public SelectedParameterAdapter
    {
    public:
        static constexpr int numRows = 15;
        static const std::array<const char*, numRows>& genericIds();

        explicit SelectedDelayEditorParameterSource (IParameterSource* inner);
        ~SelectedDelayEditorParameterSource() override;

        /** Points the adapter at a delay (-1 for none); false when it already shows it. */
        bool selectDelay (int delay);

    private:
        juce::String mapRow (int row, int index) const override;
    };

    /** The 32 delay parameters whose changes refresh the shown delay's editor. */
    static const std::array<juce::String, 32>& delayParameterIds();
    /** The main pad's speaker mask: bit s from layer 1's enable of speaker s, else from delay
        a's; clear when neither exists. `raw` gives a parameter's raw value or null. */
    static uint16_t mainPadSpeakerMask (const std::function<const std::atomic<float>* (const juce::String&)>& raw);
    /** 0..3 for an id "delay_<a..d>...", else -1. */
    static int delayIndexFromParameterId (const juce::String& id);

    SharedSurroundTabComponent (CorvaneAudioProcessor& processor, WidgetWireRegistry* wireRegistry);
    ~SharedSurroundTabComponent() override;

    // juce::Component
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    // CircularPannerWidget::SpeakerMaskListener: the main pad's mask goes to every source.
    void speakerMaskChanged (CircularPannerWidget* panner, uint16_t mask) override;
    void speakerSoloMaskChanged (CircularPannerWidget* panner, uint16_t mask) override;

    // juce::AudioProcessorValueTreeState::Listener; any thread
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The editor's call after it became visible with this tab current. */
    void resumeRefresh();
    /** '0' clears the pad's selection, '1'..'8' and 'A'..'D' select the dot of that label;
        true when the key was used. */
    bool handleDotSelectionKey (int keyCode);
    /** Selects the first main dot of a layer (isDelay false, 0..7) or a delay (0..3) after
        taking the engine's positions; nothing when no dot matches. */
    void selectSurroundDot (bool isDelay, int index);

    /** Runs what the 33 ms timer runs; also folds in a delay refresh that is pending. */
    void refreshNow() { timerCallback(); }

    SurroundUIController* getMainController() const noexcept { return mainController.get(); }
    SurroundUIController* getDelayRowsController() const noexcept { return delayRowsController.get(); }
    SelectedLayerEditorParameterSource* getLayerParameterSource() const noexcept { return layerParameterSource.get(); }
    SelectedDelayEditorParameterSource* getDelayParameterSource() const noexcept { return delayParameterSource.get(); }
    BoxLayoutWidget* getRootBox() const noexcept { return rootBox.get(); }
    juce::Viewport* getViewport() const noexcept { return viewport.get(); }
    juce::Label* getErrorLabel() const noexcept { return errorLabel.get(); }
    int getSelectedLayer() const noexcept { return selectedLayer; }
    int getSelectedDelay() const noexcept { return selectedDelay.load(); }
    bool isUiStale() const noexcept { return uiStale; }
    bool isDelayRefreshPending() const noexcept { return delayRefreshPending.load(); }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    int getBuildCount() const noexcept { return buildCount; }
    /** Whether the widget of the page shows its modulated value. */
    bool isModulationDisplayBound (const juce::Component* widget) const;
    /** Whether a layer's recording was latched (kept running when the tab hides). */
    void setRecordLatched (int layer, bool latched);

    // The layer editor panel: the shared editor follows selectedLayer, the strips their own
    // layer. `shared` says which record or filter-type button a handler looks up again.
    void wireLayerEditor();
    void refreshLayerEditor();
    void handleModeToggled (int layer, bool on);
    void handleMonitorLatchChanged (int layer, bool on);
    void startNewLayer (int layer);
    void eraseLayer (int layer);
    void handleCopyLatchChanged (int layer, int kind, bool on);
    using SectionCopy = void (*) (juce::AudioProcessorValueTreeState&, int from, int to);
    void pasteCopiedSection (int layer, int kind, SectionCopy copy);
    void resetLayerPitch (int layer);
    void handleFilterTypeLatchChanged (int layer, int type, bool on, bool shared = false);
    void handleFilterEnableLatchChanged (bool on);
    bool canPasteInto (int layer, int kind) const;
    ButtonWidget* findFilterEnableButton() const;
    static void copyLayerTuning (juce::AudioProcessorValueTreeState& tree, int from, int to);
    static void copyLayerFilter (juce::AudioProcessorValueTreeState& tree, int from, int to);
    static void copyLayerSends (juce::AudioProcessorValueTreeState& tree, int from, int to);

    // The layer actions: record, paste, load and save.
    void handleRecordLatchChanged (int layer, bool on, bool shared = false);
    void handleRecordReleased (int layer, bool shared = false);
    void finishRecordStop (int layer, int generation);
    void stopLayerRecordingNow (int layer);
    void pasteCopiedLayer (int layer);
    void chooseFileToLoadIntoLayer (int layer);
    void chooseFileToSaveLayer (int layer);

    /** What the record debounce, the default save name and the delayed stop read; tests
        replace them. The debounce clock is monotonic so a wall-clock step cannot swallow or
        double a press. */
    struct LayerEditorSeams
    {
        std::function<juce::int64()> monotonicMs;
        std::function<juce::Time()> localTime;
        std::function<void (int delayMs, std::function<void()> call)> callAfterDelay;
        /** The record fade in milliseconds; by default the processor's. */
        std::function<float()> recordFadeMs;
    };
    LayerEditorSeams& getLayerEditorSeams() noexcept { return layerEditorSeams; }
    static LayerEditorSeams defaultLayerEditorSeams();

    int getCopySourceLayer() const noexcept { return copySourceLayer; }
    int getCopyKind() const noexcept { return copyKind; }
    bool isRecordLatched (int layer) const noexcept { return layer >= 0 && layer < 8 && recordLatched[(size_t) layer]; }
    int getRecordGeneration (int layer) const noexcept { return layer >= 0 && layer < 8 ? recordGenerations[(size_t) layer] : 0; }
    ConfirmationDialog* getConfirmationDialog() const noexcept { return confirmationDialog.get(); }
    MessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
    juce::FileChooser* getLayerFileChooser (int layer) const noexcept
    {
        return layer >= 0 && layer < 8 ? layerFileChoosers[(size_t) layer].get() : nullptr;
    }

    // The delay editor panel.
    void wireDelayEditorButtons();
    void bindDelayEditorControls();
    void refreshDelayEditor (int delay);
    void refreshFilterTypeButtons (int delay);
    void refreshDivisionButtons (int delay);
    void onFilterTypeLatchChanged (int index, bool latched);
    void onDivisionLatchChanged (int index, bool latched);

private:
    void timerCallback() override;

    /** New (erase false) or Erase: the layer stops recording first and loses its copy mark. */
    void resetLayer (int layer, bool erase);

    void buildUi();
    void updateBackgroundColour();
    void wireMainPanner();
    void applyChannelLayout (const sablor::ChannelLayoutInfo& layout);
    void refreshMainPadSpeakers();
    void showSpeakerMaskOnMainPad (uint16_t mask);
    void showLeftPanelForSelection();
    void onDotSelected (int row, int dot);
    void stopMomentaryRecordings();
    void onStateRestored();
    void onUiReload();
    void rebuildIfStaleAndStartRefresh();
    void writeMaskToEverySource (uint16_t mask, bool withGestures);
    void refreshDelayEditorIfSelected();
    CircularPannerWidget* findMainPad() const;

    // The layer editor's own steps.
    void wireSharedLayerEditor();
    void wireLayerStrip (int layer);
    void setUpRecordButton (ButtonWidget& button);
    void refreshSharedLayerEditor (int active);
    void refreshLayerStrip (int layer, int active);
    /** The widget of a layer strip (0..7) or of the shared editor (-1) by its wire-name suffix,
        a strip's panel by a null suffix. The refresh reads about 150 of them every 33 ms, so
        each is looked up once for each revision of the registry. */
    Widget* findLayerEditorWidget (int layer, const char* suffix);
    void showLayerFileFailure (const juce::String& title, const juce::String& message);
    int recordFadeWholeMs() const;
    bool recordingLatchRule() const;

    // The modulated-value display of the page's dials and sliders.
    void bindModulationDisplays();
    void unbindModulationDisplays();

    CorvaneAudioProcessor& processor;
    WidgetWireRegistry* wireRegistry = nullptr;
    std::shared_ptr<ResourceManager> resourceManager;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<BoxLayoutWidget> rootBox;
    std::unique_ptr<juce::Label> errorLabel;
    std::unique_ptr<SurroundUIController> mainController;
    std::unique_ptr<SurroundUIController> delayRowsController;
    std::unique_ptr<SharedSurroundModulationDisplays> modulationDisplays;
    std::unique_ptr<SelectedLayerEditorParameterSource> layerParameterSource;
    std::unique_ptr<SelectedDelayEditorParameterSource> delayParameterSource;
    std::unique_ptr<ConfirmationDialog> confirmationDialog;
    std::unique_ptr<MessageDialog> messageDialog;
    std::array<std::unique_ptr<juce::FileChooser>, 8> layerFileChoosers;
    std::array<ButtonWidget*, 2> filterTypeButtons {};
    std::array<ButtonWidget*, 6> divisionButtons {};
    int selectedLayer = -1;
    std::atomic<int> selectedDelay { -1 };
    int copySourceLayer = -1, copyKind = 0;
    bool isSyncingFilterModeButtons = false, isRefreshing = false, isSyncingModeToggle = false;
    bool filterTypeUpdating = false, divisionUpdating = false;
    std::atomic<bool> delayRefreshPending { false };
    bool uiStale = false;
    std::array<juce::int64, 8> recordStartTimes {};
    std::array<bool, 8> recordLatched {};
    std::array<int, 8> recordGenerations {};
    std::array<bool, 8> recordStarted {};
    LayerEditorSeams layerEditorSeams;
    int uiReloadListenerId = 0, channelLayoutListenerId = 0, layerRecordedListenerId = 0, loadErrorCallbackId = 0;
    int stateRestoredListenerId = -1;
    juce::Colour backgroundColour { 0xFF555555 };
    int buildCount = 0;
    std::map<std::pair<int, const char*>, Widget*> layerEditorWidgets;
    juce::uint64 layerEditorWidgetsRevision = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SharedSurroundTabComponent)
    JUCE_DECLARE_NON_COPYABLE (SharedSurroundTabComponent)
};
