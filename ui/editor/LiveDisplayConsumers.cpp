#include "ui/editor/LiveDisplayConsumers.h"

#include "ui/editor/LevelMeter.h"

#include <algorithm>

PeakMeterDisplayConsumer::PeakMeterDisplayConsumer (LevelMeter& m, CorvaneDisplayDirtySource& s) : meter (m), source (s)
{
}

bool PeakMeterDisplayConsumer::shouldUpdate() { return source.haveLevelsChanged() && meter.isShowing(); }

void PeakMeterDisplayConsumer::update()
{
    float levels[DisplayFields::maxChannels];
    const auto count = std::min (source.getChannelCount(), (int) DisplayFields::maxChannels);

    for (int i = 0; i < count; ++i)
        levels[i] = source.getLevel (i);

    meter.pushLevels (levels, count);
}

MidiActivityDisplayConsumer::MidiActivityDisplayConsumer (MidiActivityIndicator& l, CorvaneDisplayDirtySource& s)
    : light (l), source (s)
{
}

bool MidiActivityDisplayConsumer::shouldUpdate()
{
    return (source.wasMidiAccepted() || source.wasMidiIgnored()) && light.isShowing();
}

void MidiActivityDisplayConsumer::update() { light.trigger (source.wasMidiAccepted(), source.wasMidiIgnored()); }
