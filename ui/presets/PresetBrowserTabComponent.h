#pragma once

#include "persistence/PresetBrowserModel.h"
#include "persistence/PresetDirectory.h"
#include "persistence/PresetLibrary.h"
#include "ui/presets/PresetTableModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class BoxLayoutWidget;
class ButtonWidget;
class ConfirmationDialog;
class CorvaneAudioProcessor;
class MessageDialog;
class NotificationOverlay;
class PresetNameDialog;
class ResourceManager;
class TagButtonComponent;
class TagChipComponent;
class TextAreaWidget;
class TextEditWidget;
class ToggleWidget;
class Widget;
class WidgetWireRegistry;
namespace Brisolde
{
class NativeComponentWidget;
}

class PresetBrowserTabComponent;

/** The next name of a numbered series: "Pad" -> "Pad-01", "Pad-01" -> "Pad-02", "Pad-9" -> "Pad-10". */
juce::String suggestNextPresetName (const juce::String& name);

/** The details pane's heart: a press toggles the liked flag of the one selected preset. */
class DetailPaneHeartComponent : public juce::Component
{
public:
    DetailPaneHeartComponent (PresetBrowserTabComponent& tab, std::shared_ptr<ResourceManager> resources);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    bool liked = false;

private:
    PresetBrowserTabComponent& tab;
    std::shared_ptr<ResourceManager> resources;
};

/** Fades the tag row's ends into the background where more tags lie beyond the view. */
class TagViewportFadeOverlay : public juce::Component
{
public:
    TagViewportFadeOverlay (PresetBrowserTabComponent& tab, std::shared_ptr<ResourceManager> resources);

    void paint (juce::Graphics& g) override;

    bool showLeftFade = false, showRightFade = false;

private:
    PresetBrowserTabComponent& tab;
    std::shared_ptr<ResourceManager> resources;
};

/** The "Presets" tab: the preset library in a sortable table, filtered by search text and
    tags, with the loaded preset marked and remembered across runs in "loaded-preset.txt".
    Built from the layout container "preset_browser_container" and rebuilt when the UI
    resources are reloaded. The editor binds the callbacks; an empty one is skipped.
    Message thread only. */
class PresetBrowserTabComponent : public juce::Component,
                                  public PresetBrowserModel::Listener,
                                  public PresetDirectory::Listener,
                                  public juce::KeyListener,
                                  public juce::ScrollBar::Listener,
                                  public juce::TableHeaderComponent::Listener
{
public:
    /** Browses the editor's library: its scanner and tag store are shared with the audition
        and the pipe's tools. */
    PresetBrowserTabComponent (CorvaneAudioProcessor& processor, PresetLibrary& library, WidgetWireRegistry& wires);
    /** Without an editor: a library of the tab's own over the given tag store. */
    PresetBrowserTabComponent (CorvaneAudioProcessor& processor, PresetBrowserModel& model, WidgetWireRegistry& wires);
    ~PresetBrowserTabComponent() override;

    //==============================================================================
    std::function<void (const juce::File&)> onPresetSaved;
    std::function<void()> onBeforePresetLoad;
    std::function<void (const juce::File&)> onPresetLoaded;
    std::function<void (const juce::String&)> onLoadedPresetNameChanged;
    std::function<void (const std::vector<std::string>& selectedTags, const juce::String& searchText)> onFilterChanged;
    std::function<void (const juce::File&)> onAuditionRequested;
    /** The preset being auditioned; an empty path means none. */
    std::function<juce::File()> getAuditionedPresetFile;
    /** After a load that failed (and its notice): what onBeforePresetLoad began ends here. */
    std::function<void()> onPresetLoadFailed;

    /** Where the loading and saved notices appear; none without it. */
    void setNotificationOverlay (NotificationOverlay* overlay) noexcept { notificationOverlay = overlay; }

    //==============================================================================
    void buildUI();
    void tearDownUI();
    void applyThemeColours();
    void rebuildAfterReload();
    void showError (const juce::String& message);
    void rebuildTagIndexFromDirectory();
    /** The id a preset file's tags are filed under in the tag store: its full path, so one
        preset is one entry for the filters, the actions and the pipe alike. */
    static std::string tagKeyFor (const juce::File& file) { return PresetLibrary::keyOf (file); }

    //==============================================================================
    void markPresetLoaded (const juce::File& file);
    /** As markPresetLoaded, without telling onLoadedPresetNameChanged. */
    void setLoadedPresetFile (const juce::File& file);
    void clearLoadedPreset() { markPresetLoaded (juce::File()); }
    juce::File getLoadedPresetFile() const;
    juce::String getLoadedPresetName() const;
    void reresolveLoadedPreset();
    static juce::File findPresetFileByName (const std::vector<PresetEntry>& entries, const juce::String& name);
    void selectPresetFile (const juce::File& file);

    static juce::File getLoadedPresetMarkerFile();
    /** The preset name the marker holds; a stored path gives its file name without ".cvp". */
    static juce::String readLoadedPresetMarker();
    /** The trimmed name and CR LF through a hidden temporary file; an empty name deletes it. */
    static void writeLoadedPresetMarker (const juce::String& name);
    /** The name a marker text stands for. */
    static juce::String presetNameFromMarkerText (const juce::String& text);

    //==============================================================================
    std::vector<std::string> getSelectedTags() const { return selectedTags; }
    TagButtonComponent* findTagButton (const juce::String& tag) const;
    void refreshPresetList();
    void updateMatchCount();
    void rebuildFilterChips();
    void relayoutFilterChips();
    void saveTableHeaderState();
    void clearFilters();

    void toggleFilterTag (const std::string& tag);
    void removeFilterTag (const std::string& tag);
    void setSearchText (const juce::String& text);
    void setSynonymExpansion (bool on);
    void refreshFromModel();
    void rebuildTagSelector();
    void syncTagButtonSelection();
    void layoutTagButtons();
    void updateTagFadeOverlay();
    bool tagHasSynonyms (const std::string& tag) const;
    std::string findSynonymGroupOfTag (const std::string& tag) const;
    void updateDetailsPane();
    void commitDetailsEdits();
    void addTagsToSelectedPresets();
    void removeTagFromSelectedPresets (const std::string& tag);
    void rebuildDetailTagChips();
    void layoutDetailTagChips();
    void setTagsContainerHeight (int height);
    void positionDetailHeart();
    void setDetailText (const juce::String& wireName, const juce::String& text);

    //==============================================================================
    std::vector<int> getSelectedRowIndices() const;
    int getSelectedRow() const;
    bool hasMultipleSelection() const;
    void auditionPresetAtRow (int row);

    // The file actions behind the buttons, menus and keys.
    virtual void loadPresetAtRow (int row);
    /** True when the file now carries the new name. */
    virtual bool renamePreset (int row, const juce::String& newName);
    virtual void toggleLiked (int row);
    virtual void showRowContextMenu (int row, const juce::MouseEvent& e);
    /** The dialogs appear over the host's editor, or over the tab's own when it is null. */
    virtual void savePresetWithPrompt (juce::Component* host = nullptr);
    virtual void chooseLibraryFolder();

    /** The row menu: 1 deletes the selection, 2 (one row only) renames the row. */
    juce::PopupMenu buildRowContextMenu() const;
    void showSaveDialog (const juce::String& baseName, const juce::File& sourceFile);
    void showNewPresetDialog();
    void savePresetAs (const juce::File& folder, const juce::String& name, const juce::File& sourceFile);
    void savePresetToFile (const juce::File& file, const juce::String& name, const juce::File& sourceFile);
    void overwriteCurrentPreset (const juce::File& file);
    juce::File getSaveFolder();
    juce::File getCurrentPresetFile() const;
    void confirmDeletePresets();
    void deletePresetFiles (const juce::Array<juce::File>& files);
    /** A chosen folder: empty or not a folder changes nothing. */
    void libraryFolderChosen (const juce::File& folder);
    /** Creates the five category folders and points the per-kind last folders into them. */
    void setPresetLibraryRoot (const juce::File& root);

    // Whether a name can become a file name in the preset folder, here or on Windows: not
    // empty, none of the characters " * / : < > ? \ |, no control characters, not "." or "..",
    // no trailing dot or space, no device name (CON, COM1, ...).
    static bool isValidPresetName (const juce::String& name);

    ConfirmationDialog* getConfirmationDialog() const noexcept { return confirmationDialog.get(); }
    PresetNameDialog* getPresetNameDialog() const noexcept { return presetNameDialog.get(); }
    MessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
    DetailPaneHeartComponent* getDetailHeart() const noexcept { return detailHeart.get(); }
    const std::vector<std::unique_ptr<TagChipComponent>>& getDetailChips() const noexcept { return detailChips; }
    juce::Viewport* getDetailChipsViewport() const noexcept { return detailChipsViewport.get(); }

    //==============================================================================
    /** The library's scanner; the audition manager and the pipe walk the same list. */
    PresetDirectory& getPresetDirectory() noexcept { return library.getDirectory(); }
    PresetLibrary& getPresetLibrary() noexcept { return library; }
    const std::vector<PresetEntry>& getAllEntries() const noexcept { return allEntries; }
    const std::vector<PresetEntry>& getFilteredEntries() const noexcept { return filteredEntries; }
    const juce::String& getSearchText() const noexcept { return searchText; }
    bool isExpandingSynonyms() const noexcept { return expandSynonyms; }
    bool isInterfaceBuilt() const noexcept { return rootWidget != nullptr; }
    bool isRebuildPending() const noexcept { return pendingRebuild; }
    juce::TableListBox* getPresetTable() const noexcept { return presetTable; }
    PresetTableModel* getTableModel() const noexcept { return tableModel.get(); }
    ToggleWidget* getIncludeSimilarToggle() const noexcept { return includeSimilarToggle; }
    TextEditWidget* getSearchField() const noexcept { return searchField; }
    const std::vector<std::unique_ptr<TagChipComponent>>& getFilterChips() const noexcept { return filterChips; }
    const std::vector<std::unique_ptr<TagButtonComponent>>& getTagButtons() const noexcept { return tagButtons; }
    juce::Viewport* getFilterChipViewport() const noexcept { return filterChipViewport.get(); }
    juce::Component* getFilterChipContent() const noexcept { return filterChipContent.get(); }
    juce::Viewport* getTagViewport() const noexcept { return tagViewport.get(); }
    juce::Component* getTagContent() const noexcept { return tagContent.get(); }
    juce::Label* getMatchCountLabel() const noexcept { return matchCountLabel.get(); }
    juce::Label* getErrorLabel() const noexcept { return errorLabel.get(); }
    int getUiReloadListenerId() const noexcept { return uiReloadListenerId; }
    int getTintListenerId() const noexcept { return tintListenerId; }
    const std::shared_ptr<ResourceManager>& getResources() const noexcept { return resources; }

    /** The theme colours, as resolved; each is tinted where it is drawn. */
    struct Colours
    {
        juce::Colour itemBackground { 0xFF3B3B3B }, itemSelected { 0xFF3B82F6 }, itemText { 0xFFFFFFFF },
            itemSelectedText { 0xFFFFFFFF }, secondaryText { 0xFFAAAAAA }, loadedIndicator { 0xFF4ADE80 },
            heartLiked { 0xFFFF0000 }, heartUnliked { 0x66808080 }, primaryText { 0xFFFFFFFF },
            tabBackground { 0xFF1E1E1E }, listBackground { 0xFF2B2B2B }, headerBackground { 0xFF1E1E1E },
            headerText { 0xFFAAAAAA }, headerOutline { 0xFF444444 };
    };
    const Colours& getColours() const noexcept { return colours; }
    juce::Colour tinted (juce::Colour colour) const;

    //==============================================================================
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void presetTagsChanged (const std::string& presetKey) override;
    void synonymsChanged (const std::string& groupName) override;
    void presetFolderChanged() override;
    void presetListChanged() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void tableColumnsChanged (juce::TableHeaderComponent* header) override;
    void tableColumnsResized (juce::TableHeaderComponent* header) override;
    void tableSortOrderChanged (juce::TableHeaderComponent* header) override;

    /** The match-count text of a user-editable format: it may hold only %d, %i and %%, with
        as many numbers as the built-in text takes (the count, then the total); any other
        format gives the built-in text. The numbers are put in as text, never through printf. */
    static juce::String formatMatchCount (const juce::String& format, const juce::String& builtIn, int count, int total);

private:
    friend class PresetTableModel;

    PresetBrowserTabComponent (CorvaneAudioProcessor& processor, std::unique_ptr<PresetLibrary> ownLibrary,
                               PresetLibrary* sharedLibrary, WidgetWireRegistry& wires);

    /** Selects the rows of these files, or the first row when none was selected before. */
    void restoreSelection (const std::vector<juce::File>& selectedBefore);

    void setUpTable();
    void applyTintToTable();
    void restoreLoadedPreset();
    void selectLoadedRow (const juce::File& file);
    void setLoadedPresetFileAndMarker (const juce::File& file, bool tellListener);
    void selectRowProgrammatically (int row);
    /** After the tag filter changed: buttons, chips, list and count follow, then the listener. */
    void showTagFilterChange();
    juce::Rectangle<int> boundsOfPlaceholder (const juce::String& wireName) const;
    juce::String localised (const juce::String& key, const juce::String& builtIn) const;
    Widget* findWidget (const juce::String& wireName) const;
    juce::Component* dialogAnchor();
    void showNotice (const juce::String& titleKey, const juce::String& builtIn, const juce::String& name, bool needsResources);
    void showNoFolderMessage();
    void showSaveError();
    void afterSave (const juce::File& file, const juce::String& name);
    int findRowOfFile (const juce::File& file) const;

    CorvaneAudioProcessor& processor;
    std::unique_ptr<PresetLibrary> ownLibrary; // only without an editor
    PresetLibrary& library;
    PresetBrowserModel& model;
    WidgetWireRegistry& wires;
    std::shared_ptr<ResourceManager> resources;

    std::vector<PresetEntry> allEntries, filteredEntries;
    std::vector<std::string> selectedTags;
    juce::String searchText;
    bool expandSynonyms = false;
    juce::String loadedPresetFile;

    Colours colours;

    std::unique_ptr<BoxLayoutWidget> rootWidget;
    BoxLayoutWidget* detailsBox = nullptr;
    ButtonWidget *saveButton = nullptr, *directoryButton = nullptr, *loadButton = nullptr, *addTagButton = nullptr;
    TextEditWidget *searchField = nullptr, *tagInput = nullptr, *authorField = nullptr;
    TextAreaWidget* notesField = nullptr;
    ToggleWidget* includeSimilarToggle = nullptr;
    juce::String authorPlaceholder, notesPlaceholder;

    juce::TableListBox* presetTable = nullptr;
    std::unique_ptr<PresetTableModel> tableModel;
    std::unique_ptr<PresetTableHeaderLookAndFeel> headerLookAndFeel;

    std::unique_ptr<juce::Viewport> tagViewport;
    std::unique_ptr<juce::Component> tagContent;
    std::unique_ptr<TagViewportFadeOverlay> tagFadeOverlay;
    std::vector<std::unique_ptr<TagButtonComponent>> tagButtons;
    std::set<std::string> knownTags;
    std::unique_ptr<juce::Label> noTagsLabel;

    std::unique_ptr<juce::Viewport> filterChipViewport;
    std::unique_ptr<juce::Component> filterChipContent;
    std::vector<std::unique_ptr<TagChipComponent>> filterChips;

    std::unique_ptr<juce::Label> matchCountLabel;
    std::unique_ptr<juce::Label> errorLabel;

    std::unique_ptr<DetailPaneHeartComponent> detailHeart;
    std::unique_ptr<juce::Viewport> detailChipsViewport;
    std::unique_ptr<juce::Component> detailChipsContent;
    std::vector<std::unique_ptr<TagChipComponent>> detailChips;
    int tagsContainerHeight = 0;

    NotificationOverlay* notificationOverlay = nullptr;
    juce::Component* dialogHost = nullptr;
    std::unique_ptr<ConfirmationDialog> confirmationDialog;
    std::unique_ptr<PresetNameDialog> presetNameDialog;
    std::unique_ptr<MessageDialog> messageDialog;
    std::unique_ptr<juce::FileChooser> folderChooser;

    int uiReloadListenerId = 0, tintListenerId = 0;

    bool pendingRebuild = false, rebuildingTags = false, restoringHeader = false, selectingProgrammatically = false,
         updatingDetails = false, authorEdited = false, notesEdited = false, refreshingList = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBrowserTabComponent)
    JUCE_DECLARE_NON_COPYABLE (PresetBrowserTabComponent)
};
