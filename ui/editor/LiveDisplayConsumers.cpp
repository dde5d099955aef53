#include "ui/editor/LiveDisplayConsumers.h"

#include "ui/editor/LevelMeter.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/PollClock.h"
#include "ui/widgets/SliderWidget.h"

#include <algorithm>

PeakMeterDisplayConsumer::PeakMeterDisplayConsumer (LevelMeter& m, CorvaneDisplayDirtySource& s) : meter (m), source (s)
{
}

bool PeakMeterDisplayConsumer::shouldUpdate()
{
    if (! PollClock::isShowing (meter))
        return false;

    if (source.haveLevelsChanged())
        return true;

    // A steady peak (a clipped output reads 1.0 block after block) never changes, and a level
    // that arrived on a frame this 30 Hz consumer skipped is not new on the next: either way
    // the meter has fallen below the level the output holds and must take it again.
    const auto count = std::min (std::min (source.getChannelCount(), meter.getChannelCount()),
                                 (int) DisplayFields::maxChannels);
    for (int i = 0; i < count; ++i)
        if (source.getLevel (i) > meter.getLevel (i))
            return true;

    return false;
}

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
    return (source.wasMidiAccepted() || source.wasMidiIgnored()) && PollClock::isShowing (light);
}

void MidiActivityDisplayConsumer::update() { light.trigger (source.wasMidiAccepted(), source.wasMidiIgnored()); }

namespace
{
template <typename Control>
void showModulation (Control& control)
{
    auto* source = control.getModulationSource();
    if (source == nullptr)
        return;

    const auto id = control.getLiveValueParameterId();
    if (id.isNotEmpty() && source->hasModulation (id))
        control.setLiveValue (source->getModulatedValue (id));
}
} // namespace

SliderDisplayConsumer::SliderDisplayConsumer (SliderWidget& s) : slider (s) {}
bool SliderDisplayConsumer::shouldUpdate() { return PollClock::isShowing (slider); }
void SliderDisplayConsumer::update() { showModulation (slider); }

DialDisplayConsumer::DialDisplayConsumer (DialWidget& d) : dial (d) {}
bool DialDisplayConsumer::shouldUpdate() { return PollClock::isShowing (dial); }
void DialDisplayConsumer::update() { showModulation (dial); }
