#pragma once

#include "ui/curves/CurveConfigSettings.h"
#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurveInputSources.h"
#include "ui/resources/ThemeAwareTabBarLookAndFeel.h"
#include "ui/widgets/PollClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CorvaneAudioProcessor;
class CurveOverviewCell;
class ModulationDisplayBinder;
class VortaneModulationSource;
class Widget;
class WidgetWireRegistry;

/** The "Controllers" tab: the nine control curves, each edited in a CurveEditorPanel
    (ui/curves/CurveEditorPanel.h) on a sub-tab "1" to "9", and an "Overview" sub-tab with
    their thumbnails when the resources offer its layout. It keeps the processor in step with
    the editors: every edit is sampled into the curve's table that the audio plays and stored
    as the curve's two trees; a state restore reloads all nine from the processor. While the
    tab shows (or a MIDI assignment waits) a 33 ms timer moves the live input markers.
    Message thread only. */
class ControllersTabComponent : public juce::Component,
                                public juce::AudioProcessorValueTreeState::Listener,
                                private PolledTimer
{
public:
    class CurveEditorPanel;

    /** Keeps a child filling a watched component, inset on the left and right. */
    class FillChildListener : public juce::ComponentListener
    {
    public:
        FillChildListener (juce::Component& watched, juce::Component& child, int inset);
        ~FillChildListener() override;

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentBeingDeleted (juce::Component&) override;

    private:
        void fill();

        juce::Component::SafePointer<juce::Component> watched;
        juce::Component::SafePointer<juce::Component> child;
        int inset;
    };

    static constexpr int numCurves = 9;
    static constexpr int refreshIntervalMs = 33;

    ControllersTabComponent (CorvaneAudioProcessor& processor, WidgetWireRegistry* wireRegistry);
    ~ControllersTabComponent() override;

    /** After an edit of a curve or its configuration by the user; the editor marks the
        preset modified. */
    std::function<void()> onCurveEdited;
    /** After input sources may have changed or all curves were reloaded. */
    std::function<void()> onCurveSourcesChanged;

    /** When visible: a stale layout is rebuilt, the markers move once, the timer (re)starts. */
    void resumeRefresh();

    /** Samples curve 0..8's editor at the 257 inputs k / 256 into the table the audio plays. */
    void publishCurveTable (int curve);
    /** Every curve's source, trees and configuration into the processor; publishes nothing. */
    void pushAllCurvesToProcessor();
    /** The state-restored step: every curve from the processor's trees, without writing them
        back or marking anything modified. */
    void reloadCurvesFromProcessor();

    /** Invalid for curve numbers outside 0..8. */
    juce::ValueTree getCurveEditorState (int curve) const;
    /** False for curve numbers outside 0..8 and trees that are not "CurveEditor". */
    bool setCurveEditorState (int curve, const juce::ValueTree& state);

    /** The main editor's change handler of the curve. */
    void curveEditorChanged (int curve);

    // The overview, choice lists and theme.
    void rebuildLayout();
    void buildOverviewContainer();
    void bindMidiChannelToggles();
    /** The overview's dials and sliders show modulated values. */
    void bindOverviewControls();
    void rebuildChoiceLists();
    CurveEditor::Style buildCurveStyle() const;
    void loadTabColours();
    void applyTheme();
    void applyTint();
    void updateCellDimming();
    juce::String overviewLabel (int curve) const;
    juce::String inputSourceDisplayName (int type) const;
    /** The live value of an input source, as the marker shows it. */
    float liveInputValue (int type) const;

    void parameterChanged (const juce::String&, float) override {}
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Read access for the editor, the automation tools and tests.
    CurveEditor* getEditor (int curve) const noexcept;
    CurveEditor* getThumbnail (int curve) const noexcept;
    CurveOverviewCell* getCell (int curve) const noexcept;
    CurveEditorPanel* getPanel (int curve) const noexcept;
    CurveConfigSettings* getConfig (int curve) noexcept;
    juce::Component* getGridSlot (int curve) const noexcept;
    juce::TabbedComponent* getSubTabs() const noexcept { return tabs.get(); }
    Widget* getOverview() const noexcept { return overview.get(); }
    const ModulationDisplayBinder* getOverviewBinder() const noexcept { return overviewBinder.get(); }
    const std::shared_ptr<CurveChoiceCache>& getChoiceCache() const noexcept { return choiceCache; }
    const CurveEditor::Style& getBaseStyle() const noexcept { return baseStyle; }
    juce::Colour getTabBarColour() const noexcept { return tabBarColour; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    float getLastInputMarker (int curve) const noexcept;
    bool isLayoutStale() const noexcept { return layoutStale; }
    /** How many tables this tab has published. */
    int getPublishCount() const noexcept { return publishCount; }
    bool isRefreshRunning() const noexcept { return isTimerRunning(); }
    void runRefreshTick() { timerCallback(); }

private:
    void timerCallback() override;
    void onUiReloaded();
    bool isTabShowing() const;
    void loadCurve (int curve);
    CurveEditor::Style tinted (const CurveEditor::Style& style) const;
    /** The style for the cells, their thumbnails and the main editors. */
    void styleCurves (const CurveEditor::Style& style);
    juce::Colour tinted (juce::Colour colour) const;
    juce::String localise (const juce::String& key, const juce::String& fallback) const;
    void addOverviewSubTab();

    CorvaneAudioProcessor& processor;
    WidgetWireRegistry* wireRegistry;
    std::unique_ptr<juce::TabbedComponent> tabs;
    std::array<std::unique_ptr<CurveEditor>, numCurves> editors;
    std::unique_ptr<Widget> overview;
    std::array<std::unique_ptr<CurveEditor>, numCurves> thumbnails;
    std::array<std::unique_ptr<CurveOverviewCell>, numCurves> cells;
    std::array<juce::Component*, numCurves> gridSlots {};
    std::array<std::unique_ptr<CurveEditorPanel>, numCurves> panels;
    std::array<CurveConfigSettings, numCurves> configs;
    std::shared_ptr<CurveChoiceCache> choiceCache;
    std::array<float, numCurves> lastInputMarkers {};
    ThemeAwareTabBarLookAndFeel tabBarLookAndFeel;
    CurveEditor::Style baseStyle;
    bool layoutStale = false;
    bool suppressEditorCallbacks = false;
    int publishCount = 0;
    int tintListenerId = 0, uiReloadListenerId = 0;
    int stateRestoredListenerId = -1;
    std::unique_ptr<ModulationDisplayBinder> overviewBinder;
    std::vector<std::unique_ptr<FillChildListener>> cellListeners;
    juce::Colour tabBarColour { 0xff555555 }, backgroundColour { 0xff555555 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllersTabComponent)
};
