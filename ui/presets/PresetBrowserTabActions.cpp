#include "ui/presets/PresetBrowserTabComponent.h"

// The details pane and the file actions behind the tab's buttons, menus and keys. Until they
// exist these leave the library and the selection untouched.

void PresetBrowserTabComponent::updateDetailsPane() {}
void PresetBrowserTabComponent::commitDetailsEdits() {}
void PresetBrowserTabComponent::addTagsToSelectedPresets() {}

void PresetBrowserTabComponent::loadPresetAtRow (int) {}
void PresetBrowserTabComponent::renamePreset (int, const juce::String&) {}
void PresetBrowserTabComponent::toggleLiked (int) {}
void PresetBrowserTabComponent::showRowContextMenu (int, const juce::MouseEvent&) {}
void PresetBrowserTabComponent::savePresetWithPrompt() {}
void PresetBrowserTabComponent::chooseLibraryFolder() {}
