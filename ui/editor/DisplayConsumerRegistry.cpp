/*
 * Connects on-screen components and surround controllers to the kernel that refreshes them. Adding
 * a view runs the factory for its kind, wraps the resulting consumer in an Entry, and gives the
 * kernel a bare pointer while a map per kind keeps ownership. At the start of a frame, FrameSource
 * drops entries whose component is gone and then takes the new snapshot. Because the kernel does
 * not own the entries, each path that deletes one has to take it out of the kernel first.
 */
#include "ui/editor/DisplayConsumerRegistry.h"

#include "ui/editor/LevelMeter.h"
#include "ui/editor/LiveDisplayConsumers.h"

#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"

#include <vector>

/** The kernel's view of one registered consumer: it holds the consumer and the view it
    drives, and lets the consumer run only while a component view still exists. */
class DisplayConsumerRegistry::Entry : public quorvel::IDisplayConsumer
{
public:
    // A null SafePointer alone cannot tell "never had a view" from "view deleted", so
    // watchesComponent records which case applies.
    Entry (std::unique_ptr<quorvel::IDisplayConsumer> c, juce::Component* v)
        : consumer (std::move (c)), view (v), watchesComponent (v != nullptr)
    {
    }

    bool hasVanished() const { return watchesComponent && view == nullptr; }

    // The vanished test comes first because the consumer may refer to the component, as those made
    // by the factories below do.
    bool shouldUpdate() override { return ! hasVanished() && consumer->shouldUpdate(); }
    int getMaxRefreshRateHz() const override { return consumer->getMaxRefreshRateHz(); }
    void update() override
    {
        if (! hasVanished())
            consumer->update();
    }

private:
    std::unique_ptr<quorvel::IDisplayConsumer> consumer;
    // Becomes null by itself when the component is deleted, which is how hasVanished notices.
    juce::Component::SafePointer<juce::Component> view;
    bool watchesComponent;
};

/** The kernel's dirty source: the processor's, with the vanished views dropped before each
    frame takes its list of consumers. */
class DisplayConsumerRegistry::FrameSource : public quorvel::IDisplayDirtySource
{
public:
    FrameSource (DisplayConsumerRegistry& r, CorvaneDisplayDirtySource& s) : registry (r), source (s) {}

    bool consumeDirty() override { return source.consumeDirty(); }
    void beginFrame() override
    {
        // Runs before the snapshot and, through remove, changes the kernel's consumer list, so it
        // belongs here and not in the middle of the updates.
        registry.dropVanishedViews();
        source.beginFrame();
    }
    void endFrame() override { source.endFrame(); }

private:
    DisplayConsumerRegistry& registry;
    CorvaneDisplayDirtySource& source;
};

// The three objects build on each other: frameSource refers to dirtySource, and the kernel refers
// to frameSource.
DisplayConsumerRegistry::DisplayConsumerRegistry (std::atomic<bool>* dirtyFlag, DisplayFields* peakBlock,
                                                  std::atomic<std::uint8_t>* midiFlags)
    : dirtySource (std::make_unique<CorvaneDisplayDirtySource> (dirtyFlag, peakBlock, midiFlags)),
      frameSource (std::make_unique<FrameSource> (*this, *dirtySource)),
      kernel (std::make_unique<quorvel::DisplayUpdateKernel> (*frameSource, 60))
{
    // The toolbar's meter and MIDI light and the modulated dials and sliders; any other
    // component of these kinds gets no consumer.
    setConsumerFactory (Kind::levelMeter, [] (juce::Component& view, CorvaneDisplayDirtySource& source)
                                              -> std::unique_ptr<quorvel::IDisplayConsumer>
    {
        // addLevelMeter accepts any component, so the type is checked here; a null result makes
        // add register nothing.
        if (auto* meter = dynamic_cast<LevelMeter*> (&view))
            return std::make_unique<PeakMeterDisplayConsumer> (*meter, source);
        return nullptr;
    });

    setConsumerFactory (Kind::dial, [] (juce::Component& view, CorvaneDisplayDirtySource&)
                                        -> std::unique_ptr<quorvel::IDisplayConsumer>
    {
        if (auto* dial = dynamic_cast<DialWidget*> (&view))
            return std::make_unique<DialDisplayConsumer> (*dial);
        return nullptr;
    });

    setConsumerFactory (Kind::slider, [] (juce::Component& view, CorvaneDisplayDirtySource&)
                                          -> std::unique_ptr<quorvel::IDisplayConsumer>
    {
        if (auto* slider = dynamic_cast<SliderWidget*> (&view))
            return std::make_unique<SliderDisplayConsumer> (*slider);
        return nullptr;
    });

    setConsumerFactory (Kind::midiActivityIndicator, [] (juce::Component& view, CorvaneDisplayDirtySource& source)
                                                         -> std::unique_ptr<quorvel::IDisplayConsumer>
    {
        // As with the meter, the indicator arrives as a plain component and another type yields no
        // consumer.
        if (auto* light = dynamic_cast<MidiActivityIndicator*> (&view))
            return std::make_unique<MidiActivityDisplayConsumer> (*light, source);
        return nullptr;
    });
}

// Tears down in reverse order of construction. The entries leave while the kernel still exists,
// and the kernel goes before the sources it refers to.
DisplayConsumerRegistry::~DisplayConsumerRegistry()
{
    detachEditor();
    kernel.reset();
    frameSource.reset();
    dirtySource.reset();
}

// Surround controllers are not components and have a factory of their own, and numKinds is only
// the count; both are ignored here. A new factory affects later additions, not consumers already
// registered.
void DisplayConsumerRegistry::setConsumerFactory (Kind kind, ViewConsumerFactory factory)
{
    if (kind != Kind::surroundController && kind != Kind::numKinds)
        viewFactories[(size_t) kind] = std::move (factory);
}

void DisplayConsumerRegistry::setSurroundConsumerFactory (ControllerConsumerFactory factory)
{
    surroundFactory = std::move (factory);
}

void DisplayConsumerRegistry::attachEditor (CorvaneAudioProcessorEditor* editor)
{
    attachedEditor = editor;
    kernel->attach (editor);
}

// Also drops the registered consumers, so after another attachEditor the views and controllers
// have to be added again.
void DisplayConsumerRegistry::detachEditor()
{
    attachedEditor = nullptr;
    kernel->detach();

    for (auto& map : maps)
    {
        // The kernel holds bare pointers to the entries, so they are removed from it before clear
        // deletes them.
        for (auto& [key, entry] : map)
            kernel->removeConsumer (entry.get());

        map.clear();
    }
}

// The key must not be in the map yet: emplace would then insert nothing and delete the new entry,
// which the kernel already points to. The callers check hasConsumer first for this reason.
void DisplayConsumerRegistry::add (Kind kind, const void* key, juce::Component* view,
                                   std::unique_ptr<quorvel::IDisplayConsumer> consumer)
{
    if (consumer == nullptr)
        return;

    auto entry = std::make_unique<Entry> (std::move (consumer), view);
    kernel->addConsumer (entry.get());
    maps[(size_t) kind].emplace (key, std::move (entry));
}

// Adding the same view twice has no effect, and a kind without a factory is skipped. The
// component's address serves as both key and watched view.
void DisplayConsumerRegistry::addView (Kind kind, juce::Component* view)
{
    if (view == nullptr || hasConsumer (kind, view))
        return;

    if (auto& factory = viewFactories[(size_t) kind])
        add (kind, view, view, factory (*view, *dirtySource));
}

// An unknown key is ignored, so a view may be removed after dropVanishedViews has already dropped
// it.
void DisplayConsumerRegistry::remove (Kind kind, const void* key)
{
    auto& map = maps[(size_t) kind];
    const auto found = map.find (key);

    if (found == map.end())
        return;

    // Kernel first, so that it never holds a deleted consumer.
    kernel->removeConsumer (found->second.get());
    // Moving the entry out lets the map forget it first; the consumer is destroyed when the method
    // returns.
    auto entry = std::move (found->second);
    map.erase (found);
}

// Collects the keys first and removes them afterwards, because remove erases from the map that the
// first loop walks. The keys may be addresses of deleted components; they are only compared, not
// dereferenced.
void DisplayConsumerRegistry::dropVanishedViews()
{
    for (size_t k = 0; k < (size_t) Kind::numKinds; ++k)
    {
        std::vector<const void*> vanished;

        for (auto& [key, entry] : maps[k])
            if (entry->hasVanished())
                vanished.push_back (key);

        for (auto* key : vanished)
            remove ((Kind) k, key);
    }
}

bool DisplayConsumerRegistry::hasConsumer (Kind kind, const void* view) const
{
    const auto& map = maps[(size_t) kind];
    return map.find (view) != map.end();
}

// Adds up all kinds, including entries whose view has vanished but has not yet been dropped by a
// frame.
size_t DisplayConsumerRegistry::getNumConsumers() const
{
    size_t n = 0;
    for (auto& map : maps)
        n += map.size();
    return n;
}

// The typed pointer converts to juce::Component* in the call, and that address becomes the key.
void DisplayConsumerRegistry::addDial (DialWidget* dial) { addView (Kind::dial, dial); }
void DisplayConsumerRegistry::addSlider (SliderWidget* slider) { addView (Kind::slider, slider); }
void DisplayConsumerRegistry::addLevelMeter (juce::Component* meter) { addView (Kind::levelMeter, meter); }
void DisplayConsumerRegistry::addMidiActivityIndicator (juce::Component* indicator)
{
    addView (Kind::midiActivityIndicator, indicator);
}

// Passes no view, so this entry never counts as vanished: the controller has to be removed by
// removeSurroundController or detachEditor before it is deleted.
void DisplayConsumerRegistry::addSurroundController (SurroundUIController* controller)
{
    if (controller == nullptr || hasConsumer (Kind::surroundController, controller) || ! surroundFactory)
        return;

    add (Kind::surroundController, controller, nullptr, surroundFactory (*controller));
}

// The cast gives the same juce::Component address that addView stored. Converting the dial
// straight to const void* could give a different address if the component is not its first base,
// and the lookup would miss.
void DisplayConsumerRegistry::removeDial (DialWidget* dial) { remove (Kind::dial, static_cast<juce::Component*> (dial)); }
void DisplayConsumerRegistry::removeSlider (SliderWidget* slider)
{
    // Cast for the same reason as in removeDial.
    remove (Kind::slider, static_cast<juce::Component*> (slider));
}
void DisplayConsumerRegistry::removeLevelMeter (juce::Component* meter) { remove (Kind::levelMeter, meter); }
void DisplayConsumerRegistry::removeMidiActivityIndicator (juce::Component* indicator)
{
    remove (Kind::midiActivityIndicator, indicator);
}
void DisplayConsumerRegistry::removeSurroundController (SurroundUIController* controller)
{
    // No cast here, since addSurroundController stored the controller's own address as the key.
    remove (Kind::surroundController, controller);
}
