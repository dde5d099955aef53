/*
 * Builds the toolbar's widget tree from the loaded resources, then finds its buttons by name and
 * connects them to the processor, the audition manager and the owner's callbacks. The tree is
 * thrown away and built again when the UI reloads or the channel layout changes, so button
 * pointers are valid only between buildUi() and clearUi(). Lasting state, such as whether Play is
 * on, lives in the processor and is put back into the new buttons. Restore and all-notes-off
 * notifications are passed on to the message thread before they touch a widget.
 */
#include "ui/editor/ApplicationToolbarComponent.h"

#include "common/Log.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/LevelMeter.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/NativeComponentCreatorMap.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/WidgetCreationContext.h"
#include "ui/widgets/WidgetFactory.h"

#include "common/platform/UrlLauncher.h"

juce::String makeAuditionStripName (const juce::String& auditionedPath, const juce::String& editingName,
                                    bool editingModified, const juce::String& untitledText)
{
    juce::String name;

    if (auditionedPath.isNotEmpty())
    {
        // Both separators are looked for, so paths of either style work. "C:\Sounds\Bass.v2.abc"
        // becomes "Bass.v2.abc"; without a separator cut is -1 and the whole text stays.
        const auto cut = juce::jmax (auditionedPath.lastIndexOfChar ('/'), auditionedPath.lastIndexOfChar ('\\'));
        name = auditionedPath.substring (cut + 1);
        // Only the last extension goes, so "Bass.v2.abc" reads "Bass.v2". A name that starts with
        // its only dot becomes empty and ends up as the untitled text.
        const auto dot = name.lastIndexOfChar ('.');
        if (dot >= 0)
            name = name.substring (0, dot);
    }
    else
    {
        name = editingName;
    }

    if (name.isEmpty())
        name = untitledText;

    // The star describes the preset being edited, even while the name shown is that of the
    // auditioned file.
    return editingModified ? "* " + name : name;
}

ApplicationToolbarComponent::ApplicationToolbarComponent (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
    : processor (p), wireRegistry (wires), resources (p.getEditorSide().getResourceManager())
{
    openUrl = [] (const juce::String& url) { return openUrlInBrowser (url); };

    if (resources != nullptr)
        for (const auto& code : resources->getAvailableLocales())
            availableLocales.push_back (code);

    // The creators must be in the map before buildUi(), because the tree may ask for the meter and
    // the indicator while it is being built.
    registerLiveDisplayCreators();

    reloadColours();
    buildUi();

    // A new tree has no bounds yet, hence the explicit resized() after each rebuild. This listener
    // and the next capture this directly, so they have to be removed before the toolbar goes.
    uiReloadListenerId = processor.addUiReloadListener ([this]
    {
        reloadColours();
        clearUi();
        buildUi();
        resized();
        repaint();
    });

    channelLayoutListenerId = processor.addChannelLayoutListener ([this] (const sablor::ChannelLayoutInfo&)
    {
        clearUi();
        buildUi();
        resized();
        repaint();
    });

    // Both can come from a state restore on the host's thread.
    juce::WeakReference<ApplicationToolbarComponent> weak (this);
    // The toolbar may be deleted between the notification and the queued call, so the weak
    // reference is checked again on the message thread.
    stateRestoredListenerId = processor.addStateRestoredListener ([weak]
    {
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* self = weak.get())
                self->refreshPlayFromSettings();
        });
    });

    // The notes are already off, so the button is only brought into line. setLatched() would run
    // the latch handler and write the Play state back to the processor.
    allNotesOffListenerId = processor.addAllNotesOffListener ([weak]
    {
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* self = weak.get())
                if (self->playButton != nullptr)
                    self->playButton->setLatchedSilently (false);
        });
    });
}

ApplicationToolbarComponent::~ApplicationToolbarComponent()
{
    // The manager is not owned; unregistering keeps it from calling a toolbar that is gone.
    if (auditionManager != nullptr)
        auditionManager->removeListener (this);
    auditionManager = nullptr;

    // The live displays go with the tree first; then the creators are cleared, since they capture
    // this and must not be run after the toolbar is gone.
    clearUi();
    Brisolde::NativeComponentWidget::clearCreators (&processor.getEditorSide().getNativeComponentCreators());

    // The unset ids differ: 0 for the reload listener, -1 for the other three.
    if (uiReloadListenerId != 0)
        processor.removeUiReloadListener (uiReloadListenerId);
    if (channelLayoutListenerId != -1)
        processor.removeChannelLayoutListener (channelLayoutListenerId);
    if (stateRestoredListenerId != -1)
        processor.removeStateRestoredListener (stateRestoredListenerId);
    if (allNotesOffListenerId != -1)
        processor.removeAllNotesOffListener (allNotesOffListenerId);

    newPresetDialog.reset();
    resources.reset();
}

void ApplicationToolbarComponent::registerLiveDisplayCreators()
{
    // Into this processor's own map: another instance's toolbar must never make a meter that
    // reads this processor. The made components belong to the widgets that asked for them.
    auto* creators = &processor.getEditorSide().getNativeComponentCreators();

    // Each call makes a new component, so a rebuilt tree gets its own meter and indicator. The
    // name is the key under which the creator is looked up and has to match the layout.
    Brisolde::NativeComponentWidget::registerCreator (
        "toolbar_level_meter", [this]() -> std::unique_ptr<juce::Component>
        { return std::make_unique<LevelMeter> (processor); }, creators);

    Brisolde::NativeComponentWidget::registerCreator (
        "toolbar_midi_indicator", [this]() -> std::unique_ptr<juce::Component>
        { return std::make_unique<MidiActivityIndicator> (processor); }, creators);
}

//==============================================================================
void ApplicationToolbarComponent::buildUi()
{
    if (resources == nullptr)
        return;

    auto* resolver = resources->getPropertyResolver();
    if (resolver == nullptr)
    {
        logError ("ApplicationToolbarComponent: PropertyResolver not available");
        return;
    }

    auto* templates = resources->getTemplateRegistry();
    if (templates == nullptr)
    {
        logError ("ApplicationToolbarComponent: Template registry not available");
        return;
    }

    const auto components = resources->getComponents();
    auto* table = components.getDynamicObject();
    if (table == nullptr)
    {
        logError ("ApplicationToolbarComponent: Components not loaded");
        return;
    }

    // The checks above return before this point and leave an existing tree alone, while a missing
    // container entry leaves the toolbar empty. The listeners have cleared already; a second clear
    // does nothing.
    clearUi();

    if (! table->hasProperty ("application_toolbar_container"))
    {
        logError ("ApplicationToolbarComponent: application_toolbar_container not found in components");
        return;
    }

    const auto node = table->getProperty ("application_toolbar_container");

    // The toolbar is the first surface the editor builds; the types must be known by then.
    registerBuiltinWidgetTypes();

    WidgetCreationContext context;
    context.ownId = "application_toolbar_container";
    context.parameterSource = &processor.getEditorSide().getParameterSource();
    // The same registry is searched by wireControls(), which is how buttons deep in the tree are
    // found by name.
    context.wireRegistry = &wireRegistry;
    context.tint = tintState;
    context.nativeCreators = &processor.getEditorSide().getNativeComponentCreators();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();

    rootWidget = std::make_unique<BoxLayoutWidget> (node, *resolver, *templates, context);
    rootWidget->applyPreferredSize (node);
    addAndMakeVisible (*rootWidget);

    // The order matters: the latch handler has to be in place before the stored Play state is put
    // into the button, or latching would not reach the processor.
    wireControls();
    refreshPlayFromSettings();
}

void ApplicationToolbarComponent::clearUi()
{
    // These pointers refer to widgets owned by the tree, so they are nulled before it is
    // destroyed. Code that runs without a tree relies on the null checks.
    newPresetButton = savePresetButton = playButton = burgerButton = nullptr;
    auditionPreviousButton = auditionFilterButton = auditionNextButton = auditionNameButton = auditionCloseButton = nullptr;
    rootWidget.reset();
}

void ApplicationToolbarComponent::wireControls()
{
    // A button that the layout leaves out is not found and simply stays unconnected. This one is
    // not kept in a member, as nothing refers to it later.
    if (auto* b = findButtonWidget (wireRegistry, "toolbar_stop"))
        b->onClick = [this] { stop(); };

    if ((burgerButton = findButtonWidget (wireRegistry, "toolbar_burger")) != nullptr)
        burgerButton->onClick = [this] { showMenu(); };

    if ((newPresetButton = findButtonWidget (wireRegistry, "toolbar_new_preset")) != nullptr)
        newPresetButton->onClick = [this] { requestNewPreset(); };

    if ((savePresetButton = findButtonWidget (wireRegistry, "toolbar_save_preset")) != nullptr)
        savePresetButton->onClick = [this]
        {
            // The callback is tested at click time, so the owner may set it after the toolbar has
            // been built.
            if (onSavePreset)
                onSavePreset();
        };

    if ((playButton = findButtonWidget (wireRegistry, "toolbar_play")) != nullptr)
        playButton->onLatchChanged = [this] (bool on)
        {
            // The setting is stored before the note starts or stops; a rebuilt button takes its
            // latch from this stored value.
            processor.setToolbarPlayEnabled (on);
            // After a restore the button latches again over the note the restore has started.
            if (on)
                processor.ensureToolbarPlayActive();
            else
                processor.setToolbarPlayActive (false);
        };

    wireAuditionStrip();
}

// Runs for each new tree and again when a manager is set. Assigning the handlers twice is
// harmless, since each assignment replaces the last.
void ApplicationToolbarComponent::wireAuditionStrip()
{
    auditionPreviousButton = findButtonWidget (wireRegistry, "audition_left_arrow");
    auditionFilterButton = findButtonWidget (wireRegistry, "audition_filter_icon");
    auditionNextButton = findButtonWidget (wireRegistry, "audition_right_arrow");
    auditionNameButton = findButtonWidget (wireRegistry, "audition_preset_name");
    auditionCloseButton = findButtonWidget (wireRegistry, "audition_close_icon");

    if (auditionPreviousButton != nullptr)
        auditionPreviousButton->onClick = [this]
        {
            // The manager is looked up on each click, so replacing or removing it needs no new
            // handler.
            if (auditionManager != nullptr)
                auditionManager->previous();
        };

    if (auditionNextButton != nullptr)
        auditionNextButton->onClick = [this]
        {
            if (auditionManager != nullptr)
                auditionManager->next();
        };

    if (auditionCloseButton != nullptr)
        auditionCloseButton->onClick = [this]
        {
            if (auditionManager != nullptr)
                auditionManager->cancelAudition();
        };

    if (auditionNameButton != nullptr)
    {
        auditionNameButton->onClick = [this]
        {
            if (onRevealAuditionPreset)
                onRevealAuditionPreset();
        };
        auditionNameButton->onDoubleClick = [this] { toggleCompareWithSaved(); };
    }

    if (auditionFilterButton != nullptr)
        auditionFilterButton->onClick = [this]
        {
            // The manager's filter is cleared first, so the callback already sees the list without
            // it.
            if (auditionManager != nullptr)
                auditionManager->clearFilter();

            if (onAuditionFilterCleared)
                onAuditionFilterCleared();
        };

    refreshAuditionStrip();
}

// The manager stays owned by the caller. The destructor still unregisters through this pointer, so
// the manager must outlive the toolbar or be replaced with null first.
void ApplicationToolbarComponent::setAuditionManager (IAuditionControl* manager)
{
    if (auditionManager != nullptr)
        auditionManager->removeListener (this);

    auditionManager = manager;

    if (auditionManager != nullptr)
    {
        auditionManager->addListener (this);
        wireAuditionStrip();
    }
}

void ApplicationToolbarComponent::auditionStateChanged()
{
    refreshAuditionStrip();
    repaint();
}

void ApplicationToolbarComponent::refreshAuditionStrip()
{
    if (auditionManager == nullptr)
    {
        // Without a manager there is no list and no filter.
        for (auto* b : { auditionPreviousButton, auditionNextButton, auditionFilterButton })
            if (b != nullptr)
                b->setWidgetEnabled (false);

        if (auditionCloseButton != nullptr)
            auditionCloseButton->setVisible (false);

        // With both names empty this gives the untitled text without a star.
        if (auditionNameButton != nullptr)
            auditionNameButton->setLabelText (
                makeAuditionStripName ({}, {}, false, localise ("$locales.application_toolbar.audition_untitled", "Untitled")));
        return;
    }

    // One answer serves both arrows, so previous and next are enabled or disabled together.
    const bool canStep = auditionManager->canGoNext();
    for (auto* b : { auditionPreviousButton, auditionNextButton })
        if (b != nullptr)
            b->setWidgetEnabled (canStep);

    if (auditionFilterButton != nullptr)
        auditionFilterButton->setWidgetEnabled (auditionManager->hasFilter());

    if (auditionCloseButton != nullptr)
        auditionCloseButton->setVisible (auditionManager->isAuditioning());

    // Without an audition file the path is empty, and makeAuditionStripName() then shows the name
    // of the edited preset.
    if (auditionNameButton != nullptr)
        auditionNameButton->setLabelText (
            makeAuditionStripName (auditionManager->getCurrentAuditionFile().getFullPathName(),
                                   auditionManager->getEditingPresetName(), auditionManager->isPresetModified(),
                                   localise ("$locales.application_toolbar.audition_untitled", "Untitled")));
}

void ApplicationToolbarComponent::toggleCompareWithSaved()
{
    if (auditionManager != nullptr)
        auditionManager->toggleCompareWithSaved();
}

//==============================================================================
void ApplicationToolbarComponent::refreshPlayFromSettings()
{
    // This latch call may run the button's handler: with Play stored on, the setting is written
    // again and the processor makes sure that the note is sounding.
    if (playButton != nullptr)
        playButton->setLatched (processor.getToolbarPlayEnabled());
}

void ApplicationToolbarComponent::stopPlay()
{
    if (! processor.getToolbarPlayEnabled())
        return;

    // Unlatching runs the handler, which stores Play off and ends the note. Without a button the
    // same two steps are done directly.
    if (playButton != nullptr)
    {
        playButton->setLatched (false);
    }
    else
    {
        processor.setToolbarPlayEnabled (false);
        processor.setToolbarPlayActive (false);
    }
}

void ApplicationToolbarComponent::stop()
{
    // Play is released through its own handler first, so the setting and the note are off before
    // the processor stops the rest.
    if (playButton != nullptr && playButton->isLatched())
        playButton->setLatched (false);

    // Recording off, every note off (Play stored off), no layer selected, engine reset.
    processor.stopAllAndRequestReset();

    // Called last, when the processor has already been told to stop.
    if (onStop)
        onStop();
}

// Ends an audition, gives up while a layer records or the question is already open, and then
// either resets at once or asks first. Without a manager it cannot tell whether anything changed,
// so it asks.
void ApplicationToolbarComponent::requestNewPreset()
{
    // The user's own state comes back first; it is what the question is about.
    if (auditionManager != nullptr && auditionManager->isAuditioning())
        auditionManager->cancelAudition();

    // One recording layer is enough to drop the request. An audition cancelled above stays
    // cancelled even then.
    for (int layer = 0; layer < 8; ++layer)
        if (processor.isLayerRecording (layer))
            return;

    if (newPresetConfirmationOpen)
        return;

    // Every edit marks the preset modified (parameters, curves, units, learn mappings, finished
    // recordings): with nothing changed since the start, a load or a save there is nothing to lose.
    if (auditionManager != nullptr && ! auditionManager->isPresetModified())
    {
        performNewPreset();
        return;
    }

    // Blocks a second dialog while this one is open. Both callbacks have to clear the flag, or
    // later requests would be ignored.
    newPresetConfirmationOpen = true;

    // The callbacks run from inside the dialog and so do not delete it; it is kept until the next
    // question replaces it or the toolbar is destroyed.
    newPresetDialog = std::make_unique<ConfirmationDialog> (
        processor,
        localise ("$locales.preset_browser.new_preset_confirm_title", "New Preset"),
        localise ("$locales.preset_browser.new_preset_confirm_message",
                  "This will reset all parameters and clear all layers. Unsaved changes will be lost."),
        localise ("$locales.preset_browser.new_preset_confirm_button", "Reset"),
        localise ("$locales.preset_browser.new_preset_cancel_button", "Cancel"));

    newPresetDialog->onConfirm = [this]
    {
        newPresetConfirmationOpen = false;
        performNewPreset();
    };
    newPresetDialog->onCancel = [this] { newPresetConfirmationOpen = false; };

    // Shown over the parent, so that the overlay is not confined to the toolbar's strip; the
    // toolbar itself serves when there is no parent.
    newPresetDialog->show (getParentComponent() != nullptr ? getParentComponent() : this);
}

// The steps depend on their order: suppression has to be on before the reset changes parameters,
// and the manager learns of the new preset before onNewPresetCreated runs.
void ApplicationToolbarComponent::performNewPreset()
{
    // The reset's parameter changes must not mark the new preset modified.
    if (auditionManager != nullptr)
        auditionManager->suppressModificationForLoad();

    processor.resetToCleanStateAndNotify();

    // The empty File stands for a preset that does not come from a file.
    if (auditionManager != nullptr)
        auditionManager->presetLoaded (juce::File());

    if (onNewPresetCreated)
        onNewPresetCreated();
}

//==============================================================================
bool ApplicationToolbarComponent::isAccessibleTheme() const
{
    return resources != nullptr
        && (resources->isNamespaceActive ("accessible-light") || resources->isNamespaceActive ("accessible-dark"));
}

bool ApplicationToolbarComponent::usesLightTheme() const
{
    if (resources == nullptr)
        return true;

    // A theme counts as light unless one of these two namespaces is active, so a further dark
    // theme has to be added here.
    return ! (resources->isNamespaceActive ("neumorphic-dark") || resources->isNamespaceActive ("accessible-dark"));
}

void ApplicationToolbarComponent::reloadColours()
{
    // Without a resolver the previous colours stay in use.
    if (resources != nullptr)
        if (auto* resolver = resources->getPropertyResolver())
        {
            backgroundColour = resolver->resolveColour ("$semantics.background.default");
            textColour = resolver->resolveColour ("$semantics.text.primary");
        }

    repaint();
}

void ApplicationToolbarComponent::refreshStyle()
{
    // Refreshes the existing widgets in place, so button pointers and handlers stay valid, unlike
    // after a rebuild.
    if (rootWidget != nullptr)
        rootWidget->refresh();

    repaint();
}

juce::Colour ApplicationToolbarComponent::tinted (juce::Colour c) const
{
    // The stored colours stay untinted and the tint is applied while painting, so a changed tint
    // needs a repaint but no reload.
    return tintState != nullptr ? tintColour (c, juce::Colour (tintState->colour), tintState->amount) : c;
}

void ApplicationToolbarComponent::paint (juce::Graphics& g)
{
    g.fillAll (tinted (backgroundColour));

    if (isAccessibleTheme())
    {
        g.setColour (tinted (textColour));
        // The half pixel centres the line on the bottom row: at height 40, y is 39.5 and the
        // stroke covers 39 to 40.
        const auto y = (float) getHeight() - 0.5f;
        g.drawLine (0.0f, y, (float) getWidth(), y, 1.0f);
    }
}

void ApplicationToolbarComponent::resized()
{
    if (rootWidget != nullptr)
        rootWidget->setBounds (getLocalBounds());

    repaint();
}

juce::String ApplicationToolbarComponent::localise (const juce::String& key, const juce::String& fallback) const
{
    if (resources != nullptr)
        if (auto* resolver = resources->getPropertyResolver())
        {
            const auto text = resolver->resolve (key);
            // An empty text or the key itself counts as not found and gives the fallback.
            if (text.isNotEmpty() && text != key)
                return text;
        }

    return fallback;
}
