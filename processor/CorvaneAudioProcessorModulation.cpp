// The modulation section of the facade: forwards to ModulationHub.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/ModulationHub.h"

void CorvaneAudioProcessor::installDefaultVoiceLevelTap() { modulation->installDefaultVoiceLevelTap(); }
void CorvaneAudioProcessor::resetModulationToDefaults() { modulation->resetModulationToDefaults(); }

void CorvaneAudioProcessor::buildDefaultCurveTrees() { modulation->buildDefaultCurveTrees(); }
// Takes the configuration tree alone; setCurveTrees takes the editor tree as well, in front of the
// configuration. Both parameters there have the same type, so a swapped pair would compile.
void CorvaneAudioProcessor::applyCurveConfig (int curve, const juce::ValueTree& curveConfigTree)
{
    modulation->applyCurveConfig (curve, curveConfigTree);
}
void CorvaneAudioProcessor::setCurveTrees (int curve, const juce::ValueTree& curveEditorTree,
                                           const juce::ValueTree& curveConfigTree)
{
    modulation->setCurveTrees (curve, curveEditorTree, curveConfigTree);
}
// A juce::ValueTree is a counted handle to shared data, so copying one does not copy its content.
// A caller that wants to edit without touching other holders of the same tree should work on
// createCopy().
juce::ValueTree CorvaneAudioProcessor::getCurveEditorTree (int curve) const { return modulation->getCurveEditorTree (curve); }
juce::ValueTree CorvaneAudioProcessor::getCurveConfigTree (int curve) const { return modulation->getCurveConfigTree (curve); }
int CorvaneAudioProcessor::getCurveInputSourceType (int curve) const noexcept { return modulation->getCurveInputSourceType (curve); }
void CorvaneAudioProcessor::setCurveInputSourceType (int curve, int type) { modulation->setCurveInputSourceType (curve, type); }
void CorvaneAudioProcessor::rebuildCurveTargetLists() { modulation->rebuildCurveTargetLists(); }
// Only the pointer is passed, with no length, so the caller must supply as many samples as the hub
// reads for a table.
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
// The return type is nested in the class and stands before the class scope is entered, so it needs
// the full qualification.
CorvaneAudioProcessor::CurveOutputApplication CorvaneAudioProcessor::getCurveOutputApplication (int curve, int output) const noexcept
{
    return modulation->getCurveOutputApplication (curve, output);
}

// The value and both ends of the range are plain floats in a row, so the compiler will not notice
// a wrong order: value first, then start, then end.
float CorvaneAudioProcessor::applyModulationToValue (int index, float value, float rangeStart, float rangeEnd) const noexcept
{
    return modulation->applyModulationToValue (index, value, rangeStart, rangeEnd);
}

// The pointer is passed on without a null check, and nothing here takes ownership of the states
// behind it.
void CorvaneAudioProcessor::setLastStartedVoice (VortaneVoiceState* unitStates) noexcept { modulation->setLastStartedVoice (unitStates); }
// The record goes into the caller's object while the return value reports the outcome; check that
// before using the record.
bool CorvaneAudioProcessor::getLastVoiceVortaneState (int unit, VortaneVoiceRecord& out) const noexcept
{
    return modulation->getLastVoiceVortaneState (unit, out);
}

bool CorvaneAudioProcessor::layerHasContent (int layer) const noexcept
{
    // Layers 0 to 7 pass, while -1 and 8 are answered with false before the array is read. The
    // bound is a literal, so a change in the number of layers has to be made here too.
    if (layer < 0 || layer >= 8)
        return false;

    const auto* value = rawParameters.layerHasContent[layer];
    // A parameter that is not there counts as no content. The switch is stored as a float: 0.5 and
    // above is true, 0.49 is false. fillBlockCounts uses the same limit but also leaves out
    // recording layers.
    return value != nullptr && value->load (std::memory_order_relaxed) >= 0.5f;
}
