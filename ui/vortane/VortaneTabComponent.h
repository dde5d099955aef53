#pragma once

#include "ui/resources/ThemeAwareTabBarLookAndFeel.h"
#include "ui/resources/TintSettings.h"
#include "ui/vortane/VortaneColourScheme.h"
#include "ui/widgets/PollClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class CorvaneAudioProcessor;
class VortaneWidget;
class WidgetWireRegistry;

/** The "Modulators" tab: the processor's nine Vortane units on sub-tabs "1" to "9", each a
    VortaneEditorPanel around a full-size VortaneWidget. Every edit of a unit, from the disc or
    from the panel's controls, rebuilds the modulation routing and then calls onUnitEdited;
    refreshing and building write nothing. While visible a 33 ms timer hands every widget its
    live phase or voice record. Message thread only. */
class VortaneTabComponent : public juce::Component, private PolledTimer
{
public:
    /** One unit's editing view (ui/vortane/VortaneEditorPanel.h). */
    class VortaneEditorPanel;
    /** The Dashboard's summary of one unit; defined with the Dashboard. */
    class VortaneOverviewCell;

    static constexpr int numUnits = 9;
    static constexpr int refreshIntervalMs = 33;
    /** A note-on this recent (ms) lets a global unit's playhead count as playing. */
    static constexpr juce::uint32 recentNoteMs = 150;

    /** The widget context is the editor's; the tab builds its own. */
    VortaneTabComponent (CorvaneAudioProcessor& processor, WidgetWireRegistry* editorWires = nullptr);
    ~VortaneTabComponent() override;

    /** After every edit of a unit; the editor marks the preset modified. */
    std::function<void()> onUnitEdited;

    /** The tint the tab bar strip is drawn with; null: untinted. */
    void setTintSource (const TintSettings* tint) noexcept { tintSource = tint; }

    /** When visible: a stale layout is rebuilt, the display moves once, the timer (re)starts. */
    void resumeRefresh();
    /** Theme, colours, metrics and texts from the current resources; tap groups and strips
        built again. */
    void applyTheme();
    /** Every panel's controls re-read from its unit (after a state or preset load). */
    void refreshAllPanels();
    /** After unit 0..8's data was replaced from outside; other numbers do nothing. */
    void refreshUnit (int unit);

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Hands a unit's widget what the audio thread last published: a global unit's phase, else
        the copied record of the voice that started last; `recent` says whether it plays. */
    static void showPublishedPlayback (VortaneWidget& widget, CorvaneAudioProcessor& processor, int unit, bool recent);

    // Read access for the editor, the automation tools and tests.
    VortaneWidget* getWidget (int unit) const noexcept;
    VortaneEditorPanel* getPanel (int unit) const noexcept;
    juce::TabbedComponent* getSubTabs() const noexcept { return tabs.get(); }
    const VortaneColourScheme& getColourScheme() const noexcept { return colourScheme; }
    juce::Colour getTabBarColour() const noexcept { return tabBarColour; }
    bool isLayoutStale() const noexcept { return layoutStale; }
    bool isRefreshRunning() const noexcept { return isTimerRunning(); }
    void runRefreshTick() { timerCallback(); }

private:
    void timerCallback() override;
    void unitEdited();
    void applyTint();
    void onUiReloaded();
    bool isTabShowing() const;
    int restoreSelectedSubTab();

    CorvaneAudioProcessor& processor;
    std::unique_ptr<juce::TabbedComponent> tabs;
    std::array<std::unique_ptr<VortaneWidget>, numUnits> widgets;
    std::array<std::unique_ptr<VortaneEditorPanel>, numUnits> panels;
    ThemeAwareTabBarLookAndFeel tabBarLookAndFeel;
    const TintSettings* tintSource = nullptr;
    VortaneColourScheme colourScheme = makeDefaultVortaneColourScheme();
    juce::Colour tabBarColour { 0xff555555 };
    bool layoutStale = false;
    int tintListenerId = 0, uiReloadListenerId = 0;
    int stateRestoredListenerId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneTabComponent)
};
