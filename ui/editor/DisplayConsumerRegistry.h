#pragma once

#include "ui/editor/CorvaneDisplayDirtySource.h"
#include "ui/editor/DisplayUpdateKernel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>

class CorvaneAudioProcessorEditor;
class DialWidget;
class SliderWidget;
class SurroundUIController;

/** Binds the display-update kernel to the processor: owns the dirty source, the 60 Hz kernel
    and one consumer per registered view. Consumers come from a factory per view kind; without
    a factory for a kind, adding a view of it does nothing. The level meter's and MIDI light's
    factories are built in. Each component view is watched, and
    an entry whose view has been deleted is dropped before a frame can reach it. The processor
    owns the registry, so it outlives every editor. Message thread only. */
class DisplayConsumerRegistry
{
public:
    enum class Kind
    {
        dial,
        slider,
        levelMeter,
        midiActivityIndicator,
        surroundController,
        numKinds
    };

    /** Makes the consumer of one component view (dial, slider, meter, MIDI light). */
    using ViewConsumerFactory =
        std::function<std::unique_ptr<quorvel::IDisplayConsumer> (juce::Component& view, CorvaneDisplayDirtySource&)>;
    /** Makes the consumer of one surround controller. */
    using ControllerConsumerFactory =
        std::function<std::unique_ptr<quorvel::IDisplayConsumer> (SurroundUIController& controller)>;

    DisplayConsumerRegistry (std::atomic<bool>* dirtyFlag, DisplayFields* peakBlock,
                             std::atomic<std::uint8_t>* midiFlags);
    ~DisplayConsumerRegistry();

    void setConsumerFactory (Kind kind, ViewConsumerFactory factory);
    void setSurroundConsumerFactory (ControllerConsumerFactory factory);

    /** Starts the kernel. */
    void attachEditor (CorvaneAudioProcessorEditor* editor);
    /** Stops the kernel and deletes every consumer. */
    void detachEditor();
    CorvaneAudioProcessorEditor* getAttachedEditor() const noexcept { return attachedEditor; }

    // A null view, or one that already has a consumer, is ignored.
    void addDial (DialWidget* dial);
    void addSlider (SliderWidget* slider);
    void addLevelMeter (juce::Component* meter);
    void addMidiActivityIndicator (juce::Component* indicator);
    void addSurroundController (SurroundUIController* controller);

    // Nothing for a view without a consumer.
    void removeDial (DialWidget* dial);
    void removeSlider (SliderWidget* slider);
    void removeLevelMeter (juce::Component* meter);
    void removeMidiActivityIndicator (juce::Component* indicator);
    void removeSurroundController (SurroundUIController* controller);

    bool hasConsumer (Kind kind, const void* view) const;
    size_t getNumConsumers (Kind kind) const { return maps[(size_t) kind].size(); }
    size_t getNumConsumers() const;

    quorvel::DisplayUpdateKernel& getKernel() noexcept { return *kernel; }
    CorvaneDisplayDirtySource& getDirtySource() noexcept { return *dirtySource; }

private:
    class Entry;
    class FrameSource;

    void addView (Kind kind, juce::Component* view);
    void add (Kind kind, const void* key, juce::Component* view, std::unique_ptr<quorvel::IDisplayConsumer> consumer);
    void remove (Kind kind, const void* key);
    /** Drops the entries whose component view has been deleted. */
    void dropVanishedViews();

    CorvaneAudioProcessorEditor* attachedEditor = nullptr;
    std::unique_ptr<CorvaneDisplayDirtySource> dirtySource;
    std::unique_ptr<FrameSource> frameSource;
    std::unique_ptr<quorvel::DisplayUpdateKernel> kernel;
    std::unordered_map<const void*, std::unique_ptr<Entry>> maps[(size_t) Kind::numKinds];
    ViewConsumerFactory viewFactories[(size_t) Kind::numKinds];
    ControllerConsumerFactory surroundFactory;

    JUCE_DECLARE_NON_COPYABLE (DisplayConsumerRegistry)
};
