/*
 * Runs the page that edits the control curves, with one sub-tab for each curve and an overview
 * grid of read-only thumbnails. An edit arrives in curveEditorChanged, which refreshes the
 * thumbnail, samples the curve into the processor's table and stores its trees; a restored state
 * comes back through loadCurve. Editors, thumbnails, cells, panels and configurations are parallel
 * arrays indexed by curve and built on one another, so the order of set-up and teardown matters. A
 * reload of the UI rebuilds the overview, restyles the rest, and waits while the page is hidden.
 */
#include "ui/curves/ControllersTabComponent.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "processor/ModulationHub.h"
#include "processor/ThemeTint.h"
#include "ui/curves/CurveEditorPanel.h"
#include "ui/curves/CurveOverviewCell.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"
#include "ui/vortane/ModulationDisplayBinder.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/PreparedComponentInstantiation.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/WidgetCreationContext.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour subTabColour { 0xff555555 };
constexpr const char* overviewName = "curves_overview_container";
constexpr const char* overviewTitle = "Overview";
// The change in a live value, on a scale of 0 to 1, that must be exceeded before a marker is
// redrawn.
constexpr float markerThreshold = 0.001f;
// Where the marker of a note-driven curve rests before any note was played: note 60 on the same
// scale as played notes, about 0.47.
constexpr float noteWithoutVoice = 60.0f / 127.0f;

// The public methods take any int, so they ask this before indexing the per-curve arrays.
bool isCurve (int curve) noexcept { return curve >= 0 && curve < ControllersTabComponent::numCurves; }

// Names a grid cell, three to a row: curve 5 gives "curves_r1_c2".
juce::String slotName (int curve) { return "curves_r" + juce::String (curve / 3) + "_c" + juce::String (curve % 3); }

/** A table value the audio can always play: a hostile tree can evaluate to huge or
    non-finite values. */
float playable (float y) noexcept { return std::isfinite (y) ? std::clamp (y, 0.0f, 1.0f) : 0.0f; }
} // namespace

//==============================================================================
ControllersTabComponent::FillChildListener::FillChildListener (juce::Component& w, juce::Component& c, int i)
    : watched (&w), child (&c), inset (i)
{
    w.addComponentListener (this);
    // The listener hears of later changes only, so the child gets its first bounds here.
    fill();
}

ControllersTabComponent::FillChildListener::~FillChildListener()
{
    // The watched component may have gone first, in which case there is nothing to unregister
    // from.
    if (watched != nullptr)
        watched->removeComponentListener (this);
}

void ControllersTabComponent::FillChildListener::componentMovedOrResized (juce::Component&, bool, bool) { fill(); }

void ControllersTabComponent::FillChildListener::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
}

void ControllersTabComponent::FillChildListener::fill()
{
    if (watched == nullptr || child == nullptr)
        return;

    // The inset applies left and right only: a width of 100 with inset 8 puts the child at x = 8
    // with width 84. A component narrower than two insets gives width 0, not a negative one.
    child->setBounds (inset, 0, std::max (0, watched->getWidth() - 2 * inset), watched->getHeight());
}

//==============================================================================
ControllersTabComponent::ControllersTabComponent (CorvaneAudioProcessor& p, WidgetWireRegistry* wires)
    : processor (p), wireRegistry (wires)
{
    // The choice lists and the style come first because the editors, cells and panels below are
    // given them.
    rebuildChoiceLists();
    baseStyle = buildCurveStyle();

    // The editors come before the thumbnails, which copy them, and before the panels, which are
    // built on them. No onChange is set yet, so loading here cannot reach curveEditorChanged.
    for (int n = 0; n < numCurves; ++n)
    {
        editors[(size_t) n] = std::make_unique<CurveEditor>();
        auto& editor = *editors[(size_t) n];
        editor.curveIndex = n;
        editor.style = baseStyle;
        editor.repaint();
        loadCurve (n);
    }

    for (int n = 0; n < numCurves; ++n)
    {
        thumbnails[(size_t) n] = std::make_unique<CurveEditor>();
        auto& thumbnail = *thumbnails[(size_t) n];
        thumbnail.curveIndex = n;
        thumbnail.readOnly = true;
        // Clicks pass through the thumbnail, so that a double click reaches the cell around it.
        thumbnail.setInterceptsMouseClicks (false, false);
        thumbnail.style = baseStyle;
        thumbnail.repaint();
        thumbnail.copyFrom (*editors[(size_t) n]);
    }

    for (int n = 0; n < numCurves; ++n)
    {
        cells[(size_t) n] = std::make_unique<CurveOverviewCell> (*thumbnails[(size_t) n]);
        auto& cell = *cells[(size_t) n];
        cell.setStyle (baseStyle);
        cell.onDoubleClick = [this, n]
        {
            // Finds the page by its component, not by number, because the curve pages move up by
            // one when there is an overview. The null checks are there because this handler is set
            // before tabs and panels exist.
            if (tabs != nullptr && panels[(size_t) n] != nullptr)
                for (int i = 0; i < tabs->getNumTabs(); ++i)
                    if (tabs->getTabContentComponent (i) == panels[(size_t) n].get())
                        tabs->setCurrentTabIndex (i);
        };
        cell.labelProvider = [this, n] { return overviewLabel (n); };
    }

    // The cells must exist by now, since they are placed into the grid. The two bind calls do
    // nothing without an overview, so they come after it.
    buildOverviewContainer();
    bindMidiChannelToggles();
    bindOverviewControls();

    for (int n = 0; n < numCurves; ++n)
    {
        panels[(size_t) n] = std::make_unique<CurveEditorPanel> (*editors[(size_t) n], n, configs[(size_t) n], processor,
                                                                 processor.getEditorSide().getResourceManager(), choiceCache);
        auto& panel = *panels[(size_t) n];
        panel.onEdited = [this]
        {
            // Looked up when the edit happens, so the owner may set the callback after this
            // constructor has run.
            if (onCurveEdited)
                onCurveEdited();
        };
        // Connected only after the first load, so that opening the page neither stores trees nor
        // reports an edit.
        editors[(size_t) n]->onChange = [this, n] { curveEditorChanged (n); };
        panel.onInputSourceChanged = [this]
        {
            updateCellDimming();
            if (onCurveSourcesChanged)
                onCurveSourcesChanged();
        };
    }

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setOutline (0);
    addOverviewSubTab();
    // The last argument keeps ownership of the pages here; the tab component must not delete them.
    for (int n = 0; n < numCurves; ++n)
        tabs->addTab (juce::String (n + 1), subTabColour, panels[(size_t) n].get(), false);

    const auto stored = std::clamp (processor.getSelectedCurveSubTab(), 0, 9);
    // A stored index can lie past the end when there is no overview tab, so it is limited to the
    // last page.
    tabs->setCurrentTabIndex (std::min (stored, tabs->getNumTabs() - 1));

    tabBarLookAndFeel.setTintState (&processor.getEditorSide().getTintState());
    tabs->getTabbedButtonBar().setLookAndFeel (&tabBarLookAndFeel);
    addAndMakeVisible (*tabs);

    if (auto resources = processor.getEditorSide().getResourceManager(); resources != nullptr && resources->isLoaded())
        if (auto* resolver = resources->getPropertyResolver())
            tabBarLookAndFeel.applyTheme (*resolver);

    loadTabColours();
    // A tint already set when the editor opens is shown at once.
    applyTint();

    // The three callbacks capture this object, so the ids are kept for the destructor to remove
    // them.
    tintListenerId = processor.addTintListener ([this] { applyTint(); });
    uiReloadListenerId = processor.addUiReloadListener ([this] { onUiReloaded(); });
    stateRestoredListenerId = processor.addStateRestoredListener ([this] { reloadCurvesFromProcessor(); });
}

ControllersTabComponent::~ControllersTabComponent()
{
    if (tabs != nullptr)
    {
        // The chosen page has to be read while the tabs still exist.
        processor.setSelectedCurveSubTab (std::clamp (tabs->getCurrentTabIndex(), 0, 9));
        if (auto* file = processor.getUiSettings().getUserFile())
            file->saveIfNeeded();
    }

    // From here on the members go away one after another, and the timer callback reads several of
    // them.
    stopTimer();

    // For the first two ids 0 means not registered; for the state listener a negative id does.
    if (uiReloadListenerId != 0)
        processor.removeUiReloadListener (uiReloadListenerId);
    if (tintListenerId != 0)
        processor.removeTintListener (tintListenerId);
    if (stateRestoredListenerId >= 0)
        processor.removeStateRestoredListener (stateRestoredListenerId);

    // Done while the bound widgets of the overview are still alive.
    if (overviewBinder != nullptr)
        overviewBinder->unbindAll();

    // The look and feel is a member of this object, and JUCE requires that no component still uses
    // one when it is destroyed.
    if (tabs != nullptr)
        tabs->getTabbedButtonBar().setLookAndFeel (nullptr);

    // Users go before what they use: the tabs before the pages they show, the listeners before the
    // components they watch, the cells before their thumbnails and the panels before their
    // editors.
    tabs.reset();
    cellListeners.clear();
    overview.reset();
    for (auto& cell : cells)
        cell.reset();
    for (auto& thumbnail : thumbnails)
        thumbnail.reset();
    for (auto& panel : panels)
        panel.reset();
    for (auto& editor : editors)
        editor.reset();
    overviewBinder.reset();
    choiceCache.reset();
}

//==============================================================================
void ControllersTabComponent::loadCurve (int n)
{
    auto& editor = *editors[(size_t) n];
    const auto configTree = processor.getCurveConfigTree (n);
    // Assigned in place, so the panel built on this entry keeps the same object. Without a stored
    // configuration the defaults replace the old values.
    configs[(size_t) n] = configTree.isValid() ? CurveConfigSettings::fromValueTree (configTree) : CurveConfigSettings();

    // Without a stored tree the processor keeps its own table, which is the default curve's.
    // A state writes an empty "CurveEditor" for a curve that had none; loading that would keep
    // whatever this editor showed before, so it counts as none.
    if (const auto editorTree = processor.getCurveEditorTree (n); editorTree.isValid() && editorTree.getNumChildren() >= 2)
    {
        editor.loadFromValueTree (editorTree);
        // Published here directly because both callers load with the editor's change callback
        // unset or suppressed.
        publishCurveTable (n);
    }
    else
    {
        editor.loadFromValueTree (makeDefaultCurveEditorTree());
    }
}

void ControllersTabComponent::publishCurveTable (int curve)
{
    if (! isCurve (curve) || editors[(size_t) curve] == nullptr)
        return;

    const auto& editor = *editors[(size_t) curve];
    float samples[ControlCurveTable::numSamples];

    // Steps x by 1/256, so k = 64 reads the curve at 0.25. Values outside 0 to 1 are limited, and
    // a non-finite one becomes 0.
    for (int k = 0; k < ControlCurveTable::numSamples; ++k)
        samples[k] = playable (editor.evaluate ((float) k * 0.00390625f));

    processor.uploadCurveTable (curve, samples);
    ++publishCount;
}

void ControllersTabComponent::curveEditorChanged (int curve)
{
    // During a reload the trees come from the processor; going on would write them straight back
    // and report an edit that nobody made.
    if (suppressEditorCallbacks || ! isCurve (curve) || editors[(size_t) curve] == nullptr)
        return;

    if (auto& thumbnail = thumbnails[(size_t) curve])
        thumbnail->copyFrom (*editors[(size_t) curve]);

    publishCurveTable (curve);
    // Curve and configuration are stored together, so the processor's pair matches what the page
    // shows.
    processor.setCurveTrees (curve, editors[(size_t) curve]->toValueTree(), configs[(size_t) curve].toValueTree());

    if (onCurveEdited)
        onCurveEdited();
}

void ControllersTabComponent::pushAllCurvesToProcessor()
{
    // Pushes what the page holds without calling onCurveEdited, since nothing was edited.
    for (int n = 0; n < numCurves; ++n)
    {
        if (editors[(size_t) n] == nullptr)
            continue;

        const auto& config = configs[(size_t) n];
        processor.setCurveInputSourceType (n, config.inputSource);
        // Stores both trees and applies the configuration.
        processor.setCurveTrees (n, editors[(size_t) n]->toValueTree(), config.toValueTree());
    }
}

void ControllersTabComponent::reloadCurvesFromProcessor()
{
    // The old value is put back at the end instead of false, so that a call from inside a
    // suppressed section does not end the suppression early.
    const auto wasSuppressed = suppressEditorCallbacks;
    suppressEditorCallbacks = true;

    for (int n = 0; n < numCurves; ++n)
    {
        if (editors[(size_t) n] == nullptr)
            continue;

        // Must come before the panel and the thumbnail are refreshed, as they take over what it
        // loads.
        loadCurve (n);

        if (auto& panel = panels[(size_t) n])
            panel->syncControlsFromConfig();
        if (auto& thumbnail = thumbnails[(size_t) n])
            thumbnail->copyFrom (*editors[(size_t) n]);
    }

    updateCellDimming();
    suppressEditorCallbacks = wasSuppressed;

    // Called once for all curves, after the suppression has ended and every configuration is in
    // place.
    if (onCurveSourcesChanged)
        onCurveSourcesChanged();
}

juce::ValueTree ControllersTabComponent::getCurveEditorState (int curve) const
{
    if (! isCurve (curve))
        return {};

    // The live editor wins over the stored tree, which serves only while there is no editor.
    if (auto& editor = editors[(size_t) curve])
        return editor->toValueTree();

    return processor.getCurveEditorTree (curve);
}

bool ControllersTabComponent::setCurveEditorState (int curve, const juce::ValueTree& state)
{
    if (! isCurve (curve) || ! state.hasType ("CurveEditor") || editors[(size_t) curve] == nullptr)
        return false;

    auto& editor = *editors[(size_t) curve];
    editor.loadFromValueTree (state);

    // With a callback set, the load is left to report itself through curveEditorChanged. Repeating
    // the steps here would publish and report twice, so they run by hand only for an unconnected
    // editor.
    if (! editor.onChange)
    {
        if (auto& thumbnail = thumbnails[(size_t) curve])
            thumbnail->copyFrom (editor);
        publishCurveTable (curve);
        processor.setCurveTrees (curve, editor.toValueTree(), configs[(size_t) curve].toValueTree());
        if (onCurveEdited)
            onCurveEdited();
    }

    return true;
}

//==============================================================================
float ControllersTabComponent::liveInputValue (int type) const
{
    // The values are read one by one without a lock, so a note and its velocity may stem from
    // different moments. For a marker on screen that is good enough.
    const auto& controllers = processor.getMidiInputs().getControllerState();
    const auto& last = processor.getModulationHub().getLastStartedNote();

    switch (type)
    {
        case CurveInputSourceType::modWheel: return controllers.controllers[1].load (std::memory_order_relaxed);
        case CurveInputSourceType::velocityNoteOn:
            // A negative note means that none has started yet; the marker then rests at 0,
            // whatever velocity is stored.
            return last.note.load (std::memory_order_relaxed) >= 0 ? last.velocity.load (std::memory_order_relaxed) : 0.0f;
        case CurveInputSourceType::channelAftertouch: return controllers.channelPressure.load (std::memory_order_relaxed);
        case CurveInputSourceType::polyAftertouch:
            return last.note.load (std::memory_order_relaxed) >= 0 ? last.pressure.load (std::memory_order_relaxed) : 0.0f;
        case CurveInputSourceType::pitchBend: return controllers.pitchBend.load (std::memory_order_relaxed);
        case CurveInputSourceType::note:
        {
            const auto note = last.note.load (std::memory_order_relaxed);
            // Note 64 gives 64 / 127, about 0.5.
            return note >= 0 ? std::clamp ((float) note / 127.0f, 0.0f, 1.0f) : noteWithoutVoice;
        }
        default: break;
    }

    // Controller sources are numbered in a row from firstController, so the difference is the
    // controller's index. What is left, such as no source, reads 0.
    if (CurveInputSourceType::isController (type))
        return controllers.controllers[type - CurveInputSourceType::firstController].load (std::memory_order_relaxed);

    return 0.0f;
}

void ControllersTabComponent::timerCallback()
{
    auto& mode = getInputSourceAssignMode();
    // Stands outside the visibility check because a source can be learned while another page
    // shows.
    mode.offerMovedSource (processor);

    if (isVisible())
    {
        for (int n = 0; n < numCurves; ++n)
        {
            const auto v = liveInputValue (configs[(size_t) n].inputSource);
            // Compares with the value last drawn, not last read, so slow drift still shows: in
            // steps of 0.0004 the third one is 0.0012 away and triggers a repaint.
            if (std::abs (v - lastInputMarkers[(size_t) n]) <= markerThreshold)
                continue;

            lastInputMarkers[(size_t) n] = v;
            for (auto* editor : { editors[(size_t) n].get(), thumbnails[(size_t) n].get() })
            {
                if (editor != nullptr)
                {
                    editor->inputMarker = v;
                    editor->repaint();
                }
            }
        }
    }
    else if (! mode.active)
    {
        // Hidden and not learning, the timer ends itself; visibilityChanged or resumeRefresh
        // starts it again.
        stopTimer();
    }
}

// This and the getters below answer null for an index out of range. Objects they return stay owned
// by the page or its overview.
CurveEditor* ControllersTabComponent::getEditor (int curve) const noexcept
{
    return isCurve (curve) ? editors[(size_t) curve].get() : nullptr;
}

CurveEditor* ControllersTabComponent::getThumbnail (int curve) const noexcept
{
    return isCurve (curve) ? thumbnails[(size_t) curve].get() : nullptr;
}

CurveOverviewCell* ControllersTabComponent::getCell (int curve) const noexcept
{
    return isCurve (curve) ? cells[(size_t) curve].get() : nullptr;
}

ControllersTabComponent::CurveEditorPanel* ControllersTabComponent::getPanel (int curve) const noexcept
{
    return isCurve (curve) ? panels[(size_t) curve].get() : nullptr;
}

CurveConfigSettings* ControllersTabComponent::getConfig (int curve) noexcept
{
    return isCurve (curve) ? &configs[(size_t) curve] : nullptr;
}

juce::Component* ControllersTabComponent::getGridSlot (int curve) const noexcept
{
    // Also null without an overview. The slot lives in the overview's widget tree, so a pointer
    // kept by a caller does not outlast the next rebuildLayout.
    return isCurve (curve) ? gridSlots[(size_t) curve] : nullptr;
}

float ControllersTabComponent::getLastInputMarker (int curve) const noexcept
{
    return isCurve (curve) ? lastInputMarkers[(size_t) curve] : 0.0f;
}

void ControllersTabComponent::resumeRefresh()
{
    // Asks for this component's own flag only, unlike visibilityChanged, which also needs the
    // parents to be on screen.
    if (! isVisible())
        return;

    if (layoutStale)
        rebuildLayout();

    // Called by hand so that the markers are right at once and not one interval later.
    timerCallback();
    startTimer (refreshIntervalMs);
}

void ControllersTabComponent::visibilityChanged()
{
    if (isTabShowing())
    {
        // A reload that arrived while the page was hidden is caught up on before the markers are
        // refreshed.
        if (layoutStale)
            rebuildLayout();

        timerCallback();
        startTimer (refreshIntervalMs);
    }
    else if (getInputSourceAssignMode().active)
    {
        // Learning goes on while another tab shows.
        startTimer (refreshIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

bool ControllersTabComponent::isTabShowing() const { return isShowing(); }

void ControllersTabComponent::onUiReloaded()
{
    if (isTabShowing())
        rebuildLayout();
    else
        layoutStale = true;
}

//==============================================================================
void ControllersTabComponent::resized()
{
    // Leaves one pixel free at the top, which paint() covers by filling one pixel more than the
    // tab bar's depth. The limit keeps the height from going negative before the first layout.
    if (tabs != nullptr)
        tabs->setBounds (0, 1, getWidth(), std::max (0, getHeight() - 1));
}

void ControllersTabComponent::paint (juce::Graphics& g)
{
    g.fillAll (tinted (backgroundColour));

    if (tabs != nullptr)
    {
        g.setColour (tinted (tabBarColour));
        g.fillRect (0, 0, getWidth(), tabs->getTabBarDepth() + 1);
    }
}

//==============================================================================
juce::String ControllersTabComponent::localise (const juce::String& key, const juce::String& fallback) const
{
    const auto resources = processor.getEditorSide().getResourceManager();
    return makeResolverLocaliser (resources != nullptr ? resources->getPropertyResolver() : nullptr) (key, fallback);
}

juce::String ControllersTabComponent::inputSourceDisplayName (int type) const
{
    const auto resources = processor.getEditorSide().getResourceManager();
    return ::inputSourceDisplayName (resources != nullptr ? resources->getPropertyResolver() : nullptr, type);
}

juce::String ControllersTabComponent::overviewLabel (int curve) const
{
    if (! isCurve (curve))
        return {};

    // Read on each call, so a changed source needs no stored label to be updated.
    const auto source = configs[(size_t) curve].inputSource;
    if (source == CurveInputSourceType::none)
        return localise ("$locales.control_curve.not_in_use", "(not currently in use)");

    return inputSourceDisplayName (source);
}

void ControllersTabComponent::rebuildChoiceLists()
{
    if (choiceCache == nullptr)
        choiceCache = std::make_shared<CurveChoiceCache>();

    const auto resources = processor.getEditorSide().getResourceManager();
    // Filled in place: every panel holds this same cache.
    const auto fresh = CurveChoiceCache::build (resources != nullptr ? resources->getPropertyResolver() : nullptr);
    choiceCache->inputSourceItems = fresh->inputSourceItems;
    choiceCache->extraInputItems = fresh->extraInputItems;
    choiceCache->destinationItems = fresh->destinationItems;
}

CurveEditor::Style ControllersTabComponent::buildCurveStyle() const
{
    const auto resources = processor.getEditorSide().getResourceManager();
    return themedCurveEditorStyle (resources != nullptr ? resources->getPropertyResolver() : nullptr);
}

void ControllersTabComponent::loadTabColours()
{
    const auto resources = processor.getEditorSide().getResourceManager();
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    // Without a resolver the earlier colours stay in use.
    if (resolver == nullptr)
        return;

    tabBarColour = resolver->resolveColour ("$semantics.background.tab_bar");
    // A theme without a tab bar colour yields the failure colour, and the general background then
    // stands in.
    if (tabBarColour.getARGB() == PropertyResolver::failureColour)
        tabBarColour = resolver->resolveColour ("$semantics.background.default");
    backgroundColour = resolver->resolveColour ("$semantics.background.default");
    repaint();
}

juce::Colour ControllersTabComponent::tinted (juce::Colour colour) const
{
    return tintColour (colour, processor.getThemeTint().getEffectiveColour(), processor.getThemeTint().getEffectiveAmount());
}

CurveEditor::Style ControllersTabComponent::tinted (const CurveEditor::Style& s) const
{
    // Works on a copy, so the untinted style stays intact. The list has to name every colour that
    // should follow the tint; one added to Style but not here would keep its plain value.
    auto t = s;
    for (auto* colour : { &t.background, &t.editorBackground, &t.grid, &t.gridBorder, &t.overviewGrid, &t.curve,
                          &t.pointFixed, &t.pointMovable, &t.pointOutline, &t.axisLabel, &t.curveLabel, &t.inputMarker,
                          &t.intersectionCore, &t.intersectionGlow, &t.title, &t.sectionLabel })
        *colour = tinted (*colour);
    return t;
}

void ControllersTabComponent::styleCurves (const CurveEditor::Style& style)
{
    // A cell styles its thumbnail too.
    for (auto& cell : cells)
        if (cell != nullptr)
            cell->setStyle (style);

    for (auto& editor : editors)
    {
        if (editor != nullptr)
        {
            editor->style = style;
            editor->repaint();
        }
    }
}

void ControllersTabComponent::applyTint()
{
    // Starts from the untinted base each time. Tinting the current style instead would pile one
    // tint on another with every change.
    const auto style = tinted (baseStyle);
    styleCurves (style);

    for (auto& panel : panels)
    {
        if (panel != nullptr)
        {
            panel->setStyle (style);
            panel->repaint();
        }
    }

    repaint();
}

void ControllersTabComponent::applyTheme()
{
    const auto resources = processor.getEditorSide().getResourceManager();
    if (auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr)
    {
        tabBarLookAndFeel.applyTheme (*resolver);
        if (tabs != nullptr)
        {
            // A new look can give the tabs other widths, so the bar is laid out again as well as
            // repainted.
            tabs->getTabbedButtonBar().resized();
            tabs->getTabbedButtonBar().repaint();
        }
    }

    loadTabColours();
    // The base is rebuilt before tinting, so theme and tint both show in the result.
    baseStyle = buildCurveStyle();
    const auto style = tinted (baseStyle);
    // The panels are left to the loop below, because they need more than a new style.
    styleCurves (style);

    for (auto& panel : panels)
    {
        if (panel == nullptr)
            continue;

        // The controls are made anew, then given their texts, and only then placed by resized().
        // The panels share the choice cache, so it has to be refilled before this, as
        // rebuildLayout does.
        panel->setStyle (style);
        panel->buildButtons();
        panel->createInputSourceCombo();
        panel->buildRightPanel();
        panel->refreshTexts();
        panel->resized();
        panel->repaint();
    }

    updateCellDimming();
}

void ControllersTabComponent::updateCellDimming()
{
    const auto resources = processor.getEditorSide().getResourceManager();
    const bool accessible = resources != nullptr && resources->isLoaded()
                            && (resources->isNamespaceActive ("accessible-light")
                                || resources->isNamespaceActive ("accessible-dark"));

    for (int n = 0; n < numCurves; ++n)
        if (auto* slot = gridSlots[(size_t) n])
            slot->setAlpha (accessible || configs[(size_t) n].inputSource != CurveInputSourceType::none ? 1.0f : 0.3f);
}

//==============================================================================
void ControllersTabComponent::buildOverviewContainer()
{
    const auto resources = processor.getEditorSide().getResourceManager();
    // Returning early leaves the overview null, and the page then works with the curve tabs alone.
    if (resources == nullptr || ! resources->isLoaded())
        return;

    auto* resolver = resources->getPropertyResolver();
    auto* templates = resources->getTemplateRegistry();
    if (resolver == nullptr || templates == nullptr)
        return;

    WidgetCreationContext context;
    context.ownId = overviewName;
    context.parameterSource = &processor.getEditorSide().getParameterSource();
    // Building the tree enters its widgets under their names here, which is what the lookups
    // further down rely on.
    context.wireRegistry = wireRegistry;
    context.tint = &processor.getEditorSide().getTintState();
    context.nativeCreators = &processor.getEditorSide().getNativeComponentCreators();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();
    context.depth = 0;

    if (const auto* prepared = resources->findPreparedComponent (overviewName))
    {
        auto built = instantiatePreparedComponent (*prepared, *resolver, *templates, context);
        // A prepared component that does not come out as a box layout is dropped, and the plain
        // description below gets its turn.
        if (dynamic_cast<BoxLayoutWidget*> (built.get()) != nullptr)
        {
            // The listeners watch components of the old overview, so they go before it is
            // replaced.
            cellListeners.clear();
            overview = std::move (built);
            overview->applyPreferredSize (prepared->node);
        }
    }

    if (overview == nullptr)
    {
        const auto components = resources->getComponents();
        if (auto* table = components.getDynamicObject(); table != nullptr && table->hasProperty (overviewName))
        {
            const auto node = table->getProperty (overviewName);
            overview = std::make_unique<BoxLayoutWidget> (node, *resolver, *templates, context);
            overview->applyPreferredSize (node);
        }
    }

    const auto inset = resolver->resolveInt ("$tokens.layers_ui.header_padding_left");
    cellListeners.clear();
    gridSlots.fill (nullptr);

    if (overview != nullptr && wireRegistry != nullptr)
    {
        for (int n = 0; n < numCurves; ++n)
        {
            // The slot is what updateCellDimming fades, while the cell goes into the separate
            // "_content" component. A layout that lacks the content still has its slot remembered.
            gridSlots[(size_t) n] = wireRegistry->find (slotName (n));
            auto* content = wireRegistry->find (slotName (n) + "_content");
            if (content == nullptr || cells[(size_t) n] == nullptr)
                continue;

            auto& cell = *cells[(size_t) n];
            cell.setVisible (true);
            // The content shows the cell but does not own it, so rebuildLayout can take it out and
            // use it again.
            content->addAndMakeVisible (cell);
            // Keeps the cell filling its content from now on; it must be dropped before the
            // overview is.
            cellListeners.push_back (std::make_unique<FillChildListener> (*content, cell, inset));
        }
    }

    updateCellDimming();
}

void ControllersTabComponent::bindMidiChannelToggles()
{
    if (overview == nullptr || wireRegistry == nullptr)
        return;

    // Widgets and parameters are numbered from 1, as in "midi_channel_1". A toggle the layout does
    // not have is skipped.
    for (int k = 1; k <= 16; ++k)
        if (auto* toggle = dynamic_cast<ToggleWidget*> (wireRegistry->find ("curves_midi_ch_" + juce::String (k))))
            toggle->bindParameter (&processor.getEditorSide().getParameterSource(), "midi_channel_" + juce::String (k));
}

void ControllersTabComponent::bindOverviewControls()
{
    if (overview == nullptr)
        return;

    if (overviewBinder == nullptr)
        overviewBinder = std::make_unique<ModulationDisplayBinder> (processor);

    // The binder outlives a rebuild, so old bindings are dropped before the new tree is bound.
    overviewBinder->unbindAll();
    overviewBinder->bindTree (overview.get());
}

void ControllersTabComponent::addOverviewSubTab()
{
    // Goes in at index 0 and thereby moves the curve pages up by one.
    if (overview != nullptr && tabs != nullptr)
        tabs->addTab (overviewTitle, subTabColour, overview.get(), false, 0);
}

void ControllersTabComponent::rebuildLayout()
{
    layoutStale = false;
    // Refilled early because applyTheme below makes the panels build their controls again.
    rebuildChoiceLists();

    auto* current = tabs != nullptr ? tabs->getCurrentContentComponent() : nullptr;
    // Settled before anything is removed. Once the old overview is gone, current may point to a
    // deleted component, so this flag has to tell that case apart.
    const bool overviewWasCurrent = current != nullptr && current == overview.get();

    // Also when there was none: a reload that repairs the layout brings the overview back.
    if (tabs != nullptr && overview != nullptr && tabs->getNumTabs() > 0 && tabs->getTabContentComponent (0) == overview.get())
        tabs->removeTab (0);

    if (overviewBinder != nullptr)
        overviewBinder->unbindAll();

    cellListeners.clear();
    // The cells belong to this page and outlive the overview, so they are taken out of it before
    // it is destroyed.
    for (auto& cell : cells)
        if (cell != nullptr && cell->getParentComponent() != nullptr)
            cell->getParentComponent()->removeChildComponent (cell.get());
    gridSlots.fill (nullptr);
    // Possible only now that its tab, bindings, listeners, cells and slot pointers have been let
    // go.
    overview.reset();

    buildOverviewContainer();
    bindMidiChannelToggles();
    bindOverviewControls();
    addOverviewSubTab();

    applyTheme();

    if (tabs != nullptr)
    {
        // With an overview curve 0 sits at tab 1 and is named "1"; without one it sits at tab 0
        // under the same name.
        const int offset = overview != nullptr ? 1 : 0;
        for (int n = 0; n < numCurves && offset + n < tabs->getNumTabs(); ++n)
            tabs->setTabName (offset + n, juce::String (n + 1));

        // The page shown before stays shown.
        for (int i = 0; i < tabs->getNumTabs(); ++i)
        {
            auto* page = tabs->getTabContentComponent (i);
            // A rebuilt overview is a new object, so it is matched through the flag; a curve page
            // is the same object as before. If the overview was showing and could not be rebuilt,
            // nothing matches and the tab component's own choice stands.
            if ((overviewWasCurrent && page == overview.get()) || (! overviewWasCurrent && page == current))
            {
                tabs->setCurrentTabIndex (i);
                break;
            }
        }
    }

    for (auto& cell : cells)
        if (cell != nullptr)
            cell->repaint();
}
