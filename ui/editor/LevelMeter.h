#pragma once

#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/PollClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvaneAudioProcessor;

/** The toolbar's output meter: one vertical bar per output channel, the peak level on a
    −60..0 dB scale in three hard-edged colour zones. Its consumer feeds it peaks; they fall by
    0.85 per 33 ms of the clock (not per tick, so late or frequent ticks neither stretch nor
    speed the fall), on a timer of about 30 Hz. The channel count is fixed at construction, so a new output
    layout needs a new meter (the toolbar rebuilds). Message thread only. */
class LevelMeter : public juce::Component,
                   public Brisolde::IntrinsicSizeProvider,
                   private PolledTimer
{
public:
    static constexpr int maxChannels = 12;

    explicit LevelMeter (CorvaneAudioProcessor& processor);
    ~LevelMeter() override;

    /** Peak hold: each level below min(count, 12) becomes the larger of itself and the new one. */
    void pushLevels (const float* newLevels, int count);

    juce::Rectangle<int> getIntrinsicSize() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    int getChannelCount() const noexcept { return channelCount; }
    float getLevel (int channel) const noexcept { return levels[channel]; }
    float getDecibels (int channel) const noexcept { return decibels[channel]; }
    bool isDecaying() const noexcept { return isTimerRunning(); }

    juce::Colour getBarBackgroundColour() const noexcept { return barBackgroundColour; }
    juce::Colour getLowColour() const noexcept { return lowColour; }
    juce::Colour getMidColour() const noexcept { return midColour; }
    juce::Colour getHighColour() const noexcept { return highColour; }

    /** One step of the fall, as the timer does it: the levels as the clock says they are now. */
    void timerCallback() override;

    /** The clock the fall reads, in milliseconds: the MIDI light's. */
    static std::function<double()>& clock();

private:
    void updateDecibels() noexcept;

    CorvaneAudioProcessor& processor;
    float levels[maxChannels] {};
    float decibels[maxChannels];
    double lastFallMs = 0.0;
    int channelCount = 1;

    juce::Colour barBackgroundColour { 0xff000000 };
    juce::Colour lowColour { 0xff4a7c4a };
    juce::Colour midColour { 0xff9c9c4a };
    juce::Colour highColour { 0xff8c5a5a };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

/** The toolbar's MIDI light: a 10-pixel disc that flashes in one colour for channel messages
    on enabled MIDI channels and in another for those the engine drops, then fades by the
    decay factor per 33 ms of the clock (not per tick, so a busy message thread that skips
    ticks does not stretch the fade); its own 33 ms timer repaints it. Message thread only. */
class MidiActivityIndicator : public juce::Component,
                              public Brisolde::IntrinsicSizeProvider,
                              public juce::SettableTooltipClient,
                              private PolledTimer
{
public:
    explicit MidiActivityIndicator (CorvaneAudioProcessor& processor);
    ~MidiActivityIndicator() override;

    /** A true flag lights its colour at full brightness. */
    void trigger (bool accepted, bool ignored);

    juce::Rectangle<int> getIntrinsicSize() override { return { 0, 0, 20, 20 }; }
    void paint (juce::Graphics&) override;

    float getAcceptedLevel() const noexcept { return acceptedLevel; }
    float getIgnoredLevel() const noexcept { return ignoredLevel; }
    float getDecayFactor() const noexcept { return decayFactor; }
    bool isFading() const noexcept { return isTimerRunning(); }

    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    juce::Colour getAcceptedColour() const noexcept { return acceptedColour; }
    juce::Colour getIgnoredColour() const noexcept { return ignoredColour; }

    /** One fade step, as the timer does it: each level as the clock says it is now. */
    void timerCallback() override;

    /** The clock the fade reads, in milliseconds; the framework's unless a test replaces it. */
    static std::function<double()>& clock();

private:
    CorvaneAudioProcessor& processor;
    float acceptedLevel = 0.0f;
    float ignoredLevel = 0.0f;
    double acceptedAtMs = 0.0;
    double ignoredAtMs = 0.0;

    juce::Colour backgroundColour { 0xff000000 };
    juce::Colour acceptedColour { 0xff3a8a3a };
    juce::Colour ignoredColour { 0xff8b3030 };
    float decayFactor = 0.8f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiActivityIndicator)
};
