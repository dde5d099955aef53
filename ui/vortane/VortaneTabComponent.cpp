/*
 * Owns a disc widget and a control panel for each unit and connects them to the processor in both
 * directions. Edit callbacks lead out through unitEdited; listeners bring in tint changes,
 * resource reloads and restored state, and the timer polls what the audio thread published.
 * Widgets are built before the panels that refer to them and destroyed after them. A reload while
 * the tab is not showing only marks the layout stale, and applyTheme catches up once it shows
 * again. colourScheme stays untinted throughout; applyTint hands the widgets a tinted copy.
 */
#include "ui/vortane/VortaneTabComponent.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/vortane/VortaneEditorPanel.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/WidgetCreationContext.h"
#include "processor/ModulationHub.h"

#include <algorithm>

namespace
{
const juce::Colour vortaneSubTabColour { 0xff555555 };
// applyTheme takes this colour as the resolver's sign for an unknown name. A theme that really
// chose it for the tab bar would get the default background instead.
const juce::Colour notFoundColour { 0xffff00ff };

bool isUnitIndex (int unit) noexcept { return unit >= 0 && unit < VortaneTabComponent::numUnits; }
} // namespace

VortaneTabComponent::VortaneTabComponent (CorvaneAudioProcessor& p, WidgetWireRegistry*) : processor (p)
{
    const auto resources = processor.getEditorSide().getResourceManager();
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    auto* templates = resources != nullptr ? resources->getTemplateRegistry() : nullptr;

    // Leaves widgets, panels and tabs null and registers no listener, which is why the other
    // methods test these pointers and the destructor tests the ids.
    if (resolver == nullptr || templates == nullptr)
        return;

    // A reference to the hub's own units: widget i and panel i are both given the same unit, so a
    // change made through one needs only a refresh to appear in the other.
    auto& units = processor.getModulationHub().getVortaneDefinitions();

    for (int i = 0; i < numUnits; ++i)
    {
        WidgetCreationContext context;
        context.ownId = "vortane_tab.editor_" + juce::String (i + 1);
        context.tint = &processor.getEditorSide().getTintState();
        widgets[(size_t) i] = VortaneWidget::create (&units[i], false, *resolver, *templates, context);

        auto& widget = *widgets[(size_t) i];
        // Looks the panel up when called instead of capturing it, because the panels are not
        // created until the next loop.
        const auto refreshPanel = [this, i]
        {
            if (auto& panel = panels[(size_t) i])
                panel->refreshControls();
        };
        widget.setOnTapAdded (refreshPanel);
        widget.setOnTapRemoved (refreshPanel);
        widget.setOnDataChanged ([this] { unitEdited(); });
        widget.setOnVoiceRequest ([this, i] (uint32_t requests) { processor.getModulationHub().getVortaneVoiceExchange().request (i, requests); });
    }

    for (int i = 0; i < numUnits; ++i)
    {
        panels[(size_t) i] = std::make_unique<VortaneEditorPanel> (*widgets[(size_t) i], units[i], processor, i);
        panels[(size_t) i]->onChange = [this] { unitEdited(); };
    }

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setOutline (0);
    // The false tells the tabbed component not to delete its pages; the panels array owns them.
    for (int i = 0; i < numUnits; ++i)
        tabs->addTab (juce::String (i + 1), vortaneSubTabColour, panels[(size_t) i].get(), false);

    tabs->setCurrentTabIndex (std::min (restoreSelectedSubTab(), tabs->getNumTabs() - 1));

    tintSource = &processor.getEditorSide().getTintState();
    tabBarLookAndFeel.setTintState (tintSource);
    tabs->getTabbedButtonBar().setLookAndFeel (&tabBarLookAndFeel);
    addAndMakeVisible (*tabs);

    applyTheme();

    tintListenerId = processor.addTintListener ([this] { applyTint(); });
    uiReloadListenerId = processor.addUiReloadListener ([this] { onUiReloaded(); });
    // Only re-reads and repaints. The units already hold the restored values, so unitEdited is not
    // called and a load does not count as an edit.
    stateRestoredListenerId = processor.addStateRestoredListener ([this]
    {
        for (int i = 0; i < numUnits; ++i)
        {
            if (auto& panel = panels[(size_t) i])
                panel->refreshControls();
            if (auto& widget = widgets[(size_t) i])
                widget->repaint();
        }
    });
}

VortaneTabComponent::~VortaneTabComponent()
{
    // The choice is saved only here, when the tab goes away. With no current tab the index is -1,
    // which the clamp turns into 0; a tab that was never built leaves the stored choice alone.
    if (tabs != nullptr)
        processor.setSelectedVortaneSubTab (std::clamp (tabs->getCurrentTabIndex(), 0, numUnits - 1));

    // Before anything is freed, since a tick walks the widgets.
    stopTimer();

    // The listeners capture this, so they must be gone before the members are. An id of 0 means
    // none for tint and reload, but the restore listener uses -1 for that, so 0 is a valid id
    // there.
    if (tintListenerId != 0)
        processor.removeTintListener (tintListenerId);
    if (uiReloadListenerId != 0)
        processor.removeUiReloadListener (uiReloadListenerId);
    if (stateRestoredListenerId >= 0)
        processor.removeStateRestoredListener (stateRestoredListenerId);

    // The bar holds a plain pointer to a member of this class and has to drop it before that
    // member is destroyed.
    if (tabs != nullptr)
        tabs->getTabbedButtonBar().setLookAndFeel (nullptr);

    // First, because it shows the panels as its pages.
    tabs.reset();
    // The panels refer to the widgets.
    for (auto& panel : panels)
        panel.reset();
    for (auto& widget : widgets)
        widget.reset();
}

int VortaneTabComponent::restoreSelectedSubTab()
{
    // The settings move a number stored in the older numbering on the first read.
    return std::clamp (processor.getSelectedVortaneSubTab(), 0, numUnits - 1);
}

//==============================================================================
void VortaneTabComponent::unitEdited()
{
    processor.getModulationHub().rebuildModulationRouting();
    if (onUnitEdited)
        onUnitEdited();
}

void VortaneTabComponent::applyTint()
{
    const auto& tint = processor.getEditorSide().getTintState();
    // Always starts from the untinted scheme, so moving the tint repeatedly does not pile one tint
    // on another.
    const auto tinted = tintVortaneColourScheme (colourScheme, juce::Colour (tint.colour), tint.amount);

    for (auto& widget : widgets)
    {
        if (widget == nullptr)
            continue;
        widget->setColourScheme (tinted);
        widget->repaint();
    }

    repaint();
}

// The tab's own flag comes first, then the parent's isShowing, which checks the rest of the chain.
// Without a parent the tab counts only as a desktop window that is not minimised.
bool VortaneTabComponent::isTabShowing() const
{
    if (! isVisible())
        return false;

    if (auto* parent = getParentComponent())
        return parent->isShowing();

    auto* peer = getPeer();
    return peer != nullptr && ! peer->isMinimised();
}

void VortaneTabComponent::onUiReloaded()
{
    // Several reloads while hidden cost one rebuild, since the flag only remembers that one is
    // due.
    if (isTabShowing())
        applyTheme();
    else
        layoutStale = true;
}

void VortaneTabComponent::applyTheme()
{
    layoutStale = false;

    const auto resources = processor.getEditorSide().getResourceManager();
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;

    if (resolver != nullptr && tabs != nullptr)
    {
        tabBarLookAndFeel.applyTheme (*resolver);
        tabs->getTabbedButtonBar().resized();
        tabs->getTabbedButtonBar().repaint();
    }

    if (resolver != nullptr)
    {
        tabBarColour = resolver->resolveColour ("$semantics.background.tab_bar");
        if (tabBarColour == notFoundColour)
            tabBarColour = resolver->resolveColour ("$semantics.background.default");
    }

    for (auto& panel : panels)
    {
        if (panel == nullptr)
            continue;
        panel->applyThemeColours();
        panel->repaint();
    }
    repaint();

    // The widgets see nothing of this until applyTint below, so discFillTransparent has to be set
    // before that call.
    colourScheme = loadVortaneColourScheme (resolver);
    if (resources != nullptr)
    {
        const auto active = resources->getActiveNamespaces();
        colourScheme.discFillTransparent = active.contains ("accessible-light") || active.contains ("accessible-dark");
    }
    applyTint();

    const auto metrics = loadVortaneLayoutMetrics (resolver);
    VortaneToolbarTexts texts;
    if (resolver != nullptr)
        texts.transformLockedHint = resolver->resolve ("$locales.vortane.transform_locked_hint");

    for (auto& widget : widgets)
    {
        if (widget == nullptr)
            continue;
        widget->setLayoutMetrics (metrics);
        if (resolver != nullptr)
            widget->setToolbarTexts (texts);
    }

    for (auto& panel : panels)
    {
        if (panel == nullptr)
            continue;
        // rebuildTapGroups reads the values back from the unit itself, but the new widgets have no
        // place yet, so resized must follow both rebuilds.
        panel->rebuildTapGroups();
        panel->rebuildControlStrips();
        panel->resized();
        panel->repaint();
    }
}

void VortaneTabComponent::refreshAllPanels()
{
    for (auto& panel : panels)
        if (panel != nullptr)
            panel->refreshControls();
}

void VortaneTabComponent::refreshUnit (int unit)
{
    if (! isUnitIndex (unit))
        return;

    if (auto& widget = widgets[(size_t) unit])
    {
        widget->resetPathIndices();
        widget->repaint();
    }

    if (auto& panel = panels[(size_t) unit])
        panel->refreshControls();
}

//==============================================================================
void VortaneTabComponent::resumeRefresh()
{
    if (! isVisible())
        return;

    if (layoutStale)
        applyTheme();

    // One tick at once, so the display does not show old playback for the first interval.
    timerCallback();
    startTimer (refreshIntervalMs);
}

void VortaneTabComponent::visibilityChanged()
{
    if (isVisible())
    {
        if (layoutStale)
            applyTheme();

        timerCallback();
        startTimer (refreshIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void VortaneTabComponent::timerCallback()
{
    // visibilityChanged reports only the tab's own flag. If a parent was hidden during a reload
    // and then shown again, this is where the pending rebuild happens.
    if (layoutStale && isTabShowing())
        applyTheme();

    const auto now = juce::Time::getMillisecondCounter();
    const auto lastNoteOn = processor.getModulationHub().getLastStartedNote().noteOnMillis.load (std::memory_order_relaxed);
    // 0 means no note has started yet. A note 100 ms old is recent, one exactly 150 ms old is not.
    const bool noteIsRecent = lastNoteOn != 0 && now - lastNoteOn < recentNoteMs;

    for (int i = 0; i < numUnits; ++i)
        if (auto* widget = widgets[(size_t) i].get())
            showPublishedPlayback (*widget, processor, i, noteIsRecent);
}

void VortaneTabComponent::showPublishedPlayback (VortaneWidget& widget, CorvaneAudioProcessor& processor, int unit, bool recent)
{
    // Each branch also clears what the other one sets, so a unit whose scope changes does not keep
    // showing its former kind of playback.
    if (processor.getModulationHub().getVortaneDefinitions()[unit].scope == 1)
    {
        widget.setVoiceDisplay (nullptr, false);
        widget.setGlobalPhase (processor.getModulationHub().getPublishedGlobalPhase (unit), recent);
    }
    else
    {
        // A copy the audio thread published; the editor never reads a live voice.
        VortaneVoiceRecord record;
        const bool hasRecord = processor.getLastVoiceVortaneState (unit, record);
        // record lives on this call's stack, so the pointer is valid only until the function
        // returns. The playhead counts as playing only with a recent note, a record and a rotation
        // that is active.
        widget.setVoiceDisplay (hasRecord ? &record : nullptr, recent && hasRecord && record.isRotationActive);
        widget.setGlobalPhase (0.0f, false);
    }
}

//==============================================================================
void VortaneTabComponent::resized()
{
    // Leaves one pixel free at the top; paint fills it together with the bar, hence its depth + 1.
    if (tabs != nullptr)
        tabs->setBounds (0, 1, getWidth(), std::max (0, getHeight() - 1));
}

void VortaneTabComponent::paint (juce::Graphics& g)
{
    if (tabs == nullptr)
        return;

    auto colour = tabBarColour;
    // Tinted at paint time, so tabBarColour keeps the theme's value and a tint change needs only a
    // repaint.
    if (tintSource != nullptr)
        colour = tintColour (colour, juce::Colour (tintSource->colour), tintSource->amount);

    g.setColour (colour);
    g.fillRect (0, 0, getWidth(), tabs->getTabBarDepth() + 1);
}

VortaneWidget* VortaneTabComponent::getWidget (int unit) const noexcept
{
    return isUnitIndex (unit) ? widgets[(size_t) unit].get() : nullptr;
}

VortaneTabComponent::VortaneEditorPanel* VortaneTabComponent::getPanel (int unit) const noexcept
{
    return isUnitIndex (unit) ? panels[(size_t) unit].get() : nullptr;
}
