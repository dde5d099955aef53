#pragma once

#include "engine/LayerSlot.h"
#include "engine/RecordInputBuffers.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** What block processing needs of the layers: their recording, capture and monitoring for
    the block, and their slots. Audio thread unless stated; called once per block or once per
    layer per block, never per sample. */
struct RenderLayerAccess
{
    virtual ~RenderLayerAccess() = default;

    // Once per block, in this order.
    virtual void carryOutLayerClears() noexcept = 0;
    virtual void prepareRecordSources (juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples) noexcept = 0;
    virtual void captureLayers (juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples) noexcept = 0;
    virtual bool isAnyLayerRecording() const noexcept = 0;
    /** Adds the recording layers' capture outputs to the plain (not surround) output. */
    virtual void mixRecordingMonitor (juce::AudioBuffer<float>& buffer, int numSamples) noexcept = 0;
    /** Whether this block's monitored input carries signal, and for which layer (-1 none). */
    virtual bool isMonitorSignal() const noexcept = 0;
    virtual int getMonitorLayer() const noexcept = 0;

    // Per layer 0..7; also with processing stopped.
    virtual LayerSlot& slot (int layer) noexcept = 0;
    virtual bool isLayerRecording (int layer) const noexcept = 0;

    // With processing stopped (preparation).
    virtual sablor::RecordInputBuffers& recordInputs (int layer) noexcept = 0;
    /** The record fades start from silence. */
    virtual void resetRecordFadeGains() noexcept = 0;
};
