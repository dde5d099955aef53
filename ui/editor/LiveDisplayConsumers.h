#pragma once

#include "ui/editor/CorvaneDisplayDirtySource.h"
#include "ui/editor/IDisplayConsumer.h"

class DialWidget;
class LevelMeter;
class MidiActivityIndicator;
class SliderWidget;

/** Hands the frame's peaks to a level meter while it shows: when they changed, or when the
    meter has fallen below what the output still holds. */
class PeakMeterDisplayConsumer : public quorvel::IDisplayConsumer
{
public:
    PeakMeterDisplayConsumer (LevelMeter& meter, CorvaneDisplayDirtySource& source);

    bool shouldUpdate() override;
    int getMaxRefreshRateHz() const override { return 30; }
    void update() override;

private:
    LevelMeter& meter;
    CorvaneDisplayDirtySource& source;
};

/** Flashes the MIDI light for the frame's accepted or ignored messages while it shows. Every
    dirty frame takes the MIDI flags, so this consumer runs on every frame: at a lower rate a
    single note would go unseen whenever its frame was skipped. It repaints only on activity. */
class MidiActivityDisplayConsumer : public quorvel::IDisplayConsumer
{
public:
    MidiActivityDisplayConsumer (MidiActivityIndicator& light, CorvaneDisplayDirtySource& source);

    bool shouldUpdate() override;
    int getMaxRefreshRateHz() const override { return 60; }
    void update() override;

private:
    MidiActivityIndicator& light;
    CorvaneDisplayDirtySource& source;
};

/** Shows a modulated value on a slider while it shows: asks the slider's own modulation
    source about its live-value parameter; without modulation the live value stays. */
class SliderDisplayConsumer : public quorvel::IDisplayConsumer
{
public:
    explicit SliderDisplayConsumer (SliderWidget& slider);

    bool shouldUpdate() override;
    int getMaxRefreshRateHz() const override { return 30; }
    void update() override;

private:
    SliderWidget& slider;
};

/** The same for a dial. */
class DialDisplayConsumer : public quorvel::IDisplayConsumer
{
public:
    explicit DialDisplayConsumer (DialWidget& dial);

    bool shouldUpdate() override;
    int getMaxRefreshRateHz() const override { return 30; }
    void update() override;

private:
    DialWidget& dial;
};
