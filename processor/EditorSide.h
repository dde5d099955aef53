#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

class APVTSParameterSource;
class CorvaneAudioProcessor;
class DisplayConsumerRegistry;
class HotReloadManager;
class NativeComponentCreatorMap;
class ResourceManager;
struct DisplayFields;
struct TintSettings;

/** What a processor keeps on its editors' behalf for as long as it lives: the resource folder
    and its hot reload, the widgets' parameter source, the native-component creators, the
    display-consumer registry and the tint that shapes paint with. The editor side implements
    it (createEditorSide), so the processor holds these without seeing their classes. Message
    thread unless stated. */
class EditorSide
{
public:
    virtual ~EditorSide() = default;

    virtual APVTSParameterSource& getParameterSource() noexcept = 0;
    virtual NativeComponentCreatorMap& getNativeComponentCreators() noexcept = 0;
    /** Feeds the meters and the MIDI light. */
    virtual DisplayConsumerRegistry& getDisplayConsumerRegistry() noexcept = 0;

    /** The folder found at construction and why it could not be used (empty when it could). */
    virtual const juce::File& getResourcesDirectory() const noexcept = 0;
    virtual const juce::String& getResourceError() const noexcept = 0;
    virtual bool areResourcesLoaded() const noexcept = 0;
    /** Null when the folder was not found; holds nothing when its first load failed. */
    virtual const std::shared_ptr<ResourceManager>& getResourceManager() const noexcept = 0;
    /** Null unless the first load succeeded. */
    virtual HotReloadManager* getHotReload() const noexcept = 0;
    /** No reload is started from here on; called first by the processor's destruction. */
    virtual void stopWatchingResources() = 0;
    /** After the UI-reload listeners rebuilt: frees the resource snapshots none holds now. */
    virtual void releaseRetiredSnapshots() = 0;

    /** The effective tint as shapes and the editor read it on every paint; the address stays
        valid as long as this object. */
    virtual const TintSettings& getTintState() const noexcept = 0;
    virtual void setTintState (std::uint32_t argb, float amount) noexcept = 0;
    /** Colours tinted before are computed afresh. Any thread. */
    virtual void invalidateTintCache() = 0;
};

/** Defined on the editor side. Finds and loads the resources (their reloads call the
    processor's UI-reload listeners), describes the layer dials to the parameter source and
    reads the display fields for the registry. Message thread, from the processor's
    constructor. */
std::unique_ptr<EditorSide> createEditorSide (CorvaneAudioProcessor& processor,
                                              juce::AudioProcessorValueTreeState& parameters,
                                              DisplayFields& displayFields);
