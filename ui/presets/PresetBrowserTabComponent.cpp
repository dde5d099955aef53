/*
 * Runs the preset browser tab: it builds a widget tree from the component resources, lays native
 * parts over named placeholders in it, and keeps a filtered, sorted preset list in step with the
 * tag store and the folder on disk. Filter changes edit selectedTags, searchText or expandSynonyms
 * and end in refreshPresetList, which rescans, filters, sorts and puts the selection back. Row
 * numbers are indexes into filteredEntries, so rows must be read again after a refresh. Widget
 * pointers are borrowed from the tree, and tearDownUI must clear them before the tree goes.
 */
#include "ui/presets/PresetBrowserTabComponent.h"

#include "common/Log.h"
#include "common/ProductFolders.h"
#include "persistence/PresetBrowserData.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/PresetNameDialog.h"
#include "ui/presets/TagComponents.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TintSettings.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/PreparedComponentInstantiation.h"
#include "ui/widgets/TextAreaWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "processor/ProcessorStateStore.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const browserLogContext = "PresetBrowser";
constexpr int viewportScrollBarThickness = 4;

// One rescan at a time: a rescan tells the listeners, whose refresh would rescan again.
bool rescanRunning = false;

// Pairs a translation key with the English text used when the translation does not fit. The
// built-in text also fixes how many numbers a translation must take, so changing its conversions
// changes which translations are accepted.
struct MatchCountKey
{
    const char* key;
    const char* builtIn;
};

constexpr MatchCountKey matchAllOne { "$locales.preset_browser.match_all_one", "%d preset" };
constexpr MatchCountKey matchesAll { "$locales.preset_browser.matches_all", "%d presets" };
// Chosen when one preset out of several matches, for example "1 of 12 presets"; the noun follows
// the total, which is why it stays plural.
constexpr MatchCountKey matchOfTotalOne { "$locales.preset_browser.match_of_total_one", "%d of %d presets" };
constexpr MatchCountKey matchesOfTotal { "$locales.preset_browser.matches_of_total", "%d of %d presets" };

/** Counts the number conversions of a format, or -1 when it holds anything but %d, %i, %%. */
int countNumberConversions (const juce::String& format)
{
    int count = 0;
    for (auto p = format.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '%')
            continue;
        // For a percent sign at the very end this reads the terminator, which matches neither test
        // below, so the format is rejected with -1.
        const auto next = p.getAndAdvance();
        if (next == 'd' || next == 'i')
            ++count;
        else if (next != '%')
            return -1;
    }
    return count;
}

// Puts the numbers in from left to right: "%d of %d presets" with 3 and 120 becomes "3 of 120
// presets". Surplus numbers are ignored and surplus conversions vanish. The format must not end in
// a lone percent sign, because the character after one is read without a check; formatMatchCount
// counts the conversions first.
juce::String substituteNumbers (const juce::String& format, std::initializer_list<int> numbers)
{
    juce::String result;
    auto number = numbers.begin();
    for (auto p = format.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != '%')
        {
            result += juce::String::charToString (c);
            continue;
        }
        // The conversion letter is swallowed without being looked at, so even %s would take a
        // number here.
        const auto next = p.getAndAdvance();
        if (next == '%')
            result += "%";
        else if (number != numbers.end())
            result += juce::String (*number++);
    }
    return result;
}

juce::StringArray toStringArray (const std::set<std::string>& tags)
{
    juce::StringArray result;
    for (const auto& tag : tags)
        result.add (juce::String::fromUTF8 (tag.c_str()));
    return result;
}

// Runs the function at once when already on the message thread, otherwise posts it there. The
// posted call holds only a weak reference, so it does nothing if the component has been deleted by
// the time it is delivered. The function is copied into the message and must not capture
// references to the caller's locals.
template <typename Component, typename Function>
void onMessageThread (Component* component, Function&& function)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        function (*component);
        return;
    }
    juce::MessageManager::callAsync ([weak = juce::WeakReference<Component> (component), function]
    {
        if (auto* c = weak.get())
            function (*c);
    });
}
} // namespace

//==============================================================================
TagViewportFadeOverlay::TagViewportFadeOverlay (PresetBrowserTabComponent& owner, std::shared_ptr<ResourceManager> r)
    : tab (owner), resources (std::move (r))
{
}

void TagViewportFadeOverlay::paint (juce::Graphics& g)
{
    if (! showLeftFade && ! showRightFade)
        return;

    // Tinted at paint time, so the fade blends into the same background that the tab's own paint
    // fills in.
    const auto colour = tab.tinted (tab.getColours().tabBackground);
    constexpr float fade = 15.0f;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (showLeftFade)
    {
        // Opaque at the outer edge and clear 15 pixels in, so tags seem to slide under the border;
        // the right side mirrors this.
        g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour.withAlpha (0.0f), fade, 0.0f, false));
        g.fillRect (0.0f, 0.0f, fade, h);
    }
    if (showRightFade)
    {
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.0f), w - fade, 0.0f, colour, w, 0.0f, false));
        g.fillRect (w - fade, 0.0f, fade, h);
    }
}

//==============================================================================
PresetBrowserTabComponent::PresetBrowserTabComponent (CorvaneAudioProcessor& p, PresetLibrary& l, WidgetWireRegistry& w)
    : PresetBrowserTabComponent (p, nullptr, &l, w)
{
}

// Makes a private library around the given model, for a caller that has no library to share.
PresetBrowserTabComponent::PresetBrowserTabComponent (CorvaneAudioProcessor& p, PresetBrowserModel& m,
                                                      WidgetWireRegistry& w)
    : PresetBrowserTabComponent (p, std::make_unique<PresetLibrary> (m, getPresetBrowserDataDirectory()), nullptr, w)
{
}

// Both public constructors end here, with either an owned library or a shared one. The library
// reference may bind to *ownLibrary, so ownLibrary must stay declared before library in the class:
// members are initialised in declaration order, not in the order written here.
PresetBrowserTabComponent::PresetBrowserTabComponent (CorvaneAudioProcessor& p, std::unique_ptr<PresetLibrary> own,
                                                      PresetLibrary* shared, WidgetWireRegistry& w)
    : processor (p), ownLibrary (std::move (own)), library (shared != nullptr ? *shared : *ownLibrary),
      model (library.getModel()), wires (w)
{
    // The library has scanned already and hears of every scan before this tab does.
    model.addListener (this);
    library.getDirectory().addListener (this);

    resources = processor.getEditorSide().getResourceManager();
    // The listeners above are already registered at this point, so the callbacks must cope with a
    // tab that has no widgets, table or resolver. The null checks throughout the class serve that
    // state.
    if (resources == nullptr)
    {
        showError ("Resource manager not initialized");
        return;
    }

    // Must come before buildUI, whose creation context hands these creators to the widget tree.
    // buildUI then expects to find a TableListBox hosted inside preset_list_native.
    Brisolde::NativeComponentWidget::registerCreator (
        "PresetListTable", []() -> std::unique_ptr<juce::Component> { return std::make_unique<juce::TableListBox>(); },
        &processor.getEditorSide().getNativeComponentCreators());

    buildUI();

    // A reload that arrives while the tab is hidden only sets pendingRebuild; visibilityChanged
    // does the rebuild once the tab shows again. The listener captures this, so the destructor has
    // to remove it.
    uiReloadListenerId = processor.addUiReloadListener ([this]
    {
        onMessageThread (this, [] (PresetBrowserTabComponent& tab)
        {
            if (tab.isShowing())
                tab.rebuildAfterReload();
            else
                tab.pendingRebuild = true;
        });
    });

    tintListenerId = processor.addTintListener ([this]
    {
        onMessageThread (this, [] (PresetBrowserTabComponent& tab)
        {
            // The table holds colours that were tinted when they were set, so they need setting
            // again; what the tab paints itself picks the new tint up from the repaint.
            tab.applyTintToTable();
            tab.repaint();
        });
    });

    // The directory's own scan serves the whole construction: the refreshes below reuse it.
    const auto wasRunning = rescanRunning;
    rescanRunning = true;
    rebuildTagIndexFromDirectory();
    refreshFromModel();
    // The earlier value is put back rather than plain false, so a tab constructed during a rescan
    // does not lower the guard for the rescan still in progress.
    rescanRunning = wasRunning;

    // Needs allEntries and filteredEntries filled by the refreshes above, because it looks the
    // preset up in both.
    restoreLoadedPreset();
}

// Callbacks are cut off first, so nothing calls into a half-destroyed tab. tearDownUI then
// detaches from the table while the widget tree still owns it. The table model and header look
// outlive the tree because the table points to both.
PresetBrowserTabComponent::~PresetBrowserTabComponent()
{
    if (uiReloadListenerId != 0)
        processor.removeUiReloadListener (uiReloadListenerId);
    if (tintListenerId != 0)
        processor.removeTintListener (tintListenerId);

    if (tagViewport != nullptr)
        tagViewport->getHorizontalScrollBar().removeListener (this);

    model.removeListener (this);
    library.getDirectory().removeListener (this);

    tearDownUI();

    rootWidget.reset();
    tableModel.reset();
    headerLookAndFeel.reset();
    errorLabel.reset();
}

//==============================================================================
juce::Colour PresetBrowserTabComponent::tinted (juce::Colour colour) const
{
    const auto& tint = processor.getEditorSide().getTintState();
    return tintColour (colour, juce::Colour (tint.colour), tint.amount);
}

// Falls back to the built-in text when there is no resolver, when the result is empty, and when
// the key comes back unchanged, which is taken to mean that no translation was found.
juce::String PresetBrowserTabComponent::localised (const juce::String& key, const juce::String& builtIn) const
{
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    if (resolver == nullptr)
        return builtIn;
    const auto text = resolver->resolve (key);
    return text.isEmpty() || text == key ? builtIn : text;
}

Widget* PresetBrowserTabComponent::findWidget (const juce::String& wireName) const
{
    return wires.find (wireName);
}

// Replaces any earlier message. The closing call to resized gives the label the whole tab, which
// happens only while there is no root widget.
void PresetBrowserTabComponent::showError (const juce::String& message)
{
    logError (message, browserLogContext);

    errorLabel = std::make_unique<juce::Label>();
    errorLabel->setText (message, juce::dontSendNotification);
    errorLabel->setJustificationType (juce::Justification::centred);
    errorLabel->setColour (juce::Label::textColourId, juce::Colour (0xFFFF0000));
    errorLabel->setFont (makeApplicationFont (16.0f * getFontScale(), juce::Font::plain));
    addAndMakeVisible (*errorLabel);
    resized();
}

//==============================================================================
void PresetBrowserTabComponent::buildUI()
{
    // Resources, resolver, templates and components are all checked before the existing interface
    // is dismantled, so a failure in any of these leaves the current members as they were.
    if (resources == nullptr)
    {
        showError ("Resource manager not available");
        return;
    }

    auto* resolver = resources->getPropertyResolver();
    if (resolver == nullptr)
    {
        showError ("PropertyResolver not available");
        return;
    }

    auto* templates = resources->getTemplateRegistry();
    if (templates == nullptr)
    {
        showError ("Template registry not available");
        return;
    }

    const auto components = resources->getComponents();
    if (! components.isObject())
    {
        showError ("Components not loaded");
        return;
    }

    // Same order as in the destructor: detach from the table, delete the tree that holds it, then
    // free the model and header look it pointed to.
    tearDownUI();
    rootWidget.reset();
    tableModel.reset();
    headerLookAndFeel.reset();

    registerBuiltinWidgetTypes();

    WidgetCreationContext context;
    context.parentPath = "preset_browser_container";
    context.parameterSource = &processor.getEditorSide().getParameterSource();
    context.wireRegistry = &wires;
    context.tint = &processor.getEditorSide().getTintState();
    context.nativeCreators = &processor.getEditorSide().getNativeComponentCreators();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();

    // A component prepared earlier is preferred. If there is none, or it does not yield a
    // BoxLayoutWidget, rootWidget stays null and the tree is built from the component description
    // below.
    if (const auto* prepared = resources->findPreparedComponent ("preset_browser_container"))
    {
        auto widget = instantiatePreparedComponent (*prepared, *resolver, *templates, context);
        if (dynamic_cast<BoxLayoutWidget*> (widget.get()) != nullptr)
        {
            // Ownership moves from the generic pointer to the typed one; the static cast is valid
            // because the dynamic cast above has just succeeded on the same object.
            rootWidget.reset (static_cast<BoxLayoutWidget*> (widget.release()));
            rootWidget->applyPreferredSize (prepared->node);
        }
    }

    if (rootWidget == nullptr)
    {
        const auto node = components.getProperty ("preset_browser_container", juce::var());
        if (node.isVoid() || node.isUndefined())
        {
            showError ("preset_browser_container not found in components");
            return;
        }
        rootWidget = std::make_unique<BoxLayoutWidget> (node, *resolver, *templates, context);
        rootWidget->applyPreferredSize (node);
    }

    addAndMakeVisible (*rootWidget);

    // The lookups from here on give borrowed pointers, null when a layout lacks the widget or
    // names another kind. A layout may therefore leave parts out, and code using these members has
    // to check them first.
    detailsBox = dynamic_cast<BoxLayoutWidget*> (findWidget ("preset_details_inner"));

    if (auto* native = dynamic_cast<Brisolde::NativeComponentWidget*> (findWidget ("preset_list_native")))
        presetTable = dynamic_cast<juce::TableListBox*> (native->getHostedComponent());

    if ((saveButton = dynamic_cast<ButtonWidget*> (findWidget ("preset_save_btn"))) != nullptr)
        saveButton->onClick = [this] { savePresetWithPrompt(); };

    if ((directoryButton = dynamic_cast<ButtonWidget*> (findWidget ("preset_directory_btn"))) != nullptr)
        directoryButton->onClick = [this] { chooseLibraryFolder(); };

    if ((loadButton = dynamic_cast<ButtonWidget*> (findWidget ("preset_load_btn"))) != nullptr)
        loadButton->onClick = [this]
        {
            // getSelectedRow gives -1 for several selected rows as well as for none, so the button
            // loads only when exactly one row is selected.
            const auto row = getSelectedRow();
            if (row != -1)
                loadPresetAtRow (row);
        };

    if ((addTagButton = dynamic_cast<ButtonWidget*> (findWidget ("preset_add_tag_btn"))) != nullptr)
        addTagButton->onClick = [this] { addTagsToSelectedPresets(); };

    if ((searchField = dynamic_cast<TextEditWidget*> (findWidget ("preset_search_input"))) != nullptr)
    {
        // The field remembers its text across builds; the filter in effect is the tab's.
        searchField->setText (searchText);
        // Attached after the text is put back, so restoring it does not run setSearchText through
        // this handler while the table is still to be set up.
        searchField->onTextChange = [this] (const juce::String& text) { setSearchText (text); };
    }

    if ((includeSimilarToggle = dynamic_cast<ToggleWidget*> (findWidget ("preset_include_similar_toggle"))) != nullptr)
        includeSimilarToggle->onToggle = [this] (bool on) { setSynonymExpansion (on); };

    if ((tagInput = dynamic_cast<TextEditWidget*> (findWidget ("preset_tag_input"))) != nullptr)
        tagInput->onReturnPressed = [this]
        {
            addTagsToSelectedPresets();
            return true;
        };

    if ((authorField = dynamic_cast<TextEditWidget*> (findWidget ("preset_author_edit"))) != nullptr)
    {
        authorPlaceholder = authorField->getPlaceholder();
        authorField->onTextChange = [this] (const juce::String&)
        {
            // The pane's own updates are no edits.
            if (updatingDetails)
                return;
            authorEdited = true;
            commitDetailsEdits();
        };
    }

    if ((notesField = dynamic_cast<TextAreaWidget*> (findWidget ("preset_notes_edit"))) != nullptr)
    {
        notesPlaceholder = notesField->getPlaceholder();
        notesField->onTextChange = [this] (const juce::String&)
        {
            // Same guard as for the author field. Author and notes each have their own flag, so an
            // edit to one does not mark the other as changed.
            if (updatingDetails)
                return;
            notesEdited = true;
            commitDetailsEdits();
        };
    }

    setUpTable();

    // Makes a row that scrolls sideways only. Passing false to setViewedComponent leaves the
    // content owned by its own pointer, so whoever frees the pair must reset the viewport before
    // the content, as tearDownUI does.
    const auto makeRowViewport = [this] (std::unique_ptr<juce::Viewport>& viewport, std::unique_ptr<juce::Component>& content)
    {
        content = std::make_unique<juce::Component>();
        viewport = std::make_unique<juce::Viewport>();
        viewport->setViewedComponent (content.get(), false);
        viewport->setScrollBarsShown (false, true, false, false);
        viewport->setScrollBarThickness (viewportScrollBarThickness);
        addAndMakeVisible (*viewport);
    };

    makeRowViewport (tagViewport, tagContent);
    tagViewport->getHorizontalScrollBar().addListener (this);
    tagFadeOverlay = std::make_unique<TagViewportFadeOverlay> (*this, resources);
    // The overlay lies on top of the tag row; without this it would swallow the clicks meant for
    // the tag buttons below it.
    tagFadeOverlay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*tagFadeOverlay);

    makeRowViewport (filterChipViewport, filterChipContent);

    matchCountLabel = std::make_unique<juce::Label>();
    matchCountLabel->setFont (makeApplicationFont (10.0f * getFontScale(), juce::Font::plain));
    matchCountLabel->setColour (juce::Label::textColourId, tinted (resolver->resolveColour ("$semantics.text.secondary")));
    addAndMakeVisible (*matchCountLabel);

    applyThemeColours();
    // The viewports, overlay and label made above have no bounds of their own until resized places
    // them over their placeholders.
    resized();
}

// Prepares the table for a fresh build. The order matters: columns first, then the stored header
// state, then the sort order, and only then the header listener. It runs again after each rebuild
// because the table is then a new object.
void PresetBrowserTabComponent::setUpTable()
{
    tableModel = std::make_unique<PresetTableModel> (*this, filteredEntries, resources, loadedPresetFile);

    if (presetTable == nullptr)
        return;

    presetTable->setName ("PresetList");
    presetTable->setModel (tableModel.get());

    auto& header = presetTable->getHeader();
    using H = juce::TableHeaderComponent;
    // Minimum and maximum are equal and the resizable flag is left out, so this column stays 32
    // pixels wide. In the columns below, -1 as the maximum means no upper limit.
    header.addColumn ("", presetcolumns::liked, 32, 32, 32,
                      H::visible | H::draggable | H::appearsOnColumnMenu | H::sortable);
    header.addColumn ("Name", presetcolumns::name, 200, 100, -1);
    header.addColumn ("Created", presetcolumns::created, 100, 60, -1);
    header.addColumn ("Modified", presetcolumns::modified, 100, 60, -1);
    header.addColumn ("Author", presetcolumns::author, 80, 50, -1);
    header.addColumn ("Notes", presetcolumns::notes, 100, 50, -1);
    header.addColumn ("Tags", presetcolumns::tags, 120, 60, -1);
    header.setStretchToFitActive (true);

    // Raised before the header is touched, so that saveTableHeaderState ignores changes caused by
    // the restore. The columns must already exist, because the stored state is matched to them by
    // id.
    restoringHeader = true;
    const auto stored = processor.getPresetTableHeaderState();
    if (stored.isNotEmpty())
        header.restoreFromString (stored);
    // Column id 0 means that no column is sorted, as on a first run or with a stored state that
    // names none; the list then starts by name, ascending.
    if (header.getSortColumnId() == 0)
        header.setSortColumnId (presetcolumns::name, true);

    // The header reports the restore later, from its own pending update; the flag stays up
    // until that has been delivered, so the restore itself is never stored.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PresetBrowserTabComponent> (this)]
    {
        if (auto* tab = weak.get())
            tab->restoringHeader = false;
    });

    // The header's own notice comes later, so the model is told the order directly and does not
    // start out with a different one from the arrow shown in the header.
    tableModel->sortOrderChanged (header.getSortColumnId(), header.isSortedForwards());

    header.addListener (this);
    headerLookAndFeel = std::make_unique<PresetTableHeaderLookAndFeel>();
    // The header keeps a plain pointer to this object, so it must be set back to null before
    // headerLookAndFeel is freed; tearDownUI does that.
    header.setLookAndFeel (headerLookAndFeel.get());

    applyTintToTable();

    presetTable->setRowHeight (22);
    presetTable->setMultipleSelectionEnabled (true);
    presetTable->addKeyListener (this);
}

// Stores finished, tinted colours in the table and its header, so it has to run again after each
// tint change. Without a resolver it falls back to the untinted values in colours and tints those
// the same way.
void PresetBrowserTabComponent::applyTintToTable()
{
    if (presetTable == nullptr)
        return;

    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    const auto pick = [&] (const char* reference, juce::Colour fallback)
    { return tinted (resolver != nullptr ? resolver->resolveColour (reference) : fallback); };

    presetTable->setColour (juce::ListBox::backgroundColourId,
                            pick ("$semantics.preset_browser.list.background", colours.listBackground));
    auto& header = presetTable->getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId,
                      pick ("$semantics.background.default", colours.headerBackground));
    header.setColour (juce::TableHeaderComponent::textColourId, pick ("$semantics.text.secondary", colours.headerText));
    header.setColour (juce::TableHeaderComponent::outlineColourId,
                      pick ("$semantics.separator.dark", colours.headerOutline));
    presetTable->repaint();
}

// Detaches the tab from its widgets and frees the components it made itself. It leaves rootWidget
// to the caller, and must run while that tree is alive because it still calls into the table.
// Calling it twice is harmless, since the pointers are null the second time. The filter state is
// untouched and so survives a rebuild.
void PresetBrowserTabComponent::tearDownUI()
{
    if (tagViewport != nullptr)
        tagViewport->getHorizontalScrollBar().removeListener (this);

    if (presetTable != nullptr)
    {
        presetTable->removeKeyListener (this);
        presetTable->getHeader().removeListener (this);
        presetTable->getHeader().setLookAndFeel (nullptr);
        presetTable = nullptr;
    }

    detailsBox = nullptr;
    saveButton = directoryButton = loadButton = addTagButton = nullptr;
    searchField = tagInput = authorField = nullptr;
    notesField = nullptr;
    includeSimilarToggle = nullptr;

    tagButtons.clear();
    // Emptied along with the buttons. If the old set were kept, the next refresh would find it
    // equal to the model's tags and never create new buttons.
    knownTags.clear();
    noTagsLabel.reset();
    filterChips.clear();
    tagFadeOverlay.reset();
    // The viewport goes before the content it shows, because it holds only a pointer to it.
    tagViewport.reset();
    tagContent.reset();
    filterChipViewport.reset();
    filterChipContent.reset();
    detailHeart.reset();
    detailChips.clear();
    detailChipsViewport.reset();
    detailChipsContent.reset();
    tagsContainerHeight = 0;
    matchCountLabel.reset();
}

void PresetBrowserTabComponent::applyThemeColours()
{
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    if (resolver == nullptr)
        return;

    // Maps each colour to its theme reference. Two members may share a reference, as tabBackground
    // and headerBackground do. The values are stored untinted, and without a resolver the previous
    // ones stay in place.
    const std::pair<juce::Colour*, const char*> references[] = {
        { &colours.itemBackground, "$semantics.preset_browser.list.item_background" },
        { &colours.itemSelected, "$semantics.preset_browser.list.item_selected" },
        { &colours.itemText, "$semantics.preset_browser.list.item_text" },
        { &colours.itemSelectedText, "$semantics.preset_browser.list.item_selected_text" },
        { &colours.secondaryText, "$semantics.text.secondary" },
        { &colours.loadedIndicator, "$semantics.preset_browser.list.loaded_indicator" },
        { &colours.heartLiked, "$semantics.preset_browser.heart.liked" },
        { &colours.heartUnliked, "$semantics.preset_browser.heart.unliked" },
        { &colours.primaryText, "$semantics.text.primary" },
        { &colours.tabBackground, "$semantics.background.default" },
        { &colours.listBackground, "$semantics.preset_browser.list.background" },
        { &colours.headerBackground, "$semantics.background.default" },
        { &colours.headerText, "$semantics.text.secondary" },
        { &colours.headerOutline, "$semantics.separator.dark" },
    };

    for (const auto& [colour, reference] : references)
        *colour = resolver->resolveColour (reference);

    repaint();
}

// The tag filter and search text live in the tab rather than in the widgets, so they carry over.
// The row selection belongs to the old table and does not: after a successful build the refresh
// selects the first row, if there is one.
void PresetBrowserTabComponent::rebuildAfterReload()
{
    pendingRebuild = false;
    tearDownUI();
    buildUI();
    applyThemeColours();
    refreshFromModel();
    resized();
    repaint();
}

//==============================================================================
void PresetBrowserTabComponent::paint (juce::Graphics& g)
{
    g.fillAll (tinted (colours.tabBackground));
}

juce::Rectangle<int> PresetBrowserTabComponent::boundsOfPlaceholder (const juce::String& wireName) const
{
    auto* widget = findWidget (wireName);
    // The registry may know a widget that does not sit inside this tab; its position would mean
    // nothing here, so it counts as missing.
    if (widget == nullptr || ! isParentOf (widget))
        return {};

    auto bounds = widget->getBounds();
    // Adds up parent offsets until the tab itself is reached, turning local bounds into tab
    // coordinates. A widget at (10, 5) in a box at (20, 40) directly on the tab ends up at (30,
    // 45).
    for (auto* parent = widget->getParentComponent(); parent != nullptr && parent != this;
         parent = parent->getParentComponent())
        bounds += parent->getPosition();
    return bounds;
}

void PresetBrowserTabComponent::resized()
{
    if (rootWidget == nullptr)
    {
        if (errorLabel != nullptr)
            errorLabel->setBounds (getLocalBounds());
        return;
    }

    // Must come first: laying out the tree gives the placeholders the bounds that are read below.
    rootWidget->setBounds (getLocalBounds());

    // Lays a component over its placeholder and returns the area used. The result is empty when
    // the component is null or the placeholder is missing or has no size; the component then keeps
    // its earlier bounds.
    const auto placed = [this] (const char* wireName, juce::Component* component) -> juce::Rectangle<int>
    {
        const auto bounds = boundsOfPlaceholder (wireName);
        if (component == nullptr || bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
            return {};
        component->setBounds (bounds);
        return bounds;
    };

    const auto tagArea = placed ("preset_tag_selector_container", tagViewport.get());
    if (! tagArea.isEmpty() && tagFadeOverlay != nullptr)
    {
        // Leaves the scroll bar uncovered: with a bar 4 pixels thick, a tag area 40 high gets an
        // overlay 36 high. It is then raised above the viewport without taking the keyboard focus.
        tagFadeOverlay->setBounds (tagArea.withTrimmedBottom (tagViewport->getScrollBarThickness()));
        tagFadeOverlay->toFront (false);
    }

    placed ("preset_filter_chips_container", filterChipViewport.get());

    if (! placed ("preset_match_count_area", matchCountLabel.get()).isEmpty()
        && matchCountLabel->getJustificationType() != juce::Justification::centredLeft)
    {
        matchCountLabel->setJustificationType (juce::Justification::centredLeft);
        matchCountLabel->repaint();
    }

    // A new width can hide or reveal the ends of the tag row without any scrolling, so the fades
    // are worked out again here.
    updateTagFadeOverlay();
    layoutDetailTagChips();
    positionDetailHeart();
}

void PresetBrowserTabComponent::visibilityChanged()
{
    // Catches up on a reload that was put off while the tab was hidden.
    if (isShowing() && pendingRebuild)
        rebuildAfterReload();

    // Posted so that it runs after the current event has been handled; the weak reference turns it
    // into nothing if the tab is deleted in between.
    if (isVisible())
        juce::MessageManager::callAsync ([weak = juce::WeakReference<PresetBrowserTabComponent> (this)]
        {
            if (weak.get() != nullptr)
                juce::Component::unfocusAllComponents();
        });
}

//==============================================================================
void PresetBrowserTabComponent::presetTagsChanged (const std::string&)
{
    // While rebuildingTags is up, tag changes cause no refresh from here, so the code that raises
    // it has to refresh when it is done.
    if (! rebuildingTags)
        refreshFromModel();
}

void PresetBrowserTabComponent::synonymsChanged (const std::string&) { refreshFromModel(); }

// When a rescan started by refreshPresetList leads here, the refreshingList guard turns the nested
// list refreshes into no-ops, while the tag buttons, chips and details are still brought up to
// date.
void PresetBrowserTabComponent::presetListChanged()
{
    rebuildTagIndexFromDirectory();
    refreshPresetList();
}

void PresetBrowserTabComponent::presetFolderChanged()
{
    // Has to run first, because the lookup that follows searches allEntries, which must already
    // describe the new folder.
    refreshPresetList();
    reresolveLoadedPreset();
}

void PresetBrowserTabComponent::scrollBarMoved (juce::ScrollBar*, double) { updateTagFadeOverlay(); }

// Order, width and sort changes all come through here, and the whole header state is stored each
// time. The comparison skips a header that is not the current table's.
void PresetBrowserTabComponent::tableColumnsChanged (juce::TableHeaderComponent* header)
{
    if (presetTable != nullptr && header == &presetTable->getHeader())
        saveTableHeaderState();
}

void PresetBrowserTabComponent::tableColumnsResized (juce::TableHeaderComponent* header) { tableColumnsChanged (header); }
void PresetBrowserTabComponent::tableSortOrderChanged (juce::TableHeaderComponent* header) { tableColumnsChanged (header); }

void PresetBrowserTabComponent::rebuildTagIndexFromDirectory()
{
    // The library keeps the store in step with the scans; the store's own tags stay.
    library.syncWithScan();
    refreshFromModel();
}

//==============================================================================
juce::File PresetBrowserTabComponent::getLoadedPresetMarkerFile()
{
    return juce::File (juce::String::fromUTF8 (getPresetBrowserDataDirectory().c_str())).getChildFile ("loaded-preset.txt");
}

// Accepts a bare name or a stored path. Text without a separator or the preset extension is
// returned as it is; otherwise the last path part is kept and the extension removed. Blank text
// gives an empty name.
juce::String PresetBrowserTabComponent::presetNameFromMarkerText (const juce::String& markerText)
{
    const auto text = markerText.trim();
    if (text.isEmpty())
        return {};

    if (! text.containsAnyOf ("/\\") && ! text.endsWithIgnoreCase (presetfile::extension))
        return text;

    // A stored path may come from another system: split it as text on either separator.
    auto name = text.substring (juce::jmax (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\')) + 1);
    if (name.endsWithIgnoreCase (presetfile::extension))
        name = name.dropLastCharacters ((int) std::strlen (presetfile::extension));
    return name.trim();
}

juce::String PresetBrowserTabComponent::readLoadedPresetMarker()
{
    const auto marker = getLoadedPresetMarkerFile();
    if (! marker.existsAsFile())
        return {};
    return presetNameFromMarkerText (marker.loadFileAsString());
}

// Stores the name through a temporary file that replaces the marker only once it is completely
// written, so a failed write leaves the old marker as it was. An empty name deletes the marker.
void PresetBrowserTabComponent::writeLoadedPresetMarker (const juce::String& name)
{
    const auto marker = getLoadedPresetMarkerFile();
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
    {
        marker.deleteFile();
        return;
    }

    if (! marker.getParentDirectory().createDirectory())
        return;

    juce::TemporaryFile temporary (marker, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the temporary file is moved into place; Windows
        // would refuse to replace a file with one that is still open.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return;
        // The line ending is removed again by the trim in presetNameFromMarkerText.
        const auto bytes = (trimmed + "\r\n").toStdString();
        if (! out.write (bytes.data(), bytes.size()))
            return;
        out.flush();
        // Output is buffered, so a full disk may not show until the flush; the status has to be
        // checked after it.
        if (out.getStatus().failed())
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}

// Compares the name with both the metadata name and the file name. The exact pass covers all
// entries before case is ignored: with "bass" listed before "Bass", a search for "Bass" finds the
// second. Within a pass the first entry wins. No match, or a blank name, gives an empty file.
juce::File PresetBrowserTabComponent::findPresetFileByName (const std::vector<PresetEntry>& entries,
                                                            const juce::String& presetName)
{
    const auto name = presetName.trim();
    if (name.isEmpty())
        return {};

    for (const auto& entry : entries)
        if (entry.metadata.name == name || entry.file.getFileNameWithoutExtension() == name)
            return entry.file;

    for (const auto& entry : entries)
        if (entry.metadata.name.equalsIgnoreCase (name) || entry.file.getFileNameWithoutExtension().equalsIgnoreCase (name))
            return entry.file;

    return {};
}

// The one place that changes the loaded preset, keeping path, marker, table model and listener in
// agreement. A file that does not exist, including an empty one, gives an empty name, which
// deletes the marker. The marker holds the file name, not the name from the metadata.
void PresetBrowserTabComponent::setLoadedPresetFileAndMarker (const juce::File& file, bool tellListener)
{
    loadedPresetFile = file.getFullPathName();
    const auto name = file.existsAsFile() ? file.getFileNameWithoutExtension() : juce::String();
    writeLoadedPresetMarker (name);

    if (tableModel != nullptr)
        tableModel->setLoadedPath (loadedPresetFile);
    if (presetTable != nullptr)
        presetTable->repaint();

    if (tellListener && onLoadedPresetNameChanged)
        onLoadedPresetNameChanged (name);
}

void PresetBrowserTabComponent::markPresetLoaded (const juce::File& file) { setLoadedPresetFileAndMarker (file, true); }
void PresetBrowserTabComponent::setLoadedPresetFile (const juce::File& file) { setLoadedPresetFileAndMarker (file, false); }

juce::File PresetBrowserTabComponent::getLoadedPresetFile() const
{
    return loadedPresetFile.isEmpty() ? juce::File() : juce::File (loadedPresetFile);
}

// Reads the metadata from disk on each call, so it follows edits to the file. A preset without a
// stored name shows its file name, and a missing file gives an empty string.
juce::String PresetBrowserTabComponent::getLoadedPresetName() const
{
    const auto file = getLoadedPresetFile();
    if (! file.existsAsFile())
        return {};
    const auto name = readPresetMetadata (file).name;
    return name.isNotEmpty() ? name : file.getFileNameWithoutExtension();
}

// After a folder change, a preset of the same file name in the current list becomes the loaded
// one; if there is none, the loaded mark and the marker are cleared. When the loaded file no
// longer exists, nothing is changed.
void PresetBrowserTabComponent::reresolveLoadedPreset()
{
    const auto current = getLoadedPresetFile();
    if (! current.existsAsFile())
        return;

    const auto found = findPresetFileByName (allEntries, current.getFileNameWithoutExtension());
    markPresetLoaded (found.existsAsFile() ? found : juce::File());
}

// Raises selectingProgrammatically during the selection so that the reaction can tell it from a
// user's choice. The previous value is restored to allow nested use. The caller must have checked
// that presetTable is not null.
void PresetBrowserTabComponent::selectRowProgrammatically (int row)
{
    const auto was = selectingProgrammatically;
    selectingProgrammatically = true;
    presetTable->selectRow (row, false, true);
    selectingProgrammatically = was;
}

void PresetBrowserTabComponent::selectPresetFile (const juce::File& file)
{
    // A preset hidden by the current filter has no row, and the selection then stays as it is.
    if (presetTable == nullptr || ! file.existsAsFile())
        return;

    // The platform's file identity (case-sensitive here).
    const auto it = std::find_if (filteredEntries.begin(), filteredEntries.end(),
                                  [&file] (const PresetEntry& e) { return e.file == file; });
    if (it != filteredEntries.end())
        selectRowProgrammatically ((int) std::distance (filteredEntries.begin(), it));
}

// The preset the processor already has takes priority over the marker on disk, and marking it
// rewrites the marker. The marker's name is used only without such a file, and if no entry matches
// it, the marker is left alone.
void PresetBrowserTabComponent::restoreLoadedPreset()
{
    const auto current = processor.getStateStore().getCurrentPreset().file;
    if (current != juce::File() && current.existsAsFile())
    {
        markPresetLoaded (current);
        selectPresetFile (current);
        return;
    }

    const auto name = readLoadedPresetMarker();
    if (name.isEmpty())
        return;

    const auto found = findPresetFileByName (allEntries, name);
    if (found.existsAsFile())
    {
        markPresetLoaded (found);
        selectPresetFile (found);
    }
}

//==============================================================================
TagButtonComponent* PresetBrowserTabComponent::findTagButton (const juce::String& tag) const
{
    const auto wanted = tag.toStdString();
    for (const auto& button : tagButtons)
        if (button->getTag() == wanted)
            return button.get();
    return nullptr;
}

// Rescans, filters, sorts, then shows, in that order. The entry lists are brought up to date even
// without a table, so the match count and name lookups still work.
void PresetBrowserTabComponent::refreshPresetList()
{
    // The rescan below tells this tab, whose reaction would refresh again: the refresh in
    // progress finishes that work itself, from the same scan, and decides the selection once.
    if (refreshingList)
        return;
    const juce::ScopedValueSetter<bool> refreshing (refreshingList, true);

    if (tableModel != nullptr)
        tableModel->dropRename();

    // Remembered by file, because a row number can mean another preset after filtering and
    // sorting. Rows beyond the old list are skipped.
    std::vector<juce::File> selectedBefore;
    for (auto row : getSelectedRowIndices())
        if (juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
            selectedBefore.push_back (filteredEntries[(size_t) row].file);

    // The flag belongs to the source file, not to the object, so tabs share it and a refresh in
    // one tab during another's rescan uses that scan.
    if (! rescanRunning)
    {
        const juce::ScopedValueSetter<bool> scanning (rescanRunning, true);
        library.getDirectory().rescan();
    }

    allEntries = library.getEntries();

    // Checked after the rescan, which may have brought in new tags or removed the last use of old
    // ones.
    if (model.getAllTags() != knownTags)
        rebuildTagSelector();

    if (selectedTags.empty() && searchText.isEmpty())
    {
        filteredEntries = allEntries;
    }
    else
    {
        juce::StringArray required;
        for (const auto& tag : selectedTags)
            required.add (juce::String::fromUTF8 (tag.c_str()));

        // Left empty when synonyms are off. With them on, each required tag is widened to its
        // synonym set when the filter asks for it.
        std::function<juce::StringArray (const juce::String&)> expand;
        if (expandSynonyms)
            expand = [this] (const juce::String& tag)
            { return toStringArray (model.getSynonyms().expandTag (tag.toStdString())); };

        filteredEntries = filterPresetEntries (allEntries, searchText, required, expand);
    }

    if (presetTable == nullptr || tableModel == nullptr)
        return;

    auto& header = presetTable->getHeader();
    const auto sortColumn = header.getSortColumnId();
    // With no sort column, ascending order is assumed. Sorting comes before updateContent and
    // restoreSelection, since both go by the final order of the rows.
    tableModel->sortOrderChanged (sortColumn, sortColumn == 0 || header.isSortedForwards());

    presetTable->updateContent();
    restoreSelection (selectedBefore);
    presetTable->repaint();

    // The pane describes the rows now highlighted, wherever the refresh left them.
    updateDetailsPane();
}

void PresetBrowserTabComponent::restoreSelection (const std::vector<juce::File>& selectedBefore)
{
    const juce::ScopedValueSetter<bool> programmatic (selectingProgrammatically, true);

    // The selection follows its presets to their new rows; one whose presets all left the
    // list is dropped rather than moved to others. Nothing here asks for an audition.
    juce::SparseSet<int> rows;
    // If the presets in rows 2 and 5 were selected and a filter keeps only the second, now in row
    // 1, the result is row 1 alone.
    for (size_t i = 0; i < filteredEntries.size(); ++i)
        if (std::find (selectedBefore.begin(), selectedBefore.end(), filteredEntries[i].file) != selectedBefore.end())
            rows.addRange ({ (int) i, (int) i + 1 });

    if (! rows.isEmpty())
    {
        // Skipped when the rows are the same, so an ordinary refresh does not disturb the table;
        // no notification is sent either way.
        if (rows != presetTable->getSelectedRows())
            presetTable->setSelectedRows (rows, juce::dontSendNotification);
        return;
    }

    if (! selectedBefore.empty() || filteredEntries.empty())
    {
        presetTable->deselectAllRows();
        return;
    }

    // Reached only when nothing was selected before and the list has rows, as on the first fill.
    presetTable->selectRow (0, false, true);
}

// Uses the translation only if it takes as many numbers as the built-in text. For "%d presets" a
// translation "%s presets" counts as -1 and is passed over. Both numbers are always supplied; a
// text with one conversion uses just the count.
juce::String PresetBrowserTabComponent::formatMatchCount (const juce::String& format, const juce::String& builtIn,
                                                          int count, int total)
{
    const auto wanted = countNumberConversions (builtIn);
    const auto& chosen = countNumberConversions (format) == wanted ? format : builtIn;
    return substituteNumbers (chosen, { count, total });
}

void PresetBrowserTabComponent::updateMatchCount()
{
    if (matchCountLabel == nullptr)
        return;

    juce::String text;
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;

    if (resolver != nullptr)
    {
        const auto count = (int) filteredEntries.size();
        const auto total = (int) allEntries.size();
        // With 12 presets, all shown gives "12 presets", 1 gives "1 of 12 presets" and 0 gives "0
        // of 12 presets". An empty library has equal numbers and gives "0 presets".
        const auto& key = count == total ? (count == 1 ? matchAllOne : matchesAll)
                                         : (count == 1 ? matchOfTotalOne : matchesOfTotal);
        // An untranslated key that comes back empty or unchanged has no conversions, so
        // formatMatchCount falls back to the built-in text without a separate check.
        text = formatMatchCount (resolver->resolve (key.key), key.builtIn, count, total);
    }

    matchCountLabel->setText (text, juce::dontSendNotification);
}

void PresetBrowserTabComponent::rebuildFilterChips()
{
    filterChips.clear();
    if (filterChipContent == nullptr)
        return;
    filterChipContent->removeAllChildren();

    for (const auto& tag : selectedTags)
    {
        auto chip = std::make_unique<TagChipComponent> (tag, resources);
        chip->setTint (&processor.getEditorSide().getTintState());
        // Removing rebuilds the chips, this one too: it happens once the press is over.
        chip->onRemove = [weak = juce::WeakReference<PresetBrowserTabComponent> (this)] (const std::string& t)
        {
            juce::MessageManager::callAsync ([weak, t]
            {
                if (auto* tab = weak.get())
                    tab->removeFilterTag (t);
            });
        };
        filterChipContent->addAndMakeVisible (*chip);
        filterChips.push_back (std::move (chip));
    }

    relayoutFilterChips();
}

void PresetBrowserTabComponent::relayoutFilterChips()
{
    if (filterChipContent == nullptr)
        return;

    // Chips 50 and 70 wide start at 4 and 60, and the content becomes 136 wide: the left margin,
    // both chips and a gap of 6 after each. The viewport scrolls by this width.
    int x = 4;
    for (auto& chip : filterChips)
    {
        chip->setBounds (x, 2, chip->getWidth(), TagPillComponent::height);
        x += chip->getWidth() + 6;
    }
    filterChipContent->setSize (x, 26);
}

void PresetBrowserTabComponent::saveTableHeaderState()
{
    if (restoringHeader || presetTable == nullptr)
        return;
    processor.setPresetTableHeaderState (presetTable->getHeader().toString());
}

// Clears the tags and the search text together and reports them once through showTagFilterChange.
// Synonym expansion keeps its setting.
void PresetBrowserTabComponent::clearFilters()
{
    selectedTags.clear();
    searchText.clear();
    if (searchField != nullptr)
        searchField->setText ({});
    showTagFilterChange();
}

// The shared ending for changes to the tag filter. The count is updated after the list, whose
// sizes it shows, and the listener is called last, when the tab already matches the new filter.
void PresetBrowserTabComponent::showTagFilterChange()
{
    syncTagButtonSelection();
    rebuildFilterChips();
    refreshPresetList();
    updateMatchCount();
    if (onFilterChanged)
        onFilterChanged (selectedTags, searchText);
}

//==============================================================================
void PresetBrowserTabComponent::toggleFilterTag (const std::string& tag)
{
    const auto it = std::find (selectedTags.begin(), selectedTags.end(), tag);
    if (it != selectedTags.end())
        selectedTags.erase (it);
    else
        selectedTags.push_back (tag);

    showTagFilterChange();
}

void PresetBrowserTabComponent::removeFilterTag (const std::string& tag)
{
    const auto it = std::find (selectedTags.begin(), selectedTags.end(), tag);
    // Chip removals arrive as posted messages, so the tag may already be gone by then; in that
    // case there is nothing to refresh or report.
    if (it == selectedTags.end())
        return;

    selectedTags.erase (it);
    syncTagButtonSelection();
    refreshPresetList();
    rebuildFilterChips();
    updateMatchCount();
    if (onFilterChanged)
        onFilterChanged (selectedTags, searchText);
}

void PresetBrowserTabComponent::setSearchText (const juce::String& text)
{
    searchText = text;
    refreshPresetList();
    updateMatchCount();
    if (onFilterChanged)
        onFilterChanged (selectedTags, searchText);
}

void PresetBrowserTabComponent::setSynonymExpansion (bool on)
{
    if (on == expandSynonyms)
        return;
    expandSynonyms = on;
    // onFilterChanged is not called, because it reports tags and search text and neither has
    // changed.
    refreshPresetList();
    updateMatchCount();
}

void PresetBrowserTabComponent::refreshFromModel()
{
    // Buttons are made anew only when the set of tags has changed; otherwise the existing ones
    // just take over the current selection.
    if (model.getAllTags() != knownTags)
        rebuildTagSelector();
    else
        syncTagButtonSelection();

    refreshPresetList();
    // refreshPresetList returns early during a nested refresh or without a table and then skips
    // the details, so they are updated here as well.
    updateDetailsPane();
    rebuildFilterChips();
    updateMatchCount();
    repaint();
}

void PresetBrowserTabComponent::rebuildTagSelector()
{
    tagButtons.clear();
    noTagsLabel.reset();
    if (tagContent != nullptr)
        tagContent->removeAllChildren();

    const auto tags = model.getAllTags();
    // Recorded before the early return below, so that a tab without a tag row does not find a
    // difference and rebuild on each refresh.
    knownTags = tags;

    if (tagContent == nullptr)
        return;

    if (tags.empty())
    {
        noTagsLabel = std::make_unique<juce::Label>();
        noTagsLabel->setText (localised ("$locales.preset_browser.no_tags_available", "No tags available"),
                              juce::dontSendNotification);
        noTagsLabel->setFont (makeApplicationFont (11.0f * getFontScale(), juce::Font::plain));
        auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
        noTagsLabel->setColour (juce::Label::textColourId,
                                tinted (resolver != nullptr ? resolver->resolveColour ("$semantics.text.secondary")
                                                            : juce::Colour (0xFFAAAAAA)));
        noTagsLabel->setJustificationType (juce::Justification::centred);
        noTagsLabel->setBounds (0, 0, 150, 22);
        tagContent->addAndMakeVisible (*noTagsLabel);
        tagContent->setSize (150, 22);
        return;
    }

    for (const auto& tag : tags)
    {
        auto button = std::make_unique<TagButtonComponent> (tag, resources);
        button->setTint (&processor.getEditorSide().getTintState());
        const bool selected = std::find (selectedTags.begin(), selectedTags.end(), tag) != selectedTags.end();
        button->setSelected (selected);
        button->hasSynonyms = tagHasSynonyms (tag);
        button->onClick = [this] (const std::string& t) { toggleFilterTag (t); };
        tagContent->addChildComponent (*button);
        // A selected tag leaves this row because it is shown as a filter chip instead;
        // syncTagButtonSelection keeps to the same rule.
        button->setVisible (! selected);
        tagButtons.push_back (std::move (button));
    }

    layoutTagButtons();
}

void PresetBrowserTabComponent::syncTagButtonSelection()
{
    for (auto& button : tagButtons)
    {
        const bool selected = std::find (selectedTags.begin(), selectedTags.end(), button->getTag()) != selectedTags.end();
        button->setSelected (selected);
        button->setVisible (! selected);
    }
    layoutTagButtons();
}

void PresetBrowserTabComponent::layoutTagButtons()
{
    // With no buttons the content keeps the size that rebuildTagSelector gave it for the "No tags
    // available" label.
    if (tagContent == nullptr || tagButtons.empty())
        return;

    // Hidden buttons take no room. Two visible ones, 40 and 60 wide, start at 4 and 50, and the
    // content becomes 120 wide.
    int x = 4;
    for (auto& button : tagButtons)
    {
        if (! button->isVisible())
            continue;
        button->setBounds (x, 5, button->getWidth(), TagPillComponent::height);
        x += button->getWidth() + 6;
    }
    tagContent->setSize (x + 4, 33);
    updateTagFadeOverlay();
}

void PresetBrowserTabComponent::updateTagFadeOverlay()
{
    if (tagFadeOverlay == nullptr || tagViewport == nullptr || tagContent == nullptr)
        return;

    // With content 400 wide and a view of 150, position 0 shows only the right fade, 100 shows
    // both, and 250 only the left, since 250 + 150 reaches the end. The overlay is repainted only
    // when a side changes.
    const auto view = tagViewport->getViewArea();
    const bool left = view.getX() > 0;
    const bool right = view.getX() + view.getWidth() < tagContent->getWidth();

    if (left != tagFadeOverlay->showLeftFade || right != tagFadeOverlay->showRightFade)
    {
        tagFadeOverlay->showLeftFade = left;
        tagFadeOverlay->showRightFade = right;
        tagFadeOverlay->repaint();
    }
}

bool PresetBrowserTabComponent::tagHasSynonyms (const std::string& tag) const
{
    // An expansion with a single entry is taken to be the tag standing alone.
    return model.getSynonyms().expandTag (tag).size() > 1;
}

// A tag found in several groups is reported under the first one listed; a tag in none gives an
// empty string.
std::string PresetBrowserTabComponent::findSynonymGroupOfTag (const std::string& tag) const
{
    for (const auto& group : model.getSynonymGroupNames())
        if (model.getSynonymGroupMembers (group).count (tag) > 0)
            return group;
    return {};
}

//==============================================================================
std::vector<int> PresetBrowserTabComponent::getSelectedRowIndices() const
{
    std::vector<int> rows;
    if (presetTable == nullptr)
        return rows;

    const auto selected = presetTable->getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
        rows.push_back (selected[i]);
    return rows;
}

// Gives the row only when exactly one is selected; no table, no selection and several rows all
// give -1.
int PresetBrowserTabComponent::getSelectedRow() const
{
    return presetTable != nullptr && presetTable->getNumSelectedRows() == 1 ? presetTable->getSelectedRow (0) : -1;
}

bool PresetBrowserTabComponent::hasMultipleSelection() const
{
    return presetTable != nullptr && presetTable->getNumSelectedRows() > 1;
}

// Asks for an audition only for a single, valid row whose preset is not already the auditioned
// one, so choosing it again does not start it over. Both callbacks are optional; without
// getAuditionedPresetFile the repeat check is skipped.
void PresetBrowserTabComponent::auditionPresetAtRow (int row)
{
    if (hasMultipleSelection() || ! juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
        return;

    // Taken as a copy, because a callback that refreshes the list replaces filteredEntries and
    // would leave a reference dangling.
    const auto file = filteredEntries[(size_t) row].file;
    if (getAuditionedPresetFile && getAuditionedPresetFile() == file)
        return;

    if (onAuditionRequested)
        onAuditionRequested (file);
}
