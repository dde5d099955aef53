// The output layout the engine renders onto and the copy of the buses other threads read.

#include "processor/OutputBusLayout.h"

#include "common/Log.h"
#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SurroundScene.h"

OutputBusLayout::OutputBusLayout (CorvaneAudioProcessor& p, SurroundScene& s, const std::atomic<float>* standard)
    : processor (p), scene (s), surroundStandard (standard)
{
}

int OutputBusLayout::surroundStandardValue() const noexcept
{
    return surroundStandard != nullptr ? (int) surroundStandard->load (std::memory_order_relaxed) : 0;
}

void OutputBusLayout::setUserOutputLayoutBusWidth (int width)
{
    userOutputLayout.busChannelCount = width;
    publishBusSnapshot();
}

//==============================================================================
void OutputBusLayout::prepare()
{
    // The host's layout, into the half the audio thread is not reading.
    const int next = 1 - activeBusLayout.load();
    busLayouts[next] = processor.getBusesLayout();
    activeBusLayout.store (next);

    const auto mainOutput = busLayouts[next].getMainOutputChannelSet();
    auto description = sablor::channelLayoutInfoForChannelSet (mainOutput);
    const auto standard = surroundStandardValue();

    if (mainOutput.size() > 0 && description.numChannels > 0)
    {
        sablor::applySurroundStandard (description, standard);
        currentLayout = description;
        currentOutputChannelCount = description.numChannels;
    }
    else if (currentLayout.numChannels == 0)
    {
        currentLayout = sablor::makeChannelLayoutInfo (sablor::ChannelLayoutType::stereo);
        currentOutputChannelCount = 2;
    }

    currentLayoutType.store (currentLayout.layoutType);
    pendingOutputLayout = currentLayout;
    layoutDirty.store (true);
    processor.triggerAsyncUpdate();

    // Each voice renders one channel per layer, which the surround stage spreads.
    channelMap = sablor::ChannelMap::setIdentity (1);
    channelMapCopy = channelMap;
}

//==============================================================================
void OutputBusLayout::setUserOutputLayout (int layoutType)
{
    auto description = sablor::makeChannelLayoutInfo ((sablor::ChannelLayoutType) layoutType);
    const int busWidth = processor.getBus (false, 0) != nullptr ? processor.getMainBusNumOutputChannels() : 0;
    const int width = description.numChannels;

    if (busWidth < width)
    {
        logError ("Refusing layout of width " + juce::String (width) + " for a " + juce::String (busWidth)
                  + "-channel bus");
        return;
    }

    userOutputLayout.answer (busWidth, (sablor::ChannelLayoutType) layoutType, true);
    sablor::applySurroundStandard (description, surroundStandardValue());
    pendingOutputLayout = description;

    // The panner takes the layout here, under the lock the audio callback holds, rather than
    // through its request slot: that slot is emptied only by a block that reaches the panner's
    // render (none does while no layer sounds or no device runs), and a request taken after a
    // host layout change in the same block would replace the host's layout.
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        currentLayout = description;
        currentOutputChannelCount = busWidth;
        currentLayoutType.store (description.layoutType);

        if (auto* panner = scene.getPanner())
            panner->setChannelLayout (description);
    }

    layoutDirty.store (true);
    processor.triggerAsyncUpdate();
    publishBusSnapshot();
}

bool OutputBusLayout::shouldOfferOutputLayoutChoice() const
{
    if (processor.getBus (false, 0) == nullptr)
        return false;

    const auto set = processor.getChannelLayoutOfBus (false, 0);
    if (set.size() == 0)
        return false;

    sablor::ChannelLayoutType type;
    return ! sablor::findChannelLayoutType (set, type) && sablor::countChannelLayoutsOfWidth (set.size()) > 1;
}

void OutputBusLayout::refreshOutputBusWidth()
{
    userOutputLayout.busChannelCount = processor.getBus (false, 0) != nullptr ? processor.getMainBusNumOutputChannels() : 0;
    publishBusSnapshot();
}

//==============================================================================
bool OutputBusLayout::followHostChannelCount (int hostChannels) noexcept
{
    if (hostChannels == currentOutputChannelCount)
        return false;

    currentOutputChannelCount = hostChannels;
    applyHostLayoutChange();
    return true;
}

void OutputBusLayout::applyHostLayoutChange() noexcept
{
    const auto previous = currentLayout;

    const auto set = busLayouts[activeBusLayout.load()].getMainOutputChannelSet();
    auto type = sablor::ChannelLayoutType::stereo;
    if (set.size() > 0 && ! sablor::findChannelLayoutType (set, type))
        type = sablor::defaultChannelLayoutTypeForChannelCount (set.size());

    auto description = sablor::makeChannelLayoutInfo (type);
    sablor::applySurroundStandard (description, surroundStandard != nullptr ? (int) surroundStandard->load() : 0);
    currentLayout = description;
    currentLayoutType.exchange ((int) type);

    channelMap = sablor::ChannelMap::setIdentity (1);
    channelMapCopy = channelMap;

    for (int i = 0; i < CorvaneAudioProcessor::numVoiceSlots; ++i)
        if (auto* voice = processor.getVoiceAdapter (i))
            voice->setChannelLayout (description.numChannels, description);

    scene.followHostLayout (previous, description);

    // The timer hands the change to the message thread.
    requestLayoutUpdate();
}

void OutputBusLayout::applySurroundStandardChange() noexcept
{
    const auto& layout = busLayouts[activeBusLayout.load()];
    auto description = sablor::channelLayoutInfoForChannelSet (layout.getMainOutputChannelSet());
    const auto standard = surroundStandardValue() != 0 ? 1 : 0;
    sablor::applySurroundStandard (description, standard);

    if (auto* panner = scene.getPanner(); panner != nullptr && description.numChannels > 0)
        panner->setChannelLayout (description);

    sablor::applySurroundStandard (currentLayout, standard);
    requestLayoutUpdate();
}

//==============================================================================
void OutputBusLayout::takeHostBuses()
{
    const auto layout = processor.getBusesLayout();
    pendingOutputLayout = resolveOutputLayout (layout.getMainOutputChannelSet(), userOutputLayout,
                                               surroundStandardValue());

    // The audio thread reads the live half within a block: two flips in quick succession
    // would otherwise rewrite the half it is reading. It also edits the same scene when the
    // host changes the layout.
    const juce::ScopedLock lock (processor.getCallbackLock());
    const int next = 1 - activeBusLayout.load();
    busLayouts[next] = layout;
    activeBusLayout.store (next);
    scene.resetSurroundScene();
}

//==============================================================================
OutputBusSnapshot OutputBusLayout::getBusSnapshot() const
{
    OutputBusSnapshot snapshot;
    {
        const std::lock_guard<std::mutex> lock (busSnapshotLock);
        snapshot = busSnapshot;
    }

    // Both are atomics of their own; reading them now gives the freshest answer, such as the
    // flag a refused layout request just recorded.
    snapshot.hostSpecifiedOutput = outputIsNamedLayout.load (std::memory_order_relaxed);
    snapshot.engineLayoutChannels = sablor::makeChannelLayoutInfo (getCurrentLayoutType()).numChannels;
    return snapshot;
}

void OutputBusLayout::publishBusSnapshot()
{
    OutputBusSnapshot next;
    next.hasOutputBus = processor.getBus (false, 0) != nullptr;
    next.mainOutput = next.hasOutputBus ? processor.getChannelLayoutOfBus (false, 0) : juce::AudioChannelSet();
    next.mainInput = processor.getBus (true, 0) != nullptr ? processor.getChannelLayoutOfBus (true, 0) : juce::AudioChannelSet();
    next.resolvedWidth = userOutputLayout.busChannelCount;

    const std::lock_guard<std::mutex> lock (busSnapshotLock);
    busSnapshot = std::move (next);
}

bool OutputBusLayout::isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    const auto n = out.size();
    if (n == 0 || n > sablor::maxLayoutSpeakers)
        return false;

    const auto discrete = juce::AudioChannelSet::discreteChannels (n);
    noteProposedOutputNamed (out != discrete);

    sablor::ChannelLayoutType type;
    const bool acceptable = sablor::findChannelLayoutType (out, type) || out == discrete;

    return acceptable && in.size() <= 8;
}
