#include "processor/CorvaneAudioProcessor.h"

CorvaneAudioProcessor::BusSnapshot CorvaneAudioProcessor::getBusSnapshot() const
{
    BusSnapshot snapshot;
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

void CorvaneAudioProcessor::publishBusSnapshot()
{
    BusSnapshot next;
    next.hasOutputBus = getBus (false, 0) != nullptr;
    next.mainOutput = next.hasOutputBus ? getChannelLayoutOfBus (false, 0) : juce::AudioChannelSet();
    next.mainInput = getBus (true, 0) != nullptr ? getChannelLayoutOfBus (true, 0) : juce::AudioChannelSet();
    next.resolvedWidth = userOutputLayout.busChannelCount;

    const std::lock_guard<std::mutex> lock (busSnapshotLock);
    busSnapshot = std::move (next);
}

void CorvaneAudioProcessor::processorLayoutsChanged()
{
    publishBusSnapshot();
}
