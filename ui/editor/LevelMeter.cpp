/*
 * Draws two small status views: level bars that hold a peak and let it fall, and a disc that
 * flashes on MIDI input and fades. Both register with the processor's display registry when built
 * and leave it when destroyed. New data lights them up and starts a JUCE timer, which dims them
 * and stops itself once they are at rest. In the meter, pushLevels only raises the held levels and
 * the timer only lowers them, and both then refresh the decibels that paint reads. Both views take
 * their time from the same clock function.
 */
#include "ui/editor/LevelMeter.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int fallIntervalMs = 33;
constexpr float floorDecibels = -60.0f;

PropertyResolver* resolverOf (CorvaneAudioProcessor& processor)
{
    const auto& resources = processor.getEditorSide().getResourceManager();
    return resources != nullptr ? resources->getPropertyResolver() : nullptr;
}

// Zero has no logarithm, so it maps to the floor. A level of 0.5 gives about -6 dB; one under
// 0.001 gives less than -60, which paint clamps.
float toDecibels (float level) noexcept { return level > 0.0f ? 20.0f * std::log10 (level) : floorDecibels; }

/** The channels the processor meters; before its first prepare it has published none, and
    the main output bus says how many there will be. */
int meteredChannelCount (CorvaneAudioProcessor& processor)
{
    auto count = processor.getOutputLevelCount();
    if (count <= 0)
        count = processor.getMainBusNumOutputChannels();
    // The result is at least 1, so there is a bar to draw even when neither source reports a
    // channel.
    return std::clamp (count, 1, LevelMeter::maxChannels);
}
} // namespace

//==============================================================================
LevelMeter::LevelMeter (CorvaneAudioProcessor& p) : processor (p), channelCount (meteredChannelCount (p))
{
    std::fill (std::begin (decibels), std::end (decibels), floorDecibels);
    // An opaque component must cover its whole bounds itself, so paint has to begin with the full
    // background fill.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);

    processor.getEditorSide().getDisplayConsumerRegistry().addLevelMeter (this);

    // Without a resolver the colours keep their initial values.
    if (auto* resolver = resolverOf (processor))
    {
        barBackgroundColour = resolver->resolveColour ("$semantics.levelMeter.barBackground");
        lowColour = resolver->resolveColour ("$semantics.levelMeter.gradient.low");
        midColour = resolver->resolveColour ("$semantics.levelMeter.gradient.mid");
        highColour = resolver->resolveColour ("$semantics.levelMeter.gradient.high");
    }
}

LevelMeter::~LevelMeter()
{
    // Leaves the registry while the meter is still whole, so that no later frame can reach it.
    processor.getEditorSide().getDisplayConsumerRegistry().removeLevelMeter (this);
    stopTimer();
}

void LevelMeter::updateDecibels() noexcept
{
    for (int i = 0; i < channelCount; ++i)
        decibels[i] = toDecibels (levels[i]);
}

void LevelMeter::pushLevels (const float* newLevels, int count)
{
    bool anyAboveZero = false, changed = false;

    // The caller's array must hold at least as many values as the smaller of count and
    // maxChannels.
    for (int i = 0; i < std::min (count, maxChannels); ++i)
    {
        // std::max keeps the held level when the new one is NaN.
        const auto level = std::max (levels[i], newLevels[i]);
        changed = changed || level != levels[i];
        levels[i] = level;
        anyAboveZero = anyAboveZero || levels[i] > 0.0f;
    }

    updateDecibels();

    // The fall is timed from now only when the timer was idle; otherwise the first tick would
    // charge the whole silent pause to the new peak and wipe it out. A running timer keeps its own
    // time.
    if (anyAboveZero && ! isTimerRunning())
    {
        lastFallMs = clock()();
        startTimer (fallIntervalMs);
    }

    // A steady silence (or a held peak) draws nothing new.
    if (changed)
        repaint();
}

// Bars are 8 wide at a pitch of 10 with no gap after the last, as paint lays them out: two
// channels need 18 pixels.
juce::Rectangle<int> LevelMeter::getIntrinsicSize() { return { 0, 0, std::max (8, channelCount * 10 - 2), 24 }; }

std::function<double()>& LevelMeter::clock() { return MidiActivityIndicator::clock(); }

void LevelMeter::timerCallback()
{
    const auto now = clock()();
    // The fall follows elapsed time rather than the number of ticks, so a late timer does not slow
    // it: 66 ms is two steps and multiplies the level by 0.85 squared, about 0.72. A clock that
    // runs backwards counts as no time.
    const auto steps = std::max (0.0, now - lastFallMs) / (double) fallIntervalMs;
    lastFallMs = now;
    const auto fall = (float) std::pow (0.85, steps);
    bool active = false;

    for (int i = 0; i < channelCount; ++i)
    {
        levels[i] *= fall;
        // 0.001 is -60 dB, the bottom of the scale, so nothing visible is left below it. A full
        // level of 1 gets there after 43 steps, about 1.4 seconds.
        active = active || levels[i] > 0.001f;
    }

    updateDecibels();
    repaint();

    if (! active)
        stopTimer();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto h = getHeight();
    g.setColour (barBackgroundColour);
    g.fillRect (getLocalBounds());

    // Zone boundaries from the bottom: −23 dB and −6 dB on the −60..0 scale.
    const auto c = (int) ((float) h * 0.6166667f);
    const auto d = (int) ((float) h * 0.9f);

    for (int i = 0; i < channelCount; ++i)
    {
        const auto x = 10 * i;
        // The bar's height in pixels, stacked from the three zones. In a meter 100 high, c is 61
        // and d is 90; at -3 dB f is 95, drawn as 61 low, 29 mid and 5 high.
        const auto f = (int) (((std::clamp (decibels[i], floorDecibels, 0.0f) + 60.0f) / 60.0f) * (float) h);

        if (f > 0 && std::min (c, f) > 0)
        {
            g.setColour (lowColour);
            g.fillRect (x, h - std::min (c, f), 8, std::min (c, f));
        }

        if (f > c && std::min (d, f) - c > 0)
        {
            g.setColour (midColour);
            g.fillRect (x, h - std::min (d, f), 8, std::min (d, f) - c);
        }

        // No upper limit is needed here: the clamp to 0 dB keeps f within the height.
        if (f > d)
        {
            g.setColour (highColour);
            g.fillRect (x, h - f, 8, f - d);
        }
    }
}

//==============================================================================
MidiActivityIndicator::MidiActivityIndicator (CorvaneAudioProcessor& p) : processor (p)
{
    // The indicator must be hit by the mouse for its tooltip to show, unlike the meter, which lets
    // the mouse through.
    setInterceptsMouseClicks (true, false);

    auto* resolver = resolverOf (processor);
    const juce::String tooltipKey ("$locales.midi_activity.tooltip");
    const auto tooltip = resolver != nullptr ? resolver->resolve (tooltipKey) : tooltipKey;
    // Getting the key itself back counts as having no translation, and so does a missing resolver;
    // both use the English text.
    setTooltip (tooltip != tooltipKey ? tooltip : juce::String ("MIDI Activity"));

    if (resolver != nullptr)
    {
        backgroundColour = resolver->resolveColour ("$semantics.midiActivity.background");
        acceptedColour = resolver->resolveColour ("$semantics.midiActivity.active.on");
        ignoredColour = resolver->resolveColour ("$semantics.midiActivity.active.off");
        // A missing token reads as 0 (a one-tick flash) and 1 or more never fades: both keep the default.
        const auto factor = resolver->resolveFloat ("$semantics.midiActivity.decayFactor");
        if (factor > 0.0f && factor < 1.0f)
            decayFactor = factor;
    }

    processor.getEditorSide().getDisplayConsumerRegistry().addMidiActivityIndicator (this);
}

MidiActivityIndicator::~MidiActivityIndicator()
{
    processor.getEditorSide().getDisplayConsumerRegistry().removeMidiActivityIndicator (this);
    stopTimer();
}

std::function<double()>& MidiActivityIndicator::clock()
{
    // One function for the whole process, returned by reference: replacing it changes the time for
    // every indicator and for the level meters too.
    static std::function<double()> now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    return now;
}

void MidiActivityIndicator::trigger (bool accepted, bool ignored)
{
    const auto now = clock()();
    // The two flashes are kept apart and may both start in one call. A repeated trigger returns
    // its flash to full and restarts its fade.
    if (accepted)
    {
        acceptedLevel = 1.0f;
        acceptedAtMs = now;
    }
    if (ignored)
    {
        ignoredLevel = 1.0f;
        ignoredAtMs = now;
    }

    // A running timer need not be restarted, since the fade is worked out from the time of the
    // flash.
    if (! isTimerRunning())
        startTimer (fallIntervalMs);

    repaint();
}

void MidiActivityIndicator::timerCallback()
{
    // One decay step per fall interval of the clock since the flash.
    const auto now = clock()();
    // The old level only tells whether the flash is lit; the new one comes from the time since it
    // was lit, so uneven ticks add no error. With a decayFactor of 0.5, 66 ms gives 0.25, and
    // after seven steps 0.0078 is cut to 0. That exact zero is what lets the test below stop the
    // timer.
    const auto fade = [this, now] (float level, double litAtMs)
    {
        if (level <= 0.0f)
            return 0.0f;
        const auto steps = std::max (0.0, now - litAtMs) / (double) fallIntervalMs;
        const auto next = (float) std::pow ((double) decayFactor, steps);
        return next < 0.01f ? 0.0f : next;
    };

    const auto accepted = fade (acceptedLevel, acceptedAtMs);
    const auto ignored = fade (ignoredLevel, ignoredAtMs);
    const bool changed = accepted != acceptedLevel || ignored != ignoredLevel;
    acceptedLevel = accepted;
    ignoredLevel = ignored;

    if (changed)
        repaint();

    if (acceptedLevel == 0.0f && ignoredLevel == 0.0f)
        stopTimer();
}

void MidiActivityIndicator::paint (juce::Graphics& g)
{
    // A disc 10 pixels across, centred: in a view of 30 by 24 it starts at 10, 7.
    const auto disc = juce::Rectangle<float> ((float) (getWidth() - 10) * 0.5f, (float) (getHeight() - 10) * 0.5f,
                                              10.0f, 10.0f);
    g.setColour (backgroundColour);
    g.fillEllipse (disc);

    // An accepted flash hides an ignored one while both fade.
    const auto level = acceptedLevel > 0.0f ? acceptedLevel : ignoredLevel;
    if (level <= 0.0f)
        return;

    const auto colour = acceptedLevel > 0.0f ? acceptedColour : ignoredColour;
    // The level replaces the colour's own alpha, so the flash fades into the background disc
    // beneath it: 0.25 gives an alpha of 64.
    g.setColour (colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (level * 255.0f))));
    g.fillEllipse (disc);
}
