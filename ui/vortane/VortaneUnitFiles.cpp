// Vortane units in and out of a panel: files and the clipboard.

#include "ui/vortane/VortaneEditorPanel.h"

#include "common/Log.h"
#include "common/ProductFolders.h"
#include "persistence/VortaneFile.h"
#include "persistence/XmlText.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/CurvePanelPlatform.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/FileDialogLauncher.h"

namespace
{
const char* const unitFilesLogContext = "VortaneEditorPanel";
constexpr const char* unitFileExtension = "cvc";
} // namespace

juce::String defaultVortaneFileName (int unitIndex, juce::Time time)
{
    return "Fellmoor_C" + juce::String (unitIndex + 1) + "_" + time.formatted ("%Y%m%d_%H%M%S") + "." + unitFileExtension;
}

bool readVortaneData (VortaneData& target)
{
    auto& paste = CurvePanelPlatform::get().pasteText;
    if (! paste)
        return false;

    // The XML reader takes a start tag cut off at the end of the text as a whole element.
    const auto text = paste().trim();
    if (text.isEmpty() || ! text.endsWithChar ('>'))
        return false;

    // Parsed as a unit file's content is: no DOCTYPE, no entities, bounded nesting.
    const auto tree = xmltext::parseValueTree (text);
    if (! tree.hasType ("VortaneData"))
        return false;

    target = VortaneData::fromValueTree (tree);
    return true;
}

//==============================================================================
juce::File VortaneTabComponent::VortaneEditorPanel::dialogFolder() const
{
    // The setting falls back to the default folder when the stored one is gone.
    auto folder = processor.getLastVortaneDirectory();
    if (folder == juce::File())
        folder = getDefaultVortanePresetsDirectory();
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

void VortaneTabComponent::VortaneEditorPanel::saveToFile()
{
    filedialogs::Request request;
    request.title = localise ("$locales.vortane.save_dialog_title", "Save Vortane");
    request.startFolder = dialogFolder().getChildFile (defaultVortaneFileName (index, juce::Time::getCurrentTime()));
    request.patterns = juce::String ("*.") + unitFileExtension;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::Component::SafePointer<VortaneEditorPanel> self (this);
    filedialogs::launch (fileChooser, request, [self] (const juce::File& chosen)
    {
        if (self != nullptr)
            self->saveChosenFile (chosen);
    });
}

void VortaneTabComponent::VortaneEditorPanel::saveChosenFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    auto file = chosen;
    if (! file.hasFileExtension (unitFileExtension))
        file = file.withFileExtension (unitFileExtension);

    processor.setLastVortaneDirectory (file.getParentDirectory());

    // The dialog asked about the name the user typed; the renamed file is a different one.
    if (file != chosen && file.exists())
    {
        replaceDialog = std::make_unique<ConfirmationDialog> (
            processor, localise ("$locales.vortane.replace_title", "Replace File"),
            localise ("$locales.vortane.replace_message", "\"{name}\" already exists. Do you want to replace it?")
                .replace ("{name}", file.getFileName()),
            localise ("$locales.vortane.replace_button", "Replace"), localise ("$locales.vortane.cancel", "Cancel"));

        juce::Component::SafePointer<VortaneEditorPanel> self (this);
        replaceDialog->setOnConfirm ([self, file]
        {
            if (self != nullptr)
                self->writeUnitFile (file);
        });
        replaceDialog->show (this);
        return;
    }

    writeUnitFile (file);
}

void VortaneTabComponent::VortaneEditorPanel::writeUnitFile (const juce::File& file)
{
    const auto result = writeVortaneFile (file, data, true);
    if (result.ok)
        return;

    logError ("Could not save Vortane unit " + file.getFullPathName() + ": " + result.message, unitFilesLogContext);
    messageDialog = std::make_unique<MessageDialog> (processor, localise ("$locales.vortane.save_failed_title", "Save Failed"),
                                                     result.message, localise ("$locales.vortane.ok", "OK"));
    messageDialog->show (this);
}

void VortaneTabComponent::VortaneEditorPanel::loadFromFile()
{
    filedialogs::Request request;
    request.title = localise ("$locales.vortane.load_dialog_title", "Load Vortane");
    request.startFolder = dialogFolder();
    request.patterns = juce::String ("*.") + unitFileExtension;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    juce::Component::SafePointer<VortaneEditorPanel> self (this);
    filedialogs::launch (fileChooser, request, [self] (const juce::File& chosen)
    {
        if (self != nullptr)
            self->loadChosenFile (chosen);
    });
}

void VortaneTabComponent::VortaneEditorPanel::loadChosenFile (const juce::File& chosen)
{
    if (chosen == juce::File() || ! chosen.existsAsFile())
        return;

    processor.setLastVortaneDirectory (chosen.getParentDirectory());

    const auto result = readVortaneFile (chosen, data);
    if (! result.ok)
    {
        logError ("Could not load Vortane unit " + chosen.getFullPathName() + ": " + result.message, unitFilesLogContext);
        return;
    }

    unitReplaced();
}

void VortaneTabComponent::VortaneEditorPanel::copyToClipboard()
{
    const auto xml = data.toValueTree().createXml();
    if (auto& copy = CurvePanelPlatform::get().copyText)
        copy (xml != nullptr ? xml->toString() : juce::String());
}

void VortaneTabComponent::VortaneEditorPanel::pasteFromClipboard()
{
    VortaneData fresh;
    if (! readVortaneData (fresh))
    {
        logError ("The clipboard holds no Vortane unit", unitFilesLogContext);
        return;
    }

    data = fresh;
    unitReplaced();
}

void VortaneTabComponent::VortaneEditorPanel::unitReplaced()
{
    widget.resetPathIndices();
    refreshControls();
    widget.repaint();
    if (onChange)
        onChange();
}
