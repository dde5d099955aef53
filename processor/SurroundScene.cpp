// The surround panner's scene: the default one, saved ones and host speaker changes.

#include "processor/SurroundScene.h"

#include "common/FiniteNumber.h"
#include "processor/ProcessorHelpers.h"

namespace
{
// Turns saved panner trees into twelve fixed input slots and puts either those or a default
// arrangement on the panner. A saved scene is kept in two forms: a tree, which preparation
// applies, and a plain record, which a host layout change applies without touching the tree. Both
// forms and the defaults go through the same panner setters and take one commitInputs after the
// last slot. The restored flags decide whether a reset may replace the inputs, so they must be
// settled before a reset is asked for.
constexpr int numPannerInputs = 12;

/** Same main speakers, in the same order. */
bool hasSameSpeakers (const sablor::ChannelLayoutInfo& a, const sablor::ChannelLayoutInfo& b) noexcept
{
    int first[sablor::maxLayoutSpeakers] {}, second[sablor::maxLayoutSpeakers] {};
    const int n = a.getMainSpeakerIndices (first);

    if (n != b.getMainSpeakerIndices (second))
        return false;

    for (int i = 0; i < n; ++i)
        if (first[i] != second[i])
            return false;

    return true;
}

/** One "Input" child, or false when its key names no slot. */
bool readPannerInput (const juce::ValueTree& input, int& slot, PannerSceneRecord::Input& out)
{
    const bool delay = input.getProperty ("kind").toString() == "delay";
    // A missing key becomes -1 and is refused below; read directly, it would convert to 0 and
    // claim the first layer's slot.
    const int key = input.hasProperty ("key") ? (int) input.getProperty ("key") : -1;

    // The bound depends on the kind: layer key 8 would land on the first delay's slot, and delay
    // key 4 on slot 12, past the end of the record's array.
    if (key < 0 || key >= (delay ? 4 : 8))
        return false;

    // Delay key 2 gives slot 10, layer key 2 slot 2. Any kind other than "delay", even a missing
    // one, counts as a layer.
    slot = delay ? 8 + key : key;
    out.present = true;
    out.kind = delay ? 2 : 1;
    out.key = key;
    // A position no float holds would reach the gains and every later save.
    out.x = finiteFloatOr (input.getProperty ("x", 0.0), 0.0f);
    out.y = finiteFloatOr (input.getProperty ("y", 0.0), 0.0f);
    out.z = finiteFloatOr (input.getProperty ("z", 0.0), 0.0f);
    out.enabled = (int) input.getProperty ("enabled", 1) != 0;
    return true;
}
} // namespace

//==============================================================================
bool PannerSceneRecord::readFrom (const juce::ValueTree& state)
{
    *this = {};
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

void StoredPannerState::store (const juce::ValueTree& state)
{
    if (! state.isValid() || ! state.hasType ("SurroundPannerState"))
    {
        clear();
        return;
    }

    // Lowered before the tree and record change and raised with release after them, so a reader
    // that acquires true finds a complete record.
    pending.store (false, std::memory_order_release);
    tree = state.createCopy();
    // False for a scene without usable inputs; it still becomes pending, so that preparation can
    // restore its z-order.
    hasInputs = record.readFrom (tree);
    pending.store (true, std::memory_order_release);
}

void StoredPannerState::clear()
{
    pending.store (false, std::memory_order_release);
    tree = {};
    record = {};
    hasInputs = false;
}

//==============================================================================
void SurroundScene::prepare (double sampleRate, int blockSize, const sablor::ChannelLayoutInfo& layout)
{
    if (panner == nullptr)
        panner = std::make_unique<sablor::SurroundPanner>();

    panner->setSampleRateAndBlockSize (sampleRate, blockSize);
    panner->setChannelLayout (layout);
    scene.preparationEpoch.fetch_add (1, std::memory_order_acq_rel); // odd: scene in flux
    panner->resetScene (scene, 0);
    // Does nothing if the restored flags are still set and the panner still reports live inputs.
    resetSurroundScene();

    // Applied over the reset's result, so slots the saved scene omits keep what they had. It stays
    // pending here, and a later preparation applies it again.
    const bool savedSceneWaiting = stored.isPending();
    if (savedSceneWaiting)
        applySurroundPannerState (stored.tree);
    scene.preparationLeftDefaults.store (! savedSceneWaiting, std::memory_order_relaxed);
    // Pairs with the increment above; its release also publishes the relaxed store before it to a
    // reader that acquires the epoch.
    scene.preparationEpoch.fetch_add (1, std::memory_order_acq_rel);
}

// Leaves the edit uncommitted, so that a caller can place several inputs and commit them together.
bool SurroundScene::applyPannerInput (const juce::ValueTree& input)
{
    int slot = 0;
    PannerSceneRecord::Input entry;

    if (panner == nullptr || ! readPannerInput (input, slot, entry))
        return false;

    auto& p = *panner;
    p.setActiveInputCount (scene, numPannerInputs);
    p.setInputChannel (scene, slot, slot);
    p.setInputIdentity (scene, slot, sablor::packPannerInputIdentity (entry.kind, entry.key));
    p.setInputPosition (scene, slot, entry.x, entry.y, entry.z);
    p.setInputEnabled (scene, slot, entry.enabled);
    return true;
}

bool SurroundScene::applySurroundPannerState (const juce::ValueTree& state)
{
    if (! state.isValid() || ! state.hasType ("SurroundPannerState") || panner == nullptr)
        return false;

    // A state without a "ZOrder" child empties the order instead of keeping the previous scene's.
    zOrderTree = juce::ValueTree ("ZOrder");
    const auto storedOrder = state.getChildWithName ("ZOrder");
    if (storedOrder.isValid())
        zOrderTree = storedOrder.createCopy();

    bool applied = false;
    // The call stands left of the ||, so it runs for every input; the other way round, the first
    // success would skip the rest.
    for (const auto& child : state)
        if (child.hasType ("Input"))
            applied = applyPannerInput (child) || applied;

    if (applied)
    {
        panner->commitInputs (scene);
        setRestored (true);
    }

    return applied;
}

// The caller must have checked that the panner exists. Slots not present in the record are left as
// they are.
void SurroundScene::applyPannerSceneRecord (const PannerSceneRecord& record) noexcept
{
    auto& p = *panner;
    p.setActiveInputCount (scene, numPannerInputs);

    for (int slot = 0; slot < numPannerInputs; ++slot)
    {
        const auto& entry = record.inputs[slot];
        if (! entry.present)
            continue;

        p.setInputChannel (scene, slot, slot);
        p.setInputIdentity (scene, slot, sablor::packPannerInputIdentity (entry.kind, entry.key));
        p.setInputPosition (scene, slot, entry.x, entry.y, entry.z);
        p.setInputEnabled (scene, slot, entry.enabled);
    }

    p.commitInputs (scene);
    setRestored (true);
}

//==============================================================================
void SurroundScene::resetSurroundScene() noexcept
{
    if (panner == nullptr)
        return;

    auto& p = *panner;
    // Both conditions are needed: a restored flag without live inputs still gets the defaults.
    if (isRestored() && p.getLiveInputs (scene).activeInputCount > 0)
        return;

    p.setActiveInputCount (scene, numPannerInputs);

    for (int i = 0; i < numPannerInputs; ++i)
    {
        // Slot 9, for example, is delay 1.
        const auto source = i < 8 ? sablor::PannerInputIdentity { sablor::PannerInputIdentity::layer, i }
                                  : sablor::PannerInputIdentity { sablor::PannerInputIdentity::delay, i - 8 };
        const auto position = defaultSourcePosition (source);

        p.setInputChannel (scene, i, i);
        p.setInputIdentity (scene, i, sablor::packPannerInputIdentity (source));
        p.setInputPosition (scene, i, position.x, position.y, 0.0f);
        p.setInputEnabled (scene, i, true);
    }

    p.commitInputs (scene);
}

void SurroundScene::followHostLayout (const sablor::ChannelLayoutInfo& previous,
                                      const sablor::ChannelLayoutInfo& description) noexcept
{
    const bool sceneMayStay = isRestored() && hasSameSpeakers (previous, description);

    // Must come before the reset below, which would otherwise keep the restored inputs.
    if (! sceneMayStay)
        setRestored (false);

    if (panner != nullptr)
    {
        panner->setChannelLayout (description);

        if (! sceneMayStay)
            resetSurroundScene();

        // The saved scene goes on again as a plain record; its tree stays where it is until
        // a thread that may free it replaces it.
        if (stored.isPending() && stored.hasInputs)
        {
            applyPannerSceneRecord (stored.record);
            // Cleared only after the record has been read, and then not applied again by the next
            // layout change.
            stored.pending.store (false, std::memory_order_release);
        }
    }
}
