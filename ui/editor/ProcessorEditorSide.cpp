// What the processor keeps for its editors, and the editor it creates.

#include "processor/EditorSide.h"

#include "params/ParameterIds.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/HotReloadManager.h"
#include "ui/resources/ResourceFolder.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TintSettings.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/NativeComponentCreatorMap.h"

#include <cmath>

namespace
{
/** The dial descriptions of the layer length and start positions. */
void describeLayerDials (APVTSParameterSource& source)
{
    // The same ranges as the parameters; 1 sits at mid-travel of the length range.
    const juce::NormalisableRange<float> length (0.25f, 4.0f, 0.0f, std::log (0.5f) / std::log (0.2f));
    // Positions are linear in steps of 0.0001. The length range above is skewed instead: 1 lies (1
    // - 0.25) / (4 - 0.25) = 0.2 of the way along, and 0.2 raised to log 0.5 / log 0.2 (about
    // 0.43) gives 0.5, the middle of the dial.
    const juce::NormalisableRange<float> position (0.0f, 1.0f, 0.0001f, 1.0f);

    // Layers count from 1 and the last is included, so the ids run from "length_1" up to the
    // number of layers.
    for (int n = 1; n <= parameterids::numLayers; ++n)
    {
        const juce::String layer (n);
        source.setParameterInfo ("length_" + layer, ParameterInfo (1, length, 1.0f, "$locales.layers_ui.length",
                                                                   "$locales.value_formats.layer_length", {}));
        source.setParameterInfo ("impact_start_position_" + layer,
                                 ParameterInfo (2, position, 0.0f, "$locales.layers_ui.start_position",
                                                "Start Position: %.5f", {}));
        source.setParameterInfo ("blur_start_position_" + layer,
                                 ParameterInfo (2, position, 0.5f, "$locales.layers_ui.start_position",
                                                "Start Position: %.5f", {}));
    }
}

// Holds what editors share and what should outlive any one of them: parameter access, component
// creators, the display registry, the resources with their file watcher, and the tint. Loading
// happens once in the constructor; a failure doesn't throw but leaves a text in resourceError and
// resourcesLoaded false.
class ProcessorEditorSide final : public EditorSide
{
public:
    // The registry receives pointers into displayFields, and the processor is kept by reference,
    // so both have to outlive this object.
    ProcessorEditorSide (CorvaneAudioProcessor& owner, juce::AudioProcessorValueTreeState& parameters,
                         DisplayFields& displayFields)
        : processor (owner),
          parameterSource (std::make_unique<APVTSParameterSource> (parameters)),
          displayConsumerRegistry (std::make_unique<DisplayConsumerRegistry> (
              &displayFields.levelsChanged, &displayFields, displayFields.midiActivity))
    {
        describeLayerDials (*parameterSource);
        locateResources();
    }

    APVTSParameterSource& getParameterSource() noexcept override { return *parameterSource; }
    NativeComponentCreatorMap& getNativeComponentCreators() noexcept override { return nativeComponentCreators; }
    DisplayConsumerRegistry& getDisplayConsumerRegistry() noexcept override { return *displayConsumerRegistry; }

    const juce::File& getResourcesDirectory() const noexcept override { return resourcesDirectory; }
    const juce::String& getResourceError() const noexcept override { return resourceError; }
    bool areResourcesLoaded() const noexcept override { return resourcesLoaded; }
    const std::shared_ptr<ResourceManager>& getResourceManager() const noexcept override { return resourceManager; }
    HotReloadManager* getHotReload() const noexcept override { return hotReload.get(); }

    void stopWatchingResources() override
    {
        // There is no watcher when the resources failed to load.
        if (hotReload != nullptr)
            hotReload->stopWatching();
    }

    void releaseRetiredSnapshots() override
    {
        // The manager is null only if the folder was missing or wasn't a directory.
        if (resourceManager != nullptr)
            resourceManager->releaseRetiredSnapshots();
    }

    const TintSettings& getTintState() const noexcept override { return tintState; }
    // The value is assigned in place, so the address that widget contexts take from getTintState
    // stays valid and shows the new tint.
    void setTintState (std::uint32_t argb, float amount) noexcept override { tintState = { argb, amount }; }
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    void invalidateTintCache() override { ::invalidateTintCache(); }

private:
    // Goes from finding the folder to watching it, and stops at the first step that fails. Only a
    // run to the end leaves a hotReload object, so a failed first load isn't tried again when
    // files change.
    void locateResources()
    {
        resourcesDirectory = locateResourcesDirectory();

        if (! resourcesDirectory.exists())
        {
            resourceError = "Resources directory not found at:\n" + resourcesDirectory.getFullPathName()
                          + "\n\nPlease reinstall the plugin.";
            return;
        }

        // A plain file at that path passes the existence test and is caught here, with a message
        // of its own.
        if (! resourcesDirectory.isDirectory())
        {
            resourceError = "Resources path exists but is not a directory:\n"
                          + resourcesDirectory.getFullPathName();
            return;
        }

        // The manager is stored before it has loaded anything. After a failed load
        // getResourceManager is therefore not null, and areResourcesLoaded is what tells the two
        // cases apart.
        resourceManager = std::make_shared<ResourceManager> (resourcesDirectory);
        resourceManager->setActiveNamespaces ({ "neumorphic-dark", "neumorphic-dark-desaturated" });

        if (! resourceManager->reloadNow())
        {
            resourceError = "Failed to load resources";
            return;
        }

        resourcesLoaded = true;
        resourceManager->selectTheme ("neumorphic-dark");

        hotReload = std::make_unique<HotReloadManager> (resourcesDirectory, 200);
        // The callback is set before watching starts, so that no change can arrive without a
        // handler. It may capture this because the watcher is a member and goes when this object
        // does.
        hotReload->setReloadCallback ([this] { reloadChangedResources(); });
        hotReload->startWatching();
    }

    /** Reloads after the resource files changed and lets the interface rebuild. */
    void reloadChangedResources()
    {
        // A failed reload notifies nobody, so open editors aren't asked to rebuild.
        if (resourceManager != nullptr && resourceManager->reloadNow())
            processor.notifyUiReloadListeners();
    }

    CorvaneAudioProcessor& processor;

    // Destroyed in the reverse order: the registry and the hot reload before the resources.
    std::shared_ptr<ResourceManager> resourceManager;
    std::unique_ptr<APVTSParameterSource> parameterSource;
    NativeComponentCreatorMap nativeComponentCreators;
    std::unique_ptr<HotReloadManager> hotReload;

    juce::File resourcesDirectory;
    juce::String resourceError;
    bool resourcesLoaded = false;

    std::unique_ptr<DisplayConsumerRegistry> displayConsumerRegistry;
    // White at amount 0 is the state until setTintState is first called.
    TintSettings tintState { 0xFFFFFFFF, 0.0f };
};
} // namespace

// The only way to get the class from outside, since it is local to this file; callers see just the
// EditorSide interface.
std::unique_ptr<EditorSide> createEditorSide (CorvaneAudioProcessor& processor,
                                              juce::AudioProcessorValueTreeState& parameters,
                                              DisplayFields& displayFields)
{
    return std::make_unique<ProcessorEditorSide> (processor, parameters, displayFields);
}

juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    // JUCE expects a plain new here: the caller takes ownership and deletes the editor.
    return new CorvaneAudioProcessorEditor (*this);
}
