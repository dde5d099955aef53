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
#include "ui/editor/PanelFileFlow.h"
#include "ui/vortane/VortaneWidget.h"

namespace
{
const char* const unitFilesLogContext = "VortaneEditorPanel";
constexpr const char* unitFileExtension = "cvc";
} // namespace

// One is added to the index, so unit 0 gets a name that starts with "Fellmoor_C1_". The stamp
// resolves to seconds, so two calls for one unit within the same second give the same name.
juce::String defaultVortaneFileName (int unitIndex, juce::Time time)
{
    return "Fellmoor_C" + juce::String (unitIndex + 1) + "_" + time.formatted ("%Y%m%d_%H%M%S") + "." + unitFileExtension;
}

// The target is written only after every check has passed, so a false return leaves it as it was.
bool readVortaneData (VortaneData& target)
{
    auto& paste = CurvePanelPlatform::get().pasteText;
    if (! paste)
        return false;

    // The XML reader takes a start tag cut off at the end of the text as a whole element.
    const auto text = paste().trim();
    // Trimming comes first so that text ending in "/>" and a line break still passes the test for
    // a closing bracket.
    if (text.isEmpty() || ! text.endsWithChar ('>'))
        return false;

    // Parsed as a unit file's content is: no DOCTYPE, no entities, bounded nesting.
    const auto tree = xmltext::parseValueTree (text);
    // An invalid tree has no type, so it is turned away here along with well-formed XML of another
    // kind.
    if (! tree.hasType ("VortaneData"))
        return false;

    target = VortaneData::fromValueTree (tree);
    return true;
}

//==============================================================================
PanelFileFlow::Kind VortaneTabComponent::VortaneEditorPanel::unitFileKind()
{
    PanelFileFlow::Kind kind;
    kind.extension = unitFileExtension;
    kind.localePrefix = "$locales.vortane.";
    kind.saveTitle = "Save Vortane";
    kind.loadTitle = "Load Vortane";
    kind.noun = "Vortane unit";
    kind.logContext = unitFilesLogContext;
    // This and most of the callbacks below capture the panel itself, so the returned kind must not
    // be used after the panel is gone.
    kind.lastFolder = [this] { return processor.getLastVortaneDirectory(); };
    kind.defaultFolder = [] { return getDefaultVortanePresetsDirectory(); };
    kind.rememberFolder = [this] (const juce::File& folder) { processor.setLastVortaneDirectory (folder); };
    kind.localise = [this] (const juce::String& key, const juce::String& fallback) { return localise (key, fallback); };
    // The unit is read when the callback runs, not when the kind is built, so a save writes the
    // data as it stands then.
    kind.write = [this] (const juce::File& file) { return writeVortaneFile (file, data, true); };
    kind.read = [this] (const juce::File& file)
    {
        // The file is read straight into the live unit. The controls are refreshed and onChange is
        // called only when the result is ok.
        const auto result = readVortaneFile (file, data);
        if (result.ok)
            unitReplaced();
        return result;
    };
    return kind;
}

void VortaneTabComponent::VortaneEditorPanel::saveToFile()
{
    unitFiles.save (defaultVortaneFileName (index, juce::Time::getCurrentTime()));
}

void VortaneTabComponent::VortaneEditorPanel::loadFromFile()
{
    unitFiles.load();
}

void VortaneTabComponent::VortaneEditorPanel::copyToClipboard()
{
    // createXml gives null for an invalid tree, in which case an empty string is copied.
    const auto xml = data.toValueTree().createXml();
    if (auto& copy = CurvePanelPlatform::get().copyText)
        copy (xml != nullptr ? xml->toString() : juce::String());
}

void VortaneTabComponent::VortaneEditorPanel::pasteFromClipboard()
{
    // Filled apart from the live unit, so unusable clipboard text costs a log entry and nothing
    // else.
    VortaneData fresh;
    if (! readVortaneData (fresh))
    {
        logError ("The clipboard holds no Vortane unit", unitFilesLogContext);
        return;
    }

    // Assigning into the existing object keeps pointers and references to it valid.
    data = fresh;
    unitReplaced();
}

// Shared by load and paste. The path caches go first, so that the refresh and the repaint do not
// work from paths of the previous unit. onChange comes last, when the panel's own controls have
// been refreshed from the new data.
void VortaneTabComponent::VortaneEditorPanel::unitReplaced()
{
    widget.resetPathIndices();
    refreshControls();
    widget.repaint();
    if (onChange)
        onChange();
}
