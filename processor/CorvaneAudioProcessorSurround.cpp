// The output layout the engine renders onto, the default surround scene and saved scenes.

#include "processor/CorvaneAudioProcessor.h"
#include "processor/ProcessorHelpers.h"

#include "common/FiniteNumber.h"
#include "common/Log.h"
#include "processor/BlurVoiceMPEAdapter.h"

namespace
{
// Chooses the speaker layout the engine renders onto and places the panner's twelve inputs, eight
// layers and then four delays. A saved scene arrives as a value tree and is either applied at once
// or stored with a plain record that the next host layout change applies. Both ways raise the
// pannerStateRestored flags, which keep resetSurroundScene from putting the defaults over a live
// scene. Input edits go to pannerScene first and are finished by one commitInputs call.
constexpr int numPannerInputs = 12;

/** Same main speakers, in the same order. */
bool hasSameSpeakers (const sablor::ChannelLayoutInfo& a, const sablor::ChannelLayoutInfo& b) noexcept
{
    int first[sablor::maxLayoutSpeakers] {}, second[sablor::maxLayoutSpeakers] {};
    const int n = a.getMainSpeakerIndices (first);

    // Unequal counts end the comparison here, so the loop below can use n for both arrays.
    if (n != b.getMainSpeakerIndices (second))
        return false;

    // Position counts: indices 0, 1, 2 against 0, 2, 1 are not a match.
    for (int i = 0; i < n; ++i)
        if (first[i] != second[i])
            return false;

    return true;
}

/** One "Input" child, or false when its key names no slot. */
bool readPannerInput (const juce::ValueTree& input, int& slot, CorvaneAudioProcessor::PannerSceneRecord::Input& out)
{
    // Any other kind, or none at all, is read as a layer.
    const bool delay = input.getProperty ("kind").toString() == "delay";
    // A missing key becomes -1 and is refused below; converted directly, it would read as 0 and
    // move the first layer.
    const int key = input.hasProperty ("key") ? (int) input.getProperty ("key") : -1;

    // Layer keys run from 0 to 7 and delay keys from 0 to 3. Delay key 3 lands in slot 11, while
    // delay key 4 is refused before slot or out is written.
    if (key < 0 || key >= (delay ? 4 : 8))
        return false;

    slot = delay ? 8 + key : key;
    out.present = true;
    out.kind = delay ? 2 : 1;
    out.key = key;
    // A position no float holds would reach the gains and every later save.
    out.x = finiteFloatOr (input.getProperty ("x", 0.0), 0.0f);
    out.y = finiteFloatOr (input.getProperty ("y", 0.0), 0.0f);
    out.z = finiteFloatOr (input.getProperty ("z", 0.0), 0.0f);
    // An entry without this property counts as enabled.
    out.enabled = (int) input.getProperty ("enabled", 1) != 0;
    return true;
}
} // namespace

//==============================================================================
bool CorvaneAudioProcessor::PannerSceneRecord::readFrom (const juce::ValueTree& state)
{
    *this = {};
    // The record was emptied first, so slots the tree does not name stay absent. The result is
    // false when no child gave a usable input.
    bool any = false;

    for (const auto& child : state)
    {
        if (! child.hasType ("Input"))
            continue;

        int slot = 0;
        Input input;
        if (readPannerInput (child, slot, input))
        {
            inputs[slot] = input; // a later entry for the same slot wins
            any = true;
        }
    }

    return any;
}

void CorvaneAudioProcessor::StoredPannerState::store (const juce::ValueTree& state)
{
    // A tree of the wrong type also drops the scene stored before it.
    if (! state.isValid() || ! state.hasType ("SurroundPannerState"))
    {
        clear();
        return;
    }

    // The flag is down while the tree and record change and goes up last with release order, so a
    // thread whose acquiring read finds it up also sees the finished record.
    pending.store (false, std::memory_order_release);
    // A ValueTree is a shared handle; without a deep copy, later edits by the caller would change
    // the stored scene too.
    tree = state.createCopy();
    hasInputs = record.readFrom (tree);
    pending.store (true, std::memory_order_release);
}

void CorvaneAudioProcessor::StoredPannerState::clear()
{
    pending.store (false, std::memory_order_release);
    tree = {};
    record = {};
    hasInputs = false;
}

//==============================================================================
bool CorvaneAudioProcessor::applyPannerInput (const juce::ValueTree& input)
{
    int slot = 0;
    PannerSceneRecord::Input entry;

    // Nothing is committed here: the caller does that once, after its last input.
    if (surroundPanner == nullptr || ! readPannerInput (input, slot, entry))
        return false;

    auto& p = *surroundPanner;
    p.setActiveInputCount (pannerScene, numPannerInputs);
    p.setInputChannel (pannerScene, slot, slot);
    p.setInputIdentity (pannerScene, slot, sablor::packPannerInputIdentity (entry.kind, entry.key));
    p.setInputPosition (pannerScene, slot, entry.x, entry.y, entry.z);
    p.setInputEnabled (pannerScene, slot, entry.enabled);
    return true;
}

bool CorvaneAudioProcessor::applySurroundPannerState (const juce::ValueTree& state)
{
    if (! state.isValid() || ! state.hasType ("SurroundPannerState") || surroundPanner == nullptr)
        return false;

    // The order is replaced even if no input applies below; a state without one leaves an empty
    // ZOrder tree.
    zOrderTree = juce::ValueTree ("ZOrder");
    const auto storedOrder = state.getChildWithName ("ZOrder");
    if (storedOrder.isValid())
        zOrderTree = storedOrder.createCopy();

    bool applied = false;
    // The call stands left of the || on purpose: the other way round, the first success would
    // short-circuit it and skip the remaining inputs.
    for (const auto& child : state)
        if (child.hasType ("Input"))
            applied = applyPannerInput (child) || applied;

    if (applied)
    {
        surroundPanner->commitInputs (pannerScene);
        pannerStateRestored[0].store (true);
        pannerStateRestored[1].store (true);
    }

    return applied;
}

void CorvaneAudioProcessor::applyPannerSceneRecord (const PannerSceneRecord& record) noexcept
{
    // The panner must exist, which applyHostLayoutChange checks before calling.
    auto& p = *surroundPanner;
    p.setActiveInputCount (pannerScene, numPannerInputs);

    for (int slot = 0; slot < numPannerInputs; ++slot)
    {
        const auto& entry = record.inputs[slot];
        // An absent slot keeps its present settings: a record holding only slot 9 leaves the other
        // eleven inputs where they were.
        if (! entry.present)
            continue;

        p.setInputChannel (pannerScene, slot, slot);
        p.setInputIdentity (pannerScene, slot, sablor::packPannerInputIdentity (entry.kind, entry.key));
        p.setInputPosition (pannerScene, slot, entry.x, entry.y, entry.z);
        p.setInputEnabled (pannerScene, slot, entry.enabled);
    }

    p.commitInputs (pannerScene);
    pannerStateRestored[0].store (true);
    pannerStateRestored[1].store (true);
}

//==============================================================================
void CorvaneAudioProcessor::resetSurroundScene() noexcept
{
    if (surroundPanner == nullptr)
        return;

    auto& p = *surroundPanner;
    // One raised flag is enough to keep the scene, provided it has active inputs. A caller that
    // wants the defaults has to lower both flags first.
    const bool restored = pannerStateRestored[0].load() || pannerStateRestored[1].load();
    if (restored && p.getLiveInputs (pannerScene).activeInputCount > 0)
        return;

    p.setActiveInputCount (pannerScene, numPannerInputs);

    for (int i = 0; i < numPannerInputs; ++i)
    {
        // Input 7 is layer 7, input 8 is delay 0 and input 11 is delay 3, the same slots
        // readPannerInput gives.
        const auto source = i < 8 ? sablor::PannerInputIdentity { sablor::PannerInputIdentity::layer, i }
                                  : sablor::PannerInputIdentity { sablor::PannerInputIdentity::delay, i - 8 };
        const auto position = defaultSourcePosition (source);

        p.setInputChannel (pannerScene, i, i);
        p.setInputIdentity (pannerScene, i, sablor::packPannerInputIdentity (source));
        p.setInputPosition (pannerScene, i, position.x, position.y, 0.0f);
        p.setInputEnabled (pannerScene, i, true);
    }

    p.commitInputs (pannerScene);
}

//==============================================================================
void CorvaneAudioProcessor::setUserOutputLayout (int layoutType)
{
    auto description = sablor::makeChannelLayoutInfo ((sablor::ChannelLayoutType) layoutType);
    // Without an output bus the width is 0, so a layout with any channels is refused.
    const int busWidth = getBus (false, 0) != nullptr ? getMainBusNumOutputChannels() : 0;
    const int width = description.numChannels;

    // Only a bus that is too narrow is refused; six channels on an eight-channel bus go through,
    // and the channel count stored below stays 8.
    if (busWidth < width)
    {
        logError ("Refusing layout of width " + juce::String (width) + " for a " + juce::String (busWidth)
                  + "-channel bus");
        return;
    }

    userOutputLayout.answer (busWidth, (sablor::ChannelLayoutType) layoutType, true);
    sablor::applySurroundStandard (description, (int) rawValue ("surround_standard"));
    pendingOutputLayout = description;

    // The panner takes the layout here, under the lock the audio callback holds, rather than
    // through its request slot: that slot is emptied only by a block that reaches the panner's
    // render (none does while no layer sounds or no device runs), and a request taken after a
    // host layout change in the same block would replace the host's layout.
    {
        const juce::ScopedLock lock (getCallbackLock());
        currentLayout = description;
        currentOutputChannelCount = busWidth;
        currentLayoutType.store (description.layoutType);

        if (surroundPanner != nullptr)
            surroundPanner->setChannelLayout (description);
    }

    // Raised before the update is triggered, so the update finds it up.
    layoutDirty.store (true);
    triggerAsyncUpdate();
    publishBusSnapshot();
}

bool CorvaneAudioProcessor::shouldOfferOutputLayoutChoice() const
{
    if (getBus (false, 0) == nullptr)
        return false;

    const auto set = getChannelLayoutOfBus (false, 0);
    if (set.size() == 0)
        return false;

    // A set that matches a known layout needs no question, and neither does a width that fits one
    // layout or none.
    sablor::ChannelLayoutType type;
    return ! sablor::findChannelLayoutType (set, type) && sablor::countChannelLayoutsOfWidth (set.size()) > 1;
}

void CorvaneAudioProcessor::refreshOutputBusWidth()
{
    userOutputLayout.busChannelCount = getBus (false, 0) != nullptr ? getMainBusNumOutputChannels() : 0;
    publishBusSnapshot();
}

void CorvaneAudioProcessor::applyHostLayoutChange() noexcept
{
    // Copied before currentLayout is overwritten, for the speaker comparison below.
    const auto previous = currentLayout;

    const auto set = busLayouts[activeBusLayout.load()].getMainOutputChannelSet();
    // Stereo stands for an empty set; a set that matches no known layout falls back to the default
    // for its channel count.
    auto type = sablor::ChannelLayoutType::stereo;
    if (set.size() > 0 && ! sablor::findChannelLayoutType (set, type))
        type = sablor::defaultChannelLayoutTypeForChannelCount (set.size());

    auto description = sablor::makeChannelLayoutInfo (type);
    const auto* standard = rawParameters.surroundStandard;
    sablor::applySurroundStandard (description, standard != nullptr ? (int) standard->load() : 0);
    currentLayout = description;
    currentLayoutType.exchange ((int) type);

    channelMap = sablor::ChannelMap::setIdentity (1);
    channelMapCopy = channelMap;

    for (auto* voice : voiceSlots)
        if (voice != nullptr)
            voice->setChannelLayout (description.numChannels, description);

    const bool restored = pannerStateRestored[0].load() || pannerStateRestored[1].load();
    const bool sceneMayStay = restored && hasSameSpeakers (previous, description);

    if (! sceneMayStay)
    {
        // Left up, these flags could make resetSurroundScene return early and keep positions meant
        // for the old speakers.
        pannerStateRestored[0].store (false);
        pannerStateRestored[1].store (false);
    }

    if (surroundPanner != nullptr)
    {
        surroundPanner->setChannelLayout (description);

        if (! sceneMayStay)
            resetSurroundScene();

        // The saved scene goes on again as a plain record; its tree stays where it is until
        // a thread that may free it replaces it.
        if (storedPannerState.isPending() && storedPannerState.hasInputs)
        {
            applyPannerSceneRecord (storedPannerState.record);
            // Lowered so that the next layout change does not lay the same record over later
            // edits.
            storedPannerState.pending.store (false, std::memory_order_release);
        }
    }

    // The timer hands the change to the message thread.
    requestLayoutUpdate();
}
