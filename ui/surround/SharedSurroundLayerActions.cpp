// The layer editor's record, paste, load and save actions. They change a layer only through
// the processor's layer operations; the record buttons latch on press and end a momentary
// recording on release, and a stop waits for the record fade before leaving record mode.

#include "ui/surround/SharedSurroundTabComponent.h"

#include "common/ProductFolders.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/FileDialogLauncher.h"
#include "processor/LayerBank.h"

#include <chrono>

namespace layeractions
{
// Carries out recording, pasting, loading and saving for one layer, given by a zero-based index. A
// press starts recording and stores whether it latches; a release unlatches a momentary button,
// and the off branch of the latch handler then requests the stop, which finishRecordStop completes
// after the fade. The per-layer arrays recordLatched, recordStarted, recordStartTimes and
// recordGenerations link these calls, and the generation number decides whether a delayed stop
// still counts. Pasting depends on the copy mark in copySourceLayer and copyKind. File dialogs and
// delayed calls hold the tab through weak references, because they can answer after it is gone.
constexpr juce::int64 recordDebounceMs = 100;
constexpr const char* layerFileExtension = "cvl";

// Also protects the per-layer arrays: the index is cast to size_t afterwards, where a negative one
// would turn into a huge subscript.
bool isLayerIndex (int layer) { return layer >= 0 && layer < 8; }

// Wire names count from 1, so layer 2 gives "ss_layer_3_record_btn". The shared button has one
// fixed name, whatever the layer.
juce::String recordWire (int layer, bool shared)
{
    return shared ? juce::String ("ss_layer_editor_record_btn") : "ss_layer_" + juce::String (layer + 1) + "_record_btn";
}

bool hasLayerFileExtension (const juce::File& file)
{
    // JUCE returns the extension with its dot, so one is added before comparing. Case is ignored,
    // so "TAKE.CVL" matches too.
    return file.getFileExtension().equalsIgnoreCase (juce::String (".") + layerFileExtension);
}

/** The folder the layer dialogs open in: the last one used, else the layer presets folder. */
juce::File startFolder (CorvaneAudioProcessor& processor)
{
    const auto last = processor.getUiSettings().getLastLoadDirectory();
    // False for a path that was never set as well as for a folder deleted since, so both lead to
    // the presets folder.
    if (last.isDirectory())
        return last;
    return ensureDirectoryExists (getDefaultLayerPresetsDirectory());
}

/** A locale text, or the built-in one when the key does not resolve. */
juce::String localised (const std::shared_ptr<ResourceManager>& resources, const char* key, const juce::String& fallback)
{
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
    if (resolver == nullptr)
        return fallback;
    // A result that is empty or equal to the key counts as unresolved, which keeps raw "$locales"
    // keys off the screen.
    const juce::String reference (key);
    const auto text = resolver->resolve (reference);
    return text.isEmpty() || text == reference ? fallback : text;
}
} // namespace layeractions

//==============================================================================
bool SharedSurroundTabComponent::recordingLatchRule() const
{
    // Alt inverts the setting for one press. With latching enabled, a plain press latches and Alt
    // makes it momentary; with it disabled, a plain press is momentary and Alt latches.
    const bool alt = juce::ModifierKeys::currentModifiers.isAltDown();
    return alt != processor.getUiSettings().getRecordLatchingEnabled();
}

void SharedSurroundTabComponent::handleRecordLatchChanged (int layer, bool on, bool shared)
{
    using namespace layeractions;
    // The refresh sets the record buttons itself. Without the isRefreshing check, showing a state
    // could start or stop a recording.
    if (isRefreshing || ! isLayerIndex (layer))
        return;

    const auto l = (size_t) layer;
    const auto fade = recordFadeWholeMs();
    // The button's colour change lasts as long as the record fade, on and off.
    if (auto* button = findWired<ButtonWidget> (wireRegistry, recordWire (layer, shared)))
        button->setLatchTimes (fade, fade);

    if (on)
    {
        // Decided at the press and stored, so letting go of Alt before the button does not change
        // how the release is treated.
        recordLatched[l] = recordingLatchRule();

        // A press less than 100 ms after the last accepted start is dropped: after a start at
        // 5000, one at 5060 is ignored and one at 5100 goes through. recordStarted marks whether
        // there is a start time to compare with.
        const auto now = layerEditorSeams.monotonicMs();
        if (recordStarted[l] && now - recordStartTimes[l] < recordDebounceMs)
            return;
        recordStarted[l] = true;
        recordStartTimes[l] = now;
        ++recordGenerations[l]; // cancels a stop still waiting for the fade

        // The processor may refuse (an Impact layer with material); the tuning reset and the
        // selection happen all the same.
        processor.setLayerRecording (layer, true);
        // Parameter ids count from 1. getDefaultValue is already normalised, as
        // setValueNotifyingHost expects.
        if (auto* coarse = processor.getParameters().getParameter ("coarse_tune_" + juce::String (layer + 1)))
            coarse->setValueNotifyingHost (coarse->getDefaultValue());
        processor.setSelectedLayer (layer);
        refreshLayerEditor();
        return;
    }

    recordLatched[l] = false;
    processor.requestRecordStop (layer);
    // The new number is kept by the delayed call. If this stop gets 6 and a new press then raises
    // the count to 7, the call finds 7 instead of 6 and leaves the new recording running.
    const auto generation = ++recordGenerations[l];

    // The tab can be destroyed during the fade; the weak reference then yields null and the call
    // does nothing.
    juce::WeakReference<SharedSurroundTabComponent> weak (this);
    layerEditorSeams.callAfterDelay (fade, [weak, layer, generation]
    {
        if (auto* tab = weak.get())
            tab->finishRecordStop (layer, generation);
    });
    refreshLayerEditor();
}

void SharedSurroundTabComponent::finishRecordStop (int layer, int generation)
{
    // A differing number means that a later start or stop has taken over the layer.
    if (! layeractions::isLayerIndex (layer) || recordGenerations[(size_t) layer] != generation)
        return;
    processor.setLayerRecording (layer, false);
    refreshLayerEditor();
}

// Ends a recording without waiting for the fade. Raising the generation makes any delayed stop for
// the layer void, so it cannot act on whatever happens to the layer next.
void SharedSurroundTabComponent::stopLayerRecordingNow (int layer)
{
    if (! layeractions::isLayerIndex (layer) || ! processor.isLayerRecording (layer))
        return;
    ++recordGenerations[(size_t) layer];
    recordLatched[(size_t) layer] = false;
    processor.setLayerRecording (layer, false);
}

// Ends a momentary recording by unlatching the button and leaves the stop itself to
// handleRecordLatchChanged. A latched press returns here and keeps recording. If the refresh has
// already unlatched the button, for instance because the processor refused to record, nothing is
// left to do.
void SharedSurroundTabComponent::handleRecordReleased (int layer, bool shared)
{
    if (! layeractions::isLayerIndex (layer) || recordLatched[(size_t) layer])
        return;
    if (auto* button = findWired<ButtonWidget> (wireRegistry, layeractions::recordWire (layer, shared)))
        if (button->isLatched())
            button->setLatched (false);
}

//==============================================================================
void SharedSurroundTabComponent::pasteCopiedLayer (int target)
{
    using namespace layeractions;
    // Kind 1 marks a whole layer. Marks for a single section have other kinds and are not accepted
    // here, nor is pasting a layer onto itself.
    const auto source = copySourceLayer;
    if (source < 0 || source == target || copyKind != 1 || ! isLayerIndex (target))
        return;

    // An empty target has nothing to lose, so it is filled without asking.
    if (! processor.layerHasContent (target))
    {
        processor.copyLayer (source, target);
        refreshLayerEditor();
        return;
    }

    // The message shows the layer number counted from 1. The placeholder is filled after the text
    // is resolved, so a translation can put it anywhere in the sentence.
    const juce::String n (target + 1);
    const auto title = localised (resourceManager, "$locales.layers_ui.paste_confirm_title", "Paste Layer");
    const auto message = localised (resourceManager, "$locales.layers_ui.paste_confirm_message",
                                    "Layer {layer} already has content. Overwrite with copied data?")
                             .replace ("{layer}", n);
    const auto confirm = localised (resourceManager, "$locales.layers_ui.paste_confirm_button", "Paste");
    const auto cancel = localised (resourceManager, "$locales.layers_ui.paste_cancel_button", "Cancel");

    confirmationDialog = std::make_unique<ConfirmationDialog> (processor, title, message, confirm, cancel);
    // The copy source is read when the user confirms: it may have been cleared meanwhile.
    confirmationDialog->setOnConfirm ([this, target]
    {
        processor.copyLayer (copySourceLayer, target);
        refreshLayerEditor();
    });
    confirmationDialog->show (this);
}

//==============================================================================
void SharedSurroundTabComponent::showLayerFileFailure (const juce::String& title, const juce::String& message)
{
    // Held in a member so that the dialog outlives this call. A further failure replaces the
    // dialog of the previous one.
    messageDialog = std::make_unique<MessageDialog> (processor, title, message, "OK");
    messageDialog->onClose = [] {};
    messageDialog->show (this);
}

void SharedSurroundTabComponent::chooseFileToLoadIntoLayer (int layer)
{
    using namespace layeractions;
    if (! isLayerIndex (layer))
        return;

    filedialogs::Request request;
    request.title = "Load Audio File";
    request.startFolder = startFolder (processor);
    request.patterns = juce::String ("*.wav;*.") + layerFileExtension;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    juce::WeakReference<SharedSurroundTabComponent> weak (this);
    // Each layer has its own chooser slot, and the layer is captured, so the answer goes to the
    // layer the dialog was opened for even if the selection has moved on.
    filedialogs::launch (layerFileChoosers[(size_t) layer], request, [weak, layer] (const juce::File& file)
    {
        auto* tab = weak.get();
        if (tab == nullptr || file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return;

        // Remembered before the load, whatever its outcome.
        tab->processor.getUiSettings().setLastLoadDirectory (file.getParentDirectory());

        // The two file kinds take different routes: a layer file is loaded at once and its result
        // is checked here, while any other file goes to the asynchronous audio import.
        if (hasLayerFileExtension (file))
        {
            const auto result = tab->processor.loadLayerFile (layer, file);
            if (! result.ok)
                tab->showLayerFileFailure ("Load Failed", "Failed to load layer file: " + result.message);
            return;
        }

        // The import reports its own failures through the processor's load-error callback.
        juce::MessageManager::callAsync ([weak, layer, file]
        {
            // Checked a second time, because this runs in a later message and the tab may have
            // gone since the dialog closed.
            if (auto* t = weak.get())
                t->processor.getLayerBank().getLayerFiles().loadAudioFileIntoLayerAsync (layer, file);
        });
    });
}

void SharedSurroundTabComponent::chooseFileToSaveLayer (int layer)
{
    using namespace layeractions;
    if (! isLayerIndex (layer))
        return;

    const juce::String n (layer + 1);
    // Layer index 2 gives a name containing "Layer3", then the local date and time to the second,
    // so proposals made in different seconds differ.
    const auto name = "Fellmoor_Layer" + n + "_" + layerEditorSeams.localTime().formatted ("%Y%m%d_%H%M%S") + "."
                    + layerFileExtension;

    filedialogs::Request request;
    request.title = "Save Layer " + n;
    // Here the field holds a file inside the start folder rather than the folder itself, which
    // hands the dialog the proposed name as well.
    request.startFolder = startFolder (processor).getChildFile (name);
    request.patterns = juce::String ("*.") + layerFileExtension;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::WeakReference<SharedSurroundTabComponent> weak (this);
    filedialogs::launch (layerFileChoosers[(size_t) layer], request, [weak, layer] (const juce::File& chosen)
    {
        auto* tab = weak.get();
        if (tab == nullptr || chosen.getFullPathName().isEmpty())
            return;

        // The dialog asked about overwriting the name it showed; a file that only the new
        // extension names was never shown, so it is not overwritten.
        auto file = chosen;
        bool overwrite = true;
        // withFileExtension replaces an existing extension: "take" and "take.wav" both become
        // "take.cvl", and the save is then told not to overwrite.
        if (! hasLayerFileExtension (chosen))
        {
            file = chosen.withFileExtension (layerFileExtension);
            overwrite = false;
        }

        tab->processor.getUiSettings().setLastLoadDirectory (file.getParentDirectory());

        const auto result = tab->processor.saveLayerFile (layer, file, overwrite);
        if (! result.ok)
            tab->showLayerFileFailure ("Save Failed", "Failed to save layer: " + result.message);
    });
}

//==============================================================================
SharedSurroundTabComponent::LayerEditorSeams SharedSurroundTabComponent::defaultLayerEditorSeams()
{
    // The clocks and the delayed call are replaceable functions. recordFadeMs is not set here, so
    // recordFadeWholeMs falls back to the processor's value.
    LayerEditorSeams seams;
    seams.monotonicMs = []
    {
        using namespace std::chrono;
        // A steady clock does not follow changes to the system time, so the difference used for
        // the debounce stays meaningful.
        return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    };
    seams.localTime = [] { return juce::Time::getCurrentTime(); };
    seams.callAfterDelay = [] (int delayMs, std::function<void()> call) { juce::Timer::callAfterDelay (delayMs, std::move (call)); };
    return seams;
}
