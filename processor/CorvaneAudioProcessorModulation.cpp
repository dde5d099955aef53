// The modulation section of the facade: forwards to ModulationHub.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/ModulationHub.h"

VortaneDefinitions& CorvaneAudioProcessor::getVortaneDefinitions() noexcept { return modulation->getVortaneDefinitions(); }
const VortaneDefinitions& CorvaneAudioProcessor::getVortaneDefinitions() const noexcept { return modulation->getVortaneDefinitions(); }
void CorvaneAudioProcessor::installDefaultVoiceLevelTap() { modulation->installDefaultVoiceLevelTap(); }
void CorvaneAudioProcessor::resetModulationToDefaults() { modulation->resetModulationToDefaults(); }
void CorvaneAudioProcessor::rebuildModulationRouting() { modulation->rebuildModulationRouting(); }

const ModulationRoutingSnapshot* CorvaneAudioProcessor::getCurrentRouting() const noexcept { return modulation->getCurrentRouting(); }
void CorvaneAudioProcessor::enterRoutingBlock() noexcept { modulation->enterRoutingBlock(); }
void CorvaneAudioProcessor::finishRoutingBlock() noexcept { modulation->finishRoutingBlock(); }
void CorvaneAudioProcessor::leaveRoutingBlock() noexcept { modulation->leaveRoutingBlock(); }
uint64_t CorvaneAudioProcessor::getRoutingBlockCounter() const noexcept { return modulation->getRoutingBlockCounter(); }
int CorvaneAudioProcessor::getNumRetiredRoutings() const { return modulation->getNumRetiredRoutings(); }

const CorvaneAudioProcessor::VoiceBaseParameters& CorvaneAudioProcessor::getVoiceBaseParameters() const noexcept
{
    return modulation->getVoiceBaseParameters();
}
void CorvaneAudioProcessor::refreshVoiceBaseParameters() noexcept { modulation->refreshVoiceBaseParameters(); }
double CorvaneAudioProcessor::getCurrentTempo() const noexcept { return modulation->getCurrentTempo(); }
void CorvaneAudioProcessor::setCurrentTempo (double bpm) noexcept { modulation->setCurrentTempo (bpm); }
const VortaneData* CorvaneAudioProcessor::getRuntimeUnit (int unit) const noexcept { return modulation->getRuntimeUnit (unit); }
void CorvaneAudioProcessor::setRuntimeUnit (int unit, const VortaneData* data) noexcept { modulation->setRuntimeUnit (unit, data); }
TapValueBlock& CorvaneAudioProcessor::getGlobalTapValues() noexcept { return modulation->getGlobalTapValues(); }

void CorvaneAudioProcessor::buildDefaultCurveTrees() { modulation->buildDefaultCurveTrees(); }
void CorvaneAudioProcessor::applyCurveConfig (int curve, const juce::ValueTree& curveConfigTree)
{
    modulation->applyCurveConfig (curve, curveConfigTree);
}
void CorvaneAudioProcessor::setCurveTrees (int curve, const juce::ValueTree& curveEditorTree,
                                           const juce::ValueTree& curveConfigTree)
{
    modulation->setCurveTrees (curve, curveEditorTree, curveConfigTree);
}
juce::ValueTree CorvaneAudioProcessor::getCurveEditorTree (int curve) const { return modulation->getCurveEditorTree (curve); }
juce::ValueTree CorvaneAudioProcessor::getCurveConfigTree (int curve) const { return modulation->getCurveConfigTree (curve); }
void CorvaneAudioProcessor::copyCurveTrees (juce::ValueTree (&editors)[CurveRoutingState::numCurves],
                                            juce::ValueTree (&configs)[CurveRoutingState::numCurves]) const
{
    modulation->copyCurveTrees (editors, configs);
}
int CorvaneAudioProcessor::getCurveInputSourceType (int curve) const noexcept { return modulation->getCurveInputSourceType (curve); }
void CorvaneAudioProcessor::setCurveInputSourceType (int curve, int type) { modulation->setCurveInputSourceType (curve, type); }
void CorvaneAudioProcessor::rebuildCurveTargetLists() { modulation->rebuildCurveTargetLists(); }
void CorvaneAudioProcessor::uploadCurveTable (int curve, const float* samples) { modulation->uploadCurveTable (curve, samples); }
const PublishedCurveTable& CorvaneAudioProcessor::getCurveTable (int curve) const noexcept { return modulation->getCurveTable (curve); }

int CorvaneAudioProcessor::getCurveSlotForIndex (int index, int position) const noexcept
{
    return modulation->getCurveSlotForIndex (index, position);
}
int CorvaneAudioProcessor::getCurveSlotCountForIndex (int index) const noexcept { return modulation->getCurveSlotCountForIndex (index); }
float CorvaneAudioProcessor::getCurveOutputAmount (int curve, int output) const noexcept
{
    return modulation->getCurveOutputAmount (curve, output);
}
int CorvaneAudioProcessor::getCurveOutputMode (int curve, int output) const noexcept { return modulation->getCurveOutputMode (curve, output); }
int CorvaneAudioProcessor::getCurveOutputExtraSource (int curve, int output) const noexcept
{
    return modulation->getCurveOutputExtraSource (curve, output);
}
CorvaneAudioProcessor::CurveOutputApplication CorvaneAudioProcessor::getCurveOutputApplication (int curve, int output) const noexcept
{
    return modulation->getCurveOutputApplication (curve, output);
}
PublishedCurveRouting::Reader CorvaneAudioProcessor::readCurveRouting() const noexcept { return modulation->readCurveRouting(); }

float CorvaneAudioProcessor::applyModulationToValue (int index, float value, float rangeStart, float rangeEnd) const noexcept
{
    return modulation->applyModulationToValue (index, value, rangeStart, rangeEnd);
}
float CorvaneAudioProcessor::getModulatedPanPosition (bool delay, int source, int axis) const noexcept
{
    return modulation->getModulatedPanPosition (delay, source, axis);
}

float (&CorvaneAudioProcessor::getModulationTapValues() noexcept)[9][8] { return modulation->getModulationTapValues(); }
VortaneGlobalPhase (&CorvaneAudioProcessor::getVortaneGlobalPhases() noexcept)[9] { return modulation->getVortaneGlobalPhases(); }
float CorvaneAudioProcessor::getPublishedGlobalPhase (int unit) const noexcept { return modulation->getPublishedGlobalPhase (unit); }

CorvaneAudioProcessor::LastStartedNote& CorvaneAudioProcessor::getLastStartedNote() noexcept { return modulation->getLastStartedNote(); }
const CorvaneAudioProcessor::LastStartedNote& CorvaneAudioProcessor::getLastStartedNote() const noexcept
{
    return modulation->getLastStartedNote();
}
void CorvaneAudioProcessor::setLastStartedVoice (VortaneVoiceState* unitStates) noexcept { modulation->setLastStartedVoice (unitStates); }
const VortaneVoiceState* CorvaneAudioProcessor::getLastStartedVoice() const noexcept { return modulation->getLastStartedVoice(); }
bool CorvaneAudioProcessor::getLastVoiceVortaneState (int unit, VortaneVoiceRecord& out) const noexcept
{
    return modulation->getLastVoiceVortaneState (unit, out);
}
VortaneVoiceExchange& CorvaneAudioProcessor::getVortaneVoiceExchange() noexcept { return modulation->getVortaneVoiceExchange(); }

bool CorvaneAudioProcessor::layerHasContent (int layer) const noexcept
{
    if (layer < 0 || layer >= 8)
        return false;

    const auto* value = rawParameters.layerHasContent[layer];
    return value != nullptr && value->load (std::memory_order_relaxed) >= 0.5f;
}
