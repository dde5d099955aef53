// The output layout, the surround scene and the delay and output stage, as the processor's
// callers reach them.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/DelayOutputStage.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"

bool CorvaneAudioProcessor::isOutputNamedLayout() const noexcept { return outputLayout->isOutputNamedLayout(); }
// Returned by reference, so a caller that compares the layout before and after a change needs its
// own copy of the first one.
const sablor::ChannelLayoutInfo& CorvaneAudioProcessor::getCurrentLayout() const noexcept { return outputLayout->getCurrentLayout(); }
int CorvaneAudioProcessor::getCurrentOutputChannelCount() const noexcept { return outputLayout->getCurrentOutputChannelCount(); }
sablor::ChannelLayoutType CorvaneAudioProcessor::getCurrentLayoutType() const noexcept { return outputLayout->getCurrentLayoutType(); }
const UserOutputLayoutChoice& CorvaneAudioProcessor::getUserOutputLayout() const noexcept { return outputLayout->getUserOutputLayout(); }
// Sets the bus width alone, while setUserOutputLayout takes a layout type. Both are plain ints and
// pass unchecked, so the compiler will not catch a width given as a type.
void CorvaneAudioProcessor::setUserOutputLayoutBusWidth (int width) { outputLayout->setUserOutputLayoutBusWidth (width); }
void CorvaneAudioProcessor::setUserOutputLayout (int layoutType) { outputLayout->setUserOutputLayout (layoutType); }
bool CorvaneAudioProcessor::shouldOfferOutputLayoutChoice() const { return outputLayout->shouldOfferOutputLayoutChoice(); }
// Must not let an exception out, since noexcept would turn it into std::terminate.
void CorvaneAudioProcessor::applyHostLayoutChange() noexcept { outputLayout->applyHostLayoutChange(); }
void CorvaneAudioProcessor::refreshOutputBusWidth() { outputLayout->refreshOutputBusWidth(); }
// Kept apart from getCurrentLayout: code that needs the layout in use now must not read this one.
// Whether a change is waiting is asked through isLayoutChangePending, as fillBlockCounts does.
const sablor::ChannelLayoutInfo& CorvaneAudioProcessor::getPendingOutputLayout() const noexcept { return outputLayout->getPendingOutputLayout(); }
// Not const, unlike the layout queries around it, so it cannot be called through a const
// processor.
const sablor::ChannelMap& CorvaneAudioProcessor::getChannelMap() { return outputLayout->getChannelMap(); }

// Handed out by value, so a caller can read several fields that belong together without a later
// publish changing them in between.
CorvaneAudioProcessor::BusSnapshot CorvaneAudioProcessor::getBusSnapshot() const { return outputLayout->getBusSnapshot(); }
void CorvaneAudioProcessor::publishBusSnapshot() { outputLayout->publishBusSnapshot(); }
// JUCE calls this after the bus layout has changed. Publishing here is what keeps getBusSnapshot
// from going on with the buses of the old layout.
void CorvaneAudioProcessor::processorLayoutsChanged() { outputLayout->publishBusSnapshot(); }

//==============================================================================
void CorvaneAudioProcessor::resetSurroundScene() noexcept { surroundScene->resetSurroundScene(); }
// The bool is the scene's own answer, passed through; nothing is done here when it is false.
bool CorvaneAudioProcessor::applySurroundPannerState (const juce::ValueTree& state) { return surroundScene->applySurroundPannerState (state); }
bool CorvaneAudioProcessor::applyPannerInput (const juce::ValueTree& input) { return surroundScene->applyPannerInput (input); }
// A pointer, where getPannerScene gives a reference, so the type leaves room for null and callers
// should test it before use.
sablor::SurroundPanner* CorvaneAudioProcessor::getSurroundPanner() noexcept { return surroundScene->getPanner(); }
sablor::SurroundPannerScene& CorvaneAudioProcessor::getPannerScene() noexcept { return surroundScene->getScene(); }
// A reference to the scene's own handle: assigning to it makes the scene hold another tree,
// whereas changes made through a copy of the handle go to the tree they share.
juce::ValueTree& CorvaneAudioProcessor::getZOrderTree() noexcept { return surroundScene->getZOrderTree(); }

//==============================================================================
DelayLine& CorvaneAudioProcessor::getDelayLine (int delay) noexcept { return delayOutputStage->getDelayLine (delay); }
// The caller gets the ramp the output stage itself holds, so setting or advancing it changes that
// stage's state.
penfrid::LinearSmoother& CorvaneAudioProcessor::getDelayOutputLevelRamp (int delay) noexcept { return delayOutputStage->getOutputLevelRamp (delay); }
float CorvaneAudioProcessor::getDelayLimiterGain (int delay) const noexcept { return delayOutputStage->getLimiterGain (delay); }
float CorvaneAudioProcessor::getDelayLimiterRelease() const noexcept { return delayOutputStage->getLimiterRelease(); }
const DelayChangeDetection& CorvaneAudioProcessor::getDelayChangeDetection() const noexcept { return delayOutputStage->getChangeDetection(); }
// The index is not checked at this level, nor in the two queries that follow; callers should stay
// within 0 to numDelays - 1.
bool CorvaneAudioProcessor::wasDelaySkipped (int delay) const noexcept { return delayOutputStage->wasSkipped (delay); }
bool CorvaneAudioProcessor::wasDelayIdle (int delay) const noexcept { return delayOutputStage->wasIdle (delay); }
bool CorvaneAudioProcessor::isDelayAudible (int delay) const noexcept { return delayOutputStage->isAudible (delay); }
