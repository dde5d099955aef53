#pragma once

#include "processor/EngineUpdateHooks.h"

class CorvaneAudioProcessor;

/** The processor's own engine hooks: the parameter listener's and the timer's engine work
    carried out on the layer bank, the synthesiser and the surround scene. Each call runs on
    the thread EngineUpdateHooks states. */
class ProcessorEngineHooks final : public EngineUpdateHooks
{
public:
    explicit ProcessorEngineHooks (CorvaneAudioProcessor& p) : processor (p) {}

    void setVoiceLimit (int voices) override;
    void setLayerTrim (int layerIndex, float gain, float decibels) override;
    bool isLayerInImpactMode (int layerIndex) override;
    void setLayerLengthMultiplier (int layerIndex, float multiplier) override;
    void syncLayerParametersFromEngine (int layerIndex) override;
    void applyLayerContentMode (int layerIndex) override;
    void markLayerRecorded (int layerIndex) override;
    bool resetSurroundScene() override;

private:
    CorvaneAudioProcessor& processor;
};
