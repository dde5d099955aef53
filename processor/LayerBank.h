#pragma once

#include "processor/CorvaneAudioProcessor.h"
#include "processor/LayerFiles.h"
#include "processor/RenderLayerAccess.h"

#include <atomic>
#include <functional>
#include <memory>

/** The eight layers and what is done to them: the engine layer slots and their record-input
    stages, recording (the record flags, the stop requests, the capture with its fades, the
    input monitor and the finished-recording marks), the selected layer, the layer operations
    of the message thread (mode and length, content flag, clear, New), the length and mode
    steps that parameter changes leave for the timer, and the layer files and imports. The
    processor forwards its layer calls here; block processing reaches it as its layer access. */
class LayerBank final : private RenderLayerAccess
{
public:
    static constexpr int numLayers = CorvaneAudioProcessor::numLayers;

    using FadeGains = float[numLayers];

    /** The scratch buffers block processing lends the capture; sized by preparation. */
    struct CaptureBuffers
    {
        juce::AudioBuffer<float>& captureInput;
        juce::AudioBuffer<float>& captureOutput;
        juce::AudioBuffer<float> (&layerOutput)[numLayers];
        juce::AudioBuffer<float> (&layerMono)[numLayers];
        juce::AudioBuffer<float> (&layerRecordSource)[numLayers];
        juce::AudioBuffer<float>& monitor;
    };

    /** What the layer operations change of block processing, which owns it. */
    struct RenderLinks
    {
        /** The voices take every layer's flags at the next block. */
        std::atomic<bool>& voiceFlagsDirty;
        /** Per layer: -1 none, else a MIDI mute for every voice, taken by the next block. */
        std::atomic<int> (&voiceMidiMuteRequests)[numLayers];
        /** Hands the voices their layer flags and the engine layers their parameters at once;
            called with the callback lock held. */
        std::function<void()> syncVoicesAndLayers;
    };

    /** Message thread, while the processor is constructed; keeps references only.
        listenerIds numbers the selected-layer listeners. */
    LayerBank (CorvaneAudioProcessor& processor, const RawParameterCache& rawParameters,
               LayerFiles::Preparation preparation, CaptureBuffers buffers, RenderLinks render,
               const std::shared_ptr<OwnerLifetime>& lifetime, std::atomic<int>& listenerIds);
    ~LayerBank();

    //==============================================================================
    // The engine layers. Audio thread, or with processing stopped.
    LayerSlot& getLayerSlot (int layer) noexcept { return layerSlots[layer]; }
    sablor::RecordInputBuffers& getRecordInputBuffers (int layer) noexcept { return recordInputBuffers[layer]; }
    /** What block processing reaches of the layers. */
    RenderLayerAccess& getRenderAccess() noexcept { return *this; }

    //==============================================================================
    // Recording as block processing runs it. Audio thread; allocates nothing.

    /** The selected layer's input mixed to mono into the monitor buffer, unless that layer
        records; says whether the block carries a monitored signal. */
    void prepareRecordSources (juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples) noexcept override;
    /** Each recording layer's source from the input, then the capture into the layers. */
    void captureLayers (juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples) noexcept override;
    /** Adds what the recording layers capture to the buffer (the path without the panner). */
    void mixRecordingMonitor (juce::AudioBuffer<float>& buffer, int numSamples) noexcept override;
    /** Carries out the clear requests, the layers' and their voices' state. */
    void carryOutLayerClears() noexcept override;

    /** Any thread. */
    bool isAnyLayerRecording() const noexcept override;
    bool isLayerRecording (int layer) const noexcept override { return isLayerRecording (layer, std::memory_order_relaxed); }
    bool isLayerRecording (int layer, std::memory_order order) const noexcept
    {
        return layer >= 0 && layer < numLayers && layerRecording[layer].load (order);
    }
    bool isLayerRecordStopPending (int layer) const noexcept
    {
        return layer >= 0 && layer < numLayers && layerRecordStopPending[layer].load (std::memory_order_relaxed);
    }
    /** -1 or 0..7: the layer whose input is monitored while it does not record. */
    int getSelectedLayer() const noexcept { return selectedLayer.load (std::memory_order_relaxed); }
    /** Audio thread. */
    float getLayerRecordFadeGain (int layer) const noexcept { return layerRecordFadeGains[layer]; }
    /** This block's monitor, as prepareRecordSources left it. Audio thread. */
    bool isMonitorSignal() const noexcept override { return monitorSignal; }
    int getMonitorLayer() const noexcept override { return monitorLayer; }

    /** Any thread: the recording fades out over the next blocks, then stops. */
    void requestRecordStop (int layer) noexcept;
    /** Layer capture reports a finished recording of layer 0..7. Audio thread. */
    void reportRecordingCompleted (int layer) noexcept;
    /** Consumes the mark. Message thread (the timer). */
    bool takeRecordingCompleted (int layer) noexcept { return recordingCompleted[layer].exchange (false); }
    /** Every layer stops recording, without the steps setLayerRecording takes. The thread of a
        restore. */
    void clearRecordFlags() noexcept;
    /** Set while an import feeds the layer; block processing does not capture into it. Any
        thread but the audio thread. */
    void setCaptureBlocked (int layer, bool blocked) noexcept { layerCaptureBlocked[layer].store (blocked); }

    //==============================================================================
    // Layer operations. Message thread; an index out of range makes a call do nothing.

    /** -1 or 0..7. Tells the selected-layer listeners the new layer, then the old one. */
    void setSelectedLayer (int layer);
    int addSelectedLayerListener (std::function<void (int)> callback);
    void removeSelectedLayerListener (int id);
    /** Arms or stops the layer's recording; an Impact layer that holds material is not armed
        again. */
    void setLayerRecording (int layer, bool on);
    /** 0 Blur, 1 Impact; refused while the layer holds material. */
    void setLayerContentMode (int layer, int mode);
    /** Brings the engine layer to the layer's content_mode_, with the Impact length rule. */
    void applyLayerContentMode (int layer);
    /** The top of length_'s range; 1 when there is none. */
    float getMaxLayerLength (int layer) const;
    /** content_mode_, length_ and impact_start_position_ from the engine layer. */
    void syncLayerParametersFromEngine (int layer);
    void setLayerHasContent (int layer, bool hasContent);
    /** Solo, mute, MIDI mute and empty flags of one layer (-1: all) into every voice. */
    void refreshVoiceLayerFlags (int layer);
    void setVoicesLayerMidiMute (int layer, bool muted);
    /** Unmutes the layer and lets it through the solos. -1: unmutes all eight. */
    void makeLayerAudible (int layer);
    /** Empties one layer (-1: all eight) under the audio callback lock. */
    void clearLayerContent (int layer);
    /** The layer's New action: empty, Blur, length 1, its sound settings and taps reset. */
    void resetLayerToNew (int layer);
    /** Each layer as setLayerRecording (layer, false) leaves it. */
    void stopAllRecording();
    /** Each layer's New action, layer by layer. */
    void resetAllLayersToNew();
    /** Meters back to silence, announced like a metered block. */
    void resetOutputLevels();
    /** record_fade_ms; 3 when that parameter is missing. Any thread. */
    float getRecordFadeMs() const;

    /** Layer-clear requests the next block carries out: 0..7, or -1 for all layers. Any
        thread. */
    void requestLayerClear (int layer) noexcept;
    bool isLayerClearPending (int layer) const noexcept;

    /** The record-mode listeners: (layer, recording). Any thread. */
    int addLayerRecordingListener (std::function<void (int, bool)> callback);
    void removeLayerRecordingListener (int id);
    void notifyLayerRecordingListeners (int layer, bool recording);

    //==============================================================================
    // The length and mode steps that parameter changes leave for the timer, and the Blur
    // length an Impact layer keeps. Any thread but the audio thread.

    /** The parameter listener saw length_ change: the timer resizes the layer. */
    void notePendingLayerLength (int layer, float length) noexcept;
    /** The parameter listener saw content_mode_ change. */
    void noteContentModeChange (int layer) noexcept { layerContentModeChanged[layer].store (true); }
    /** The length the layer holds now: nothing left for the timer. */
    void settlePendingLayerLength (int layer, float length) noexcept;
    /** The length without touching whether a change is pending. */
    void setPendingLayerLength (int layer, float length) noexcept { pendingLayerLength[layer].store (length); }
    float getPendingLayerLength (int layer) const noexcept { return pendingLayerLength[layer].load(); }
    /** Consume the pending steps. */
    bool takeLengthChange (int layer) noexcept { return layerLengthChanged[layer].exchange (false); }
    bool takeContentModeChange (int layer) noexcept { return layerContentModeChanged[layer].exchange (false); }
    bool isLengthChangePending (int layer) const noexcept { return layer >= 0 && layer < numLayers && layerLengthChanged[layer].load(); }
    bool isContentModeChangePending (int layer) const noexcept
    {
        return layer >= 0 && layer < numLayers && layerContentModeChanged[layer].load();
    }
    /** Forgets the length and layer-mode steps left for the timer: the layer now holds what
        they would settle. */
    void dropPendingLayerSteps (int layer) noexcept;

    /** The Blur length kept while a layer is in Impact mode; valid says whether one is kept. */
    bool isSavedBlurLengthValid (int layer) const noexcept { return layer >= 0 && layer < numLayers && savedBlurLengthValid[layer]; }
    /** A restored layer has no Blur length to go back to. The thread of a restore. */
    void forgetSavedBlurLength (int layer) noexcept { savedBlurLengthValid[layer] = false; }

    //==============================================================================
    /** Layer files, layer copy and audio-file imports. */
    LayerFiles& getLayerFiles() noexcept { return *layerFiles; }

private:
    // The rest of block processing's layer access.
    LayerSlot& slot (int layer) noexcept override { return layerSlots[layer]; }
    sablor::RecordInputBuffers& recordInputs (int layer) noexcept override { return recordInputBuffers[layer]; }
    void resetRecordFadeGains() noexcept override
    {
        for (auto& gain : layerRecordFadeGains)
            gain = 0.0f;
    }

    void captureLayerInputs (int numSamples) noexcept;
    void captureLayersWithoutInput (int numSamples) noexcept;
    void diffuse (int layer, float* samples, int numSamples) noexcept;
    void setParameterPlain (const juce::String& id, float plainValue);

    CorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    const RawParameterCache& rawParameters;
    const LayerFiles::Preparation preparation;
    const CaptureBuffers scratch;
    const RenderLinks render;
    std::atomic<int>& selectedLayerListenerIds;

    LayerSlot layerSlots[numLayers];
    sablor::RecordInputBuffers recordInputBuffers[numLayers];

    // Recording: the flags the message thread sets and block processing follows, and what the
    // capture keeps between blocks.
    std::atomic<bool> layerRecording[numLayers] {};
    std::atomic<bool> layerRecordStopPending[numLayers] {};
    float layerRecordFadeGains[numLayers] {};
    std::atomic<bool> recordingCompleted[numLayers] {};
    std::atomic<bool> layerCaptureBlocked[numLayers] {};
    bool monitorSignal = false;
    int monitorLayer = -1;
    std::atomic<int> layerRecordingListenerIds { 1 };
    ProcessorListenerList<void (int, bool)> layerRecordingListeners;

    std::atomic<int> selectedLayer { -1 };
    ProcessorListenerList<void (int)> selectedLayerListeners;
    std::atomic<bool> pendingLayerClear[numLayers + 1] {}; // the last one: all layers

    // Written by the parameter listener on any thread and by the layer operations, taken by
    // the timer or settled by a restore.
    std::atomic<float> pendingLayerLength[numLayers] {};
    std::atomic<bool> layerLengthChanged[numLayers] {}, layerContentModeChanged[numLayers] {};
    float savedBlurLength[numLayers] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    bool savedBlurLengthValid[numLayers] {};

    // Last: its imports use the layers until the processor's destruction has waited for them.
    std::unique_ptr<LayerFiles> layerFiles;

    JUCE_DECLARE_NON_COPYABLE (LayerBank)
};
