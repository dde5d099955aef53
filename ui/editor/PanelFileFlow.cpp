/*
 * Saving and loading both run in two halves: save() and load() hand a filled-in request to the
 * file chooser, and its callback carries on in saveChosenFile() or loadChosenFile(). Both remember
 * the folder of the chosen file before calling the panel's own write or read function from Kind.
 * Saving can pause at a replace question, whose confirm callback goes on to writeFile(). Each of
 * these callbacks tests a SafePointer to the owner before touching the flow.
 */
#include "ui/editor/PanelFileFlow.h"

#include "common/Log.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"
#include "ui/widgets/FileDialogLauncher.h"

PanelFileFlow::PanelFileFlow (juce::Component& o, CorvaneAudioProcessor& p, Slots s, Kind k)
    : owner (o), processor (p), slots (s), kind (std::move (k))
{
}

// Key and prefix are simply joined: "$locales.vortane." and "cancel" look up
// "$locales.vortane.cancel".
juce::String PanelFileFlow::text (const char* key, const juce::String& fallback) const
{
    return kind.localise (kind.localePrefix + key, fallback);
}

juce::File PanelFileFlow::dialogFolder() const
{
    // The setting falls back to the default folder when the stored one is gone.
    auto folder = kind.lastFolder();
    if (folder == juce::File())
        folder = kind.defaultFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

void PanelFileFlow::save (const juce::String& defaultFileName)
{
    filedialogs::Request request;
    request.title = text ("save_dialog_title", kind.saveTitle);
    request.startFolder = dialogFolder().getChildFile (defaultFileName);
    request.patterns = "*." + kind.extension;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::warnAboutOverwriting;

    // The flow is a member of its owner: a live owner means a live flow.
    juce::Component::SafePointer<juce::Component> alive (&owner);
    filedialogs::launch (slots.chooser, request, [alive, this] (const juce::File& chosen)
    {
        if (alive != nullptr)
            saveChosenFile (chosen);
    });
}

void PanelFileFlow::saveChosenFile (const juce::File& chosen)
{
    // An empty file carries no choice, so the remembered folder stays as it was.
    if (chosen == juce::File())
        return;

    auto file = chosen;
    // An extension already present is replaced, not extended: with "json" as the kind's extension,
    // "mix.v2" becomes "mix.json".
    if (! file.hasFileExtension (kind.extension))
        file = file.withFileExtension (kind.extension);

    kind.rememberFolder (file.getParentDirectory());

    // The dialog asked about the name the user typed; the renamed file is a different one.
    if (file != chosen && file.exists())
    {
        auto& dialog = slots.replaceDialog;
        // The slot owns the dialog, which has to outlive this call. The name goes in after the
        // lookup, so a translation can place {name} anywhere.
        dialog = std::make_unique<ConfirmationDialog> (
            processor, text ("replace_title", "Replace File"),
            text ("replace_message", "\"{name}\" already exists. Do you want to replace it?")
                .replace ("{name}", file.getFileName()),
            text ("replace_button", "Replace"), text ("cancel", "Cancel"));

        juce::Component::SafePointer<juce::Component> alive (&owner);
        // The file is captured by value because the answer may come after this method has
        // returned.
        dialog->setOnConfirm ([alive, this, file]
        {
            if (alive != nullptr)
                writeFile (file);
        });
        dialog->show (&owner);
        return;
    }

    writeFile (file);
}

void PanelFileFlow::writeFile (const juce::File& file)
{
    const auto result = kind.write (file);
    if (result.ok)
        return;

    // The log gets the full path, the dialog only the message.
    logError ("Could not save " + kind.noun + " " + file.getFullPathName() + ": " + result.message, kind.logContext);
    auto& dialog = slots.messageDialog;
    dialog = std::make_unique<MessageDialog> (processor, text ("save_failed_title", "Save Failed"), result.message,
                                              text ("ok", "OK"));
    dialog->show (&owner);
}

void PanelFileFlow::load()
{
    filedialogs::Request request;
    request.title = text ("load_dialog_title", kind.loadTitle);
    request.startFolder = dialogFolder();
    request.patterns = "*." + kind.extension;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    juce::Component::SafePointer<juce::Component> alive (&owner);
    filedialogs::launch (slots.chooser, request, [alive, this] (const juce::File& chosen)
    {
        if (alive != nullptr)
            loadChosenFile (chosen);
    });
}

void PanelFileFlow::loadChosenFile (const juce::File& chosen)
{
    // Tested before the folder is remembered, so a typed name without a file changes nothing.
    if (chosen == juce::File() || ! chosen.existsAsFile())
        return;

    // Remembered before reading, so even a file that fails to load moves the folder.
    kind.rememberFolder (chosen.getParentDirectory());

    const auto result = kind.read (chosen);
    if (! result.ok)
        logError ("Could not load " + kind.noun + " " + chosen.getFullPathName() + ": " + result.message, kind.logContext);
}
