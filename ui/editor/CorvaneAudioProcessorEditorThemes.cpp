// Theme and language switching and the plain resource reload: each prepares the resources off
// the message thread, then lets every surface rebuild from them.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/PropertyResolver.h"

#include <cmath>

namespace
{
// Every namespace a theme switches on; all others belong to no theme.
const char* const themeNamespaces[] = { "neumorphic-dark", "neumorphic-dark-desaturated", "accessible-light",
                                        "accessible-dark", "accessible-wasp" };

struct ThemeRow
{
    const char* id;
    juce::StringArray namespaces;
};

ThemeRow themeRowFor (bool accessible, bool light, bool wasp)
{
    if (accessible)
    {
        if (light)
            return { "accessible-light", { "accessible-light" } };
        if (wasp)
            return { "accessible-wasp", { "accessible-dark", "accessible-wasp" } };
        return { "accessible-dark", { "accessible-dark" } };
    }

    if (light)
        return { "neumorphic-light", {} };
    return { "neumorphic-dark", { "neumorphic-dark", "neumorphic-dark-desaturated" } };
}

/** A tint parameter away from its default goes back to it inside a gesture of its own. */
void resetToDefault (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto value = parameter->getValue();
    const auto defaultValue = parameter->getDefaultValue();
    if (value == defaultValue && ! std::isnan (value) && ! std::isnan (defaultValue))
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (defaultValue);
    parameter->endChangeGesture();
}
} // namespace

void CorvaneAudioProcessorEditor::wireThemeAndUpdateHooks()
{
    if (toolbar == nullptr)
        return;

    toolbar->onThemeChanged = [this] { switchTheme(); };
    toolbar->onLanguageChanged = [this] (const juce::String& code) { switchLocale (code); };
    toolbar->onCheckForUpdates = [this] { checkForUpdates(); };
}

void CorvaneAudioProcessorEditor::showProgressDialog (const juce::String& title, const juce::String& message,
                                                      std::function<void()> cancelAction, juce::Component* anchor)
{
    if (progressDialog != nullptr && progressDialog->isVisible())
        progressDialog->dismiss();

    progressDialog = makeProgressDialog (audioProcessor, title, message);
    if (cancelAction)
        progressDialog->setCancelButton (localise ("$locales.application_toolbar.cancel", "Cancel"), std::move (cancelAction));
    progressDialog->show (anchor != nullptr ? anchor : this);
}

void CorvaneAudioProcessorEditor::showReconfiguringDialog() { showProgressDialog ("Please Wait", "Reconfiguring UI"); }

std::function<void (ReloadResult)> CorvaneAudioProcessorEditor::makeReconfigureCompletion (ReconfigureKind kind,
                                                                                          const juce::String& themeId)
{
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    return [self, kind, themeId] (ReloadResult result)
    {
        if (self != nullptr)
            self->onUiReconfigured (kind, themeId, result);
    };
}

//==============================================================================
void CorvaneAudioProcessorEditor::switchTheme()
{
    const auto resources = audioProcessor.getEditorSide().getResourceManager();
    if (resources == nullptr || toolbar == nullptr)
        return;

    const auto row = themeRowFor (toolbar->isAccessibleTheme(), toolbar->usesLightTheme(),
                                  resources->isNamespaceActive ("accessible-wasp"));

    auto namespaces = resources->getActiveNamespaces();
    for (auto* name : themeNamespaces)
        namespaces.removeString (name);
    namespaces.addArray (row.namespaces);

    auto& tree = audioProcessor.getParameters();
    for (auto* id : { "tint_hue", "tint_saturation", "tint_brightness" })
        resetToDefault (tree, id);

    showReconfiguringDialog();

    resources->reloadAsync (namespaces, resources->getCurrentLocale(),
                            makeReconfigureCompletion (ReconfigureKind::theme, row.id), getReloadContainerNames());
}

void CorvaneAudioProcessorEditor::switchLocale (const juce::String& localeCode)
{
    const auto resources = audioProcessor.getEditorSide().getResourceManager();
    if (resources == nullptr)
        return;

    audioProcessor.setSelectedLocale (localeCode);

    showReconfiguringDialog();

    resources->reloadAsync (resources->getActiveNamespaces(), localeCode,
                            makeReconfigureCompletion (ReconfigureKind::locale, {}), getReloadContainerNames());
}

void CorvaneAudioProcessorEditor::reloadUiResources()
{
    const auto resources = audioProcessor.getEditorSide().getResourceManager();
    if (resources == nullptr)
        return;

    resources->reloadAsync (resources->getActiveNamespaces(), resources->getCurrentLocale(),
                            makeReconfigureCompletion (ReconfigureKind::reload, {}), getReloadContainerNames());
}

void CorvaneAudioProcessorEditor::postReloadUiResources()
{
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->reloadUiResources();
    });
}

//==============================================================================
void CorvaneAudioProcessorEditor::onUiReconfigured (ReconfigureKind kind, const juce::String& themeId,
                                                    ReloadResult result)
{
    // A newer reload owns the interface now; a failed one rebuilds from what is current.
    if (result == ReloadResult::Superseded)
        return;

    const auto resources = audioProcessor.getEditorSide().getResourceManager();

    if (kind == ReconfigureKind::theme && resources != nullptr)
        resources->selectTheme (themeId);

    // No message loop runs inside the walk: a message handled there could change the
    // listener list or delete this editor. The editor's own listener re-applies the theme,
    // and the walk releases the retired snapshots.
    audioProcessor.notifyUiReloadListeners();

    // Whichever request finishes last takes down the dialog a superseded switch left, so a
    // dialog without a cancel action never stays up.
    if (progressDialog != nullptr)
        progressDialog->dismiss();

    if (kind != ReconfigureKind::locale)
        repaint();
}
