#pragma once

/** The engine objects the parameter listener, the timer and the asynchronous layout update
    hand their work to: the layer slots and their engine layers, the synthesiser and the
    surround panner. Until the engine is built the processor has none; the flags are then
    still consumed, and the work that needs these objects is not done. */
class EngineUpdateHooks
{
public:
    virtual ~EngineUpdateHooks() = default;

    /** Any thread; a single store read at the next block. 1..16. */
    virtual void setVoiceLimit (int voices) = 0;

    /** Any thread: the layer slot's trim gain (stored atomically) and the engine layer's trim. */
    virtual void setLayerTrim (int layerIndex, float gain, float decibels) = 0;

    // Message thread only.
    virtual bool isLayerInImpactMode (int layerIndex) = 0;
    /** Called with processing suspended. */
    virtual void setLayerLengthMultiplier (int layerIndex, float multiplier) = 0;
    /** Writes the engine layer's mode, length and Impact start back into its parameters. */
    virtual void syncLayerParametersFromEngine (int layerIndex) = 0;
    /** Pushes the layer's content_mode_ parameter to its engine layer. */
    virtual void applyLayerContentMode (int layerIndex) = 0;
    /** A recording has completed: the engine layer holds content, and so does its
        layer_has_content_ parameter. */
    virtual void markLayerRecorded (int layerIndex) = 0;
    /** Resets the surround scene to its defaults; false when there is no panner yet. */
    virtual bool resetSurroundScene() = 0;
};
