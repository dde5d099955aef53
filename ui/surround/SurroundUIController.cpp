/*
 * Keeps the rows of the surround panner view in step with the engine scene, the host parameters
 * and the panner widgets. User edits enter through setters such as setDotPosition, which update
 * the row, write the engine inputs and commit them. In the other direction, refreshLivePositions
 * copies the scene, and parameterChanged only counts changes that processPendingRefreshes applies
 * later. Both paths end in applyMasterTransform, which works out where dots are drawn, and in a
 * repaint of the row's panners. Solos are previews: flushSpeakerMask must end them before the
 * layout changes or defaults are applied. The placement last seen is remembered so that it can be
 * put back when an engine preparation leaves its defaults behind.
 */
#include "ui/surround/SurroundUIController.h"

#include "engine/SurroundPanner.h"
#include "processor/CorvaneAudioProcessor.h"
#include "params/ModulationDestinationKeys.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/Widget.h"
#include "processor/ProcessorStateStore.h"

#include <algorithm>
#include <cmath>

namespace
{
// resetToDefaults writes these in order and sets a hold-off of 6, one for each id here, so the
// list and that number must change together.
const char* const masterIds[] = { "master_panner_x",        "master_panner_y",        "master_panner_z",
                                  "master_panner_extent_x", "master_panner_extent_y", "master_panner_extent_z" };

// The const getters return references, so an invalid row needs an object that outlives the call.
// These three serve as that empty answer.
const SurroundRowState emptyRowState;
const std::vector<SurroundSourceId> emptyRowDots;
const std::vector<SurroundDrawItem> emptyDrawOrder;

SurroundSourceId toSourceId (const sablor::PannerInputIdentity& identity) noexcept
{
    return { identity.kind, identity.key };
}

// Accepts a null tree, so callers need only one null check for both "no tree attached" and "no
// such parameter".
juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState* tree, const juce::String& id)
{
    return tree != nullptr ? tree->getParameter (id) : nullptr;
}

// Takes a value in the normalised 0 to 1 range. The begin and end calls bracket the write, so the
// host sees one complete user edit, which it needs for automation recording.
void setWithGesture (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

/** What a live frame may change in a row and its panners draw. */
struct LiveRowLook
{
    explicit LiveRowLook (const SurroundRowState& s)
        : dots (s.dots), masterX (s.masterX), masterY (s.masterY), extentX (s.extentX), extentY (s.extentY)
    {
    }

    // Compares floats exactly, so the smallest movement counts as a change. The dot counts are
    // compared before the loop, which also keeps s.dots[i] in range.
    bool matches (const SurroundRowState& s) const
    {
        if (masterX != s.masterX || masterY != s.masterY || extentX != s.extentX || extentY != s.extentY
            || dots.size() != s.dots.size())
            return false;
        for (size_t i = 0; i < dots.size(); ++i)
        {
            const auto& a = dots[i];
            const auto& b = s.dots[i];
            if (a.x != b.x || a.y != b.y || a.liveX != b.liveX || a.liveY != b.liveY || a.enabled != b.enabled
                || a.sourceChannel != b.sourceChannel || a.source != b.source)
                return false;
        }
        return true;
    }

    std::vector<SurroundDot> dots;
    float masterX, masterY, extentX, extentY;
};

} // namespace

// One frame of the scene held as plain values. It is filled in one go by copyLiveScene, so every
// row of a refresh is drawn from the same moment. The defaults are neutral: no offset and an
// extent of 1.
struct SurroundUIController::LiveSceneCopy
{
    sablor::PannerInputSet inputs;
    float displayX[sablor::maxPannerInputs] {}, displayY[sablor::maxPannerInputs] {};
    float offsetX = 0.0f, offsetY = 0.0f, extentX = 1.0f, extentY = 1.0f;
};

// Compares only the field that belongs to the item's type. Two handles are equal because a row has
// just one, and getDrawOrder and sendToBack rely on this to find and remove items.
bool SurroundDrawItem::operator== (const SurroundDrawItem& other) const noexcept
{
    if (type != other.type)
        return false;
    switch (type)
    {
        case dotItem: return source == other.source;
        case speakerItem: return speaker == other.speaker;
        case handleItem: return true;
        default: return false;
    }
}

//==============================================================================
SurroundUIController::Config SurroundUIController::makeMainControllerConfig()
{
    Config c;
    c.rowCount = 1;
    c.editSpeakers = false;
    c.speakerPrefix = "spk_en_";
    c.widgetPrefix = "ss_";
    c.rowSuffixes[0] = "main";
    // The single row lists twelve sources: kind 1 with keys 0 to 7, then kind 2 with keys 0 to 3.
    // A source outside the list gets no dot, because rebuildRowDots filters by it.
    for (int k = 0; k < 8; ++k)
        c.rowDots[0].push_back ({ 1, k });
    for (int k = 0; k < 4; ++k)
        c.rowDots[0].push_back ({ 2, k });
    return c;
}

SurroundUIController::Config SurroundUIController::makeDelayRowsControllerConfig()
{
    Config c;
    c.rowCount = 4;
    c.editSpeakers = true;
    c.speakerPrefix = "delay_spk_en_";
    c.widgetPrefix = "dly_";
    // Only the first four rows have a suffix. The others stay empty and are not visited, since
    // loops over rows stop at rowCount.
    for (int i = 0; i < maxRows; ++i)
        c.rowSuffixes[(size_t) i] = i < 4 ? delayLetterFromIndex (i) : juce::String();
    // Each row shows one source of kind 2, whose key equals the row index, so row 2 shows { 2, 2
    // }.
    for (int i = 0; i < 4; ++i)
        c.rowDots[(size_t) i] = { { 2, i } };
    return c;
}

// Each row shows one source of kind 1 with the row index as its key. Everything else keeps the
// defaults of Config.
SurroundUIController::Config SurroundUIController::makeSurroundTabControllerConfig()
{
    Config c;
    for (int i = 0; i < maxRows; ++i)
        c.rowDots[(size_t) i] = { { 1, i } };
    return c;
}

//==============================================================================
SurroundUIController::SurroundUIController (WidgetWireRegistry* registry, const Config& c)
    : alive (std::make_shared<std::atomic<bool>> (true)),
      config (c),
      wireRegistry (registry),
      layout (sablor::makeChannelLayoutInfo (sablor::ChannelLayoutType::stereo))
{
    // The rows, panners and hold-offs are indexed by row up to maxRows, so a larger count from the
    // caller is cut here and a negative one becomes zero.
    config.rowCount = std::clamp (config.rowCount, 0, maxRows);
}

// The flag is cleared first so that a refresh still queued by refreshLivePositionsSoon does
// nothing. The panners then lose their pointer to this object, and the listeners come off last.
// The parameter tree and the widget registry are still used here, so both must outlive the
// controller if they are set.
SurroundUIController::~SurroundUIController()
{
    alive->store (false);
    refreshPoll.stop();

    for (auto& list : panners)
    {
        if (list.editablePanner != nullptr)
            list.editablePanner->setController (nullptr);
        for (auto* p : list.readOnlyPanners)
            p->setController (nullptr);
        list.editablePanner = nullptr;
        list.readOnlyPanners.clear();
    }

    detachParameters();
    removeSpeakerMaskListeners();
}

void SurroundUIController::setEngineScene (sablor::SurroundPannerScene* scene) noexcept
{
    engineScene = scene;
    // Takes the scene's current epoch as already seen, so attaching is not mistaken for a new
    // preparation. Clearing the low bit handles attaching in the middle of one: an odd 5 is stored
    // as 4, and the 6 that follows is then noticed as new.
    if (scene != nullptr)
        knownPreparationEpoch = scene->preparationEpoch.load (std::memory_order_acquire) & ~1u;
}

void SurroundUIController::setZOrderTree (juce::ValueTree* tree)
{
    // The pointer is kept and later written through by sendToBack and storeZOrder, so the tree
    // must stay alive until another one or null is set.
    zOrderTree = tree;
    if (tree != nullptr)
        for (int r = 0; r < config.rowCount; ++r)
            loadZOrder (r, *tree);
}

//==============================================================================
juce::StringArray SurroundUIController::listenedParameterIds() const
{
    juce::StringArray ids;
    for (auto* id : masterIds)
        ids.add (id);
    if (config.editSpeakers)
        for (int r = 0; r < config.rowCount; ++r)
            for (int s = 0; s < maxSpeakers; ++s)
                ids.add (config.speakerPrefix + config.rowSuffixes[(size_t) r] + "_" + juce::String (s));
    return ids;
}

void SurroundUIController::detachParameters()
{
    if (parameters == nullptr)
        return;
    for (const auto& id : listenedParameterIds())
        if (parameters->getParameter (id) != nullptr)
            parameters->removeParameterListener (id, this);
}

// Leaves the old tree before taking the new one, so this object never listens to two trees. Ids
// that the tree lacks are skipped here and in detachParameters alike. With null the poll stops
// too, as there is nothing left to follow.
void SurroundUIController::attachParameters (juce::AudioProcessorValueTreeState* p)
{
    detachParameters();
    parameters = p;
    if (p == nullptr)
    {
        refreshPoll.stop();
        return;
    }

    for (const auto& id : listenedParameterIds())
        if (p->getParameter (id) != nullptr)
            p->addParameterListener (id, this);

    // About 30 refreshes a second are enough for a hand on a control or host automation.
    refreshPoll.start (2);
}

void SurroundUIController::parameterChanged (const juce::String& id, float)
{
    // Any thread: only count. The config is immutable, so reading it here is safe.
    RefreshKind kind = positionRefresh;
    if (isMasterPannerParameter (id))
        kind = masterRefresh;
    else if (config.editSpeakers && id.startsWith (config.speakerPrefix))
        kind = speakerRefresh;
    // The counter holds the number of changes and not just a flag, because takeHoldOff compares
    // that number with the echoes it expects.
    pendingChanges[(size_t) kind].fetch_add (1, std::memory_order_acq_rel);
}

// Returns true when the batch should be passed by. With a hold-off of 2, a batch of 2 is skipped
// and leaves 0, and a batch of 1 is skipped and leaves 1. A batch of 3 is applied and clears the
// hold-off. A count of zero lets everything through.
bool SurroundUIController::takeHoldOff (int r, uint32_t changes)
{
    // A hold-off covers the echoes of the user's own writes: a batch it covers is passed by,
    // a larger one carries changes from elsewhere and applies.
    auto& count = holdOff[(size_t) r];
    if (count > 0 && (uint32_t) count >= changes)
    {
        count -= (int32_t) changes;
        return true;
    }
    count = 0;
    return false;
}

void SurroundUIController::processPendingRefreshes()
{
    if (! alive->load())
        return;

    // Each exchange takes the whole batch and leaves zero in one step, so a change arriving from
    // another thread during this call is counted for the next one and not lost.
    const auto master = pendingChanges[masterRefresh].exchange (0, std::memory_order_acq_rel);
    const auto speaker = pendingChanges[speakerRefresh].exchange (0, std::memory_order_acq_rel);
    const auto position = pendingChanges[positionRefresh].exchange (0, std::memory_order_acq_rel);

    if (master > 0)
        for (int r = 0; r < config.rowCount; ++r)
        {
            // The same batch is offered to every row, since each row keeps its own hold-off: the
            // row the user is dragging may skip it while the others follow.
            if (takeHoldOff (r, master))
                continue;
            // A master change moves only the transform, so the placed positions are not read from
            // the scene again.
            applyMasterTransform (r);
            repaintRow (r);
        }

    // Attached panners (thumbnails included) follow without a root widget.
    if (speaker > 0)
        pushSpeakerMaskToPanners();

    if (position > 0)
        for (int r = 0; r < config.rowCount; ++r)
        {
            if (takeHoldOff (r, position))
                continue;
            pullRowPositions (r);
            repaintRow (r);
        }
}

//==============================================================================
void SurroundUIController::setRootWidget (Widget* root)
{
    // The listeners come off before the root changes and go on again after it, so a panner that
    // stays in the registry is not registered twice.
    removeSpeakerMaskListeners();
    rootWidget = root;
    addSpeakerMaskListeners();
    updateRowWidgets();
}

void SurroundUIController::setInputChannelCount (int count)
{
    inputChannelCount = count;
    updateRowWidgets();
}

void SurroundUIController::setChannelLayout (const sablor::ChannelLayoutInfo& info)
{
    // Runs while the old layout is still set, so a speaker preview ends under the layout it was
    // started with.
    flushSpeakerMask();
    layout = info;
    // The speaker items in a draw order come from the layout's speaker count, so cached orders
    // must be built again.
    for (auto& r : rows)
        r.drawOrderValid = false;
    refreshPanners();
    updateRowWidgets();
}

void SurroundUIController::setAudioDeviceAvailable (bool available)
{
    if (available == audioDeviceAvailable)
        return;
    audioDeviceAvailable = available;
    repaintAll();
}

// Puts the panner into its row's list and brings it up to date at once. A row has one editable
// panner, which a later one replaces, and any number of read-only ones, each listed once. The
// caller must detach a panner before deleting it, because the lists hold plain pointers.
void SurroundUIController::attachPanner (int r, CircularPannerWidget* panner)
{
    if (! isValidRow (r) || panner == nullptr)
        return;

    panner->setRow (r);
    auto& list = panners[(size_t) r];
    if (panner->isReadOnly())
    {
        if (std::find (list.readOnlyPanners.begin(), list.readOnlyPanners.end(), panner) == list.readOnlyPanners.end())
            list.readOnlyPanners.push_back (panner);
    }
    else
    {
        list.editablePanner = panner;
    }

    panner->setChannelLayout (layout);
    if (config.editSpeakers)
        panner->setSpeakerMask (computeSpeakerMask(), layout.countMainSpeakers());
    if (enginePanner != nullptr)
        pullRowPositions (r);
    if (panner->isShowing())
        panner->repaint();
}

// Returns at the first match, since erasing from the vector invalidates the iterator and the
// search needs to go no further. A panner that is not listed, or null, changes nothing.
void SurroundUIController::detachPanner (CircularPannerWidget* panner)
{
    for (auto& list : panners)
    {
        if (list.editablePanner == panner)
        {
            list.editablePanner = nullptr;
            return;
        }
        const auto it = std::find (list.readOnlyPanners.begin(), list.readOnlyPanners.end(), panner);
        if (it != list.readOnlyPanners.end())
        {
            list.readOnlyPanners.erase (it);
            return;
        }
    }
}

// Looks the widget up by name on each call and keeps no pointer to it. The cast gives null when
// the name belongs to a different type of widget, so callers must test the result.
CircularPannerWidget* SurroundUIController::findRowPanner (int r) const
{
    if (! isValidRow (r) || wireRegistry == nullptr)
        return nullptr;
    return dynamic_cast<CircularPannerWidget*> (
        wireRegistry->find (config.widgetPrefix + config.rowSuffixes[(size_t) r] + "_xy_pad"));
}

// Only controllers that edit speakers listen for mask changes. Each panner also receives the
// current mask here, so it does not show an old one until the next change.
void SurroundUIController::addSpeakerMaskListeners()
{
    if (! config.editSpeakers)
        return;
    for (int r = 0; r < config.rowCount; ++r)
        if (auto* panner = findRowPanner (r))
        {
            panner->addSpeakerMaskListener (this);
            panner->setSpeakerMask (computeSpeakerMask(), layout.countMainSpeakers());
            panner->repaint();
        }
}

void SurroundUIController::removeSpeakerMaskListeners()
{
    if (! config.editSpeakers)
        return;
    for (int r = 0; r < config.rowCount; ++r)
        if (auto* panner = findRowPanner (r))
            panner->removeSpeakerMaskListener (this);
}

void SurroundUIController::updateRowWidgets()
{
    if (parameters == nullptr || config.rowCount <= 0 || wireRegistry == nullptr)
        return;

    const bool stereo = layout.layoutType == (int32_t) sablor::ChannelLayoutType::stereo;
    const bool wide = inputChannelCount > 1;
    // Pairs a widget name suffix with its enabled state. With two input channels in stereo, the x
    // width is enabled and the y width is not, as stereo has no depth to spread over. With one
    // channel all three widths are off. Height controls follow layout.hasHeight.
    const std::pair<const char*, bool> table[] = {
        { "_content_row", true },   { "_xy_pad", true },
        { "_height_slider", layout.hasHeight }, { "_width_x", wide },
        { "_width_y", wide && ! stereo },        { "_width_z", wide && layout.hasHeight },
        { "_ch_trim", false },       { "_reset_btn", true },
    };

    for (int r = 0; r < config.rowCount; ++r)
    {
        const auto w = config.widgetPrefix + config.rowSuffixes[(size_t) r];
        // Widgets missing from the registry are skipped, so a view may leave out any of these
        // controls.
        for (const auto& [suffix, enabled] : table)
            if (auto* widget = wireRegistry->find (w + suffix))
                widget->setWidgetEnabled (enabled);
    }
}

//==============================================================================
template <typename Fn>
void SurroundUIController::forEachPanner (int r, Fn&& fn) const
{
    if (! isValidRow (r))
        return;
    const auto& list = panners[(size_t) r];
    if (list.editablePanner != nullptr)
        fn (*list.editablePanner);
    for (auto* p : list.readOnlyPanners)
        fn (*p);
}

template <typename Fn>
void SurroundUIController::forEachPannerOfAllRows (Fn&& fn) const
{
    // Passes fn on as an lvalue, so the same callable serves every row and keeps any state it
    // holds.
    for (int r = 0; r < config.rowCount; ++r)
        forEachPanner (r, fn);
}

void SurroundUIController::repaintRow (int r) const
{
    forEachPanner (r, [] (CircularPannerWidget& p) { p.repaint(); });
}

void SurroundUIController::repaintAll() const
{
    forEachPannerOfAllRows ([] (CircularPannerWidget& p) { p.repaint(); });
}

// The mask and speaker count are read once before the loop, so all panners show the same state and
// the parameters are not looked up again for each one.
void SurroundUIController::pushSpeakerMaskToPanners()
{
    const auto mask = computeSpeakerMask();
    const int n = layout.countMainSpeakers();
    forEachPannerOfAllRows (
        [mask, n] (CircularPannerWidget& p)
        {
            p.setSpeakerMask (mask, n);
            p.repaint();
        });
}

//==============================================================================
void SurroundUIController::refreshAll()
{
    // A restore: its enables win, so a running speaker preview is dropped unwritten.
    forEachPannerOfAllRows ([] (CircularPannerWidget& p) { p.dropSpeakerSolo(); });
    flushSpeakerMask();
    if (zOrderTree != nullptr)
        for (int r = 0; r < config.rowCount; ++r)
            loadZOrder (r, *zOrderTree);
    refreshPanners();
    updateRowWidgets();
    // Comes last, so that the restored scene becomes the placement to put back after a later
    // preparation.
    rememberPlacement();
}

void SurroundUIController::refreshPanners()
{
    const int n = layout.countMainSpeakers();
    for (int r = 0; r < config.rowCount; ++r)
    {
        // The dots are rebuilt before the panners get the layout and are repainted, so they draw
        // from the new row state.
        rebuildRow (r);
        forEachPanner (r, [this] (CircularPannerWidget& p) { p.setChannelLayout (layout); });
        if (config.editSpeakers)
        {
            const auto mask = computeSpeakerMask();
            forEachPanner (r, [mask, n] (CircularPannerWidget& p) { p.setSpeakerMask (mask, n); });
        }
        repaintRow (r);
    }
}

void SurroundUIController::refreshLivePositions()
{
    const auto repaintShowing = [this] (int r)
    {
        forEachPanner (r,
                       [] (CircularPannerWidget& p)
                       {
                           if (PollClock::isShowing (p))
                               p.repaint();
                       });
    };

    // Without an engine the positions cannot have changed here, so the panners that are showing
    // are just drawn again from the row state they have.
    if (! hasEngine())
    {
        for (int r = 0; r < config.rowCount; ++r)
            repaintShowing (r);
        return;
    }

    // A copy that a preparation moved across is read again; while one runs, or when the
    // attempts run out, the rows keep the last whole frame until the next one.
    LiveSceneCopy copy;
    bool whole = false;
    for (int attempt = 0; attempt < 3 && ! whole; ++attempt)
    {
        uint32_t epoch = 0;
        whole = copyLiveScene (copy, epoch);
        // An even epoch that differs from the known one means a preparation finished since the
        // last refresh. The new epoch is stored before the placement is written, so the next
        // attempt finds it known and does not place the inputs a second time.
        if (whole && epoch != knownPreparationEpoch)
        {
            knownPreparationEpoch = epoch;
            if (engineScene->preparationLeftDefaults.load (std::memory_order_relaxed))
            {
                placeAgainAfterPreparation();
                whole = false; // read the scene again with the placement in it
            }
        }
    }
    if (! whole)
        return;

    // A frame comes whenever the audio side moved anything (a meter's level, say): only rows
    // whose dots or ellipse moved need their panners drawn again.
    for (int r = 0; r < config.rowCount; ++r)
    {
        // Taken before the pull overwrites the row, as the old look is what decides whether to
        // repaint.
        const LiveRowLook before (rows[(size_t) r]);
        pullRowPositions (r, copy);
        if (! before.matches (rows[(size_t) r]))
            repaintShowing (r);
    }
    // Uses the copy just shown and does not read the scene again, so the remembered placement
    // matches what the user sees.
    rememberPlacement (copy.inputs);
}

// May be called from any thread. On the message thread it refreshes at once, so the caller sees
// the new state on return. From elsewhere, or when there is no message manager yet, the work is
// posted.
void SurroundUIController::refreshLivePositionsSoon()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        refreshLivePositions();
        repaintAll();
        return;
    }

    // The posted lambda holds this pointer but does not keep the controller alive. It therefore
    // carries a weak reference to the alive flag and returns when the flag is gone or false.
    std::weak_ptr<std::atomic<bool>> weak = alive;
    juce::MessageManager::callAsync (
        [this, weak]
        {
            const auto flag = weak.lock();
            if (flag == nullptr || ! flag->load())
                return;
            refreshLivePositions();
            repaintAll();
        });
}

void SurroundUIController::rememberPlacement()
{
    // A preparation not yet seen by a refresh left its defaults in the scene: they are no
    // placement of the user's.
    LiveSceneCopy copy;
    uint32_t epoch = 0;
    if (hasEngine() && copyLiveScene (copy, epoch) && epoch == knownPreparationEpoch)
        rememberPlacement (copy.inputs);
}

void SurroundUIController::rememberPlacement (const sablor::PannerInputSet& live)
{
    // Keeps at most twelve inputs, and a negative count from the scene becomes zero. A count of
    // zero makes placeAgainAfterPreparation do nothing.
    placementCount = std::clamp ((int) live.activeInputCount, 0, 12);
    for (int i = 0; i < placementCount; ++i)
        placement[(size_t) i] = { live.inputs[i].x, live.inputs[i].y, live.inputs[i].z, live.inputs[i].enabled };
}

void SurroundUIController::placeAgainAfterPreparation()
{
    // A preparation with no saved scene waiting put the defaults in; the placement the user
    // made survives it.
    if (! hasEngine() || placementCount == 0)
        return;
    // The new preparation may have fewer or more inputs than were remembered. With 8 remembered
    // and 4 active, inputs 0 to 3 are placed. With 4 remembered and 8 active, inputs 4 to 7 keep
    // their defaults.
    const int count = std::min (placementCount, (int) enginePanner->getLiveInputs (*engineScene).activeInputCount);
    for (int i = 0; i < count; ++i)
    {
        const auto& p = placement[(size_t) i];
        enginePanner->setInputPosition (*engineScene, i, p.x, p.y, p.z);
        enginePanner->setInputEnabled (*engineScene, i, p.enabled);
    }
    // One commit after the loop hands over all inputs together, so no state with only some of them
    // placed is committed.
    enginePanner->commitInputs (*engineScene);
}

// Makes one dot for each active input whose identity is in the row's list, and an empty list
// accepts every input. The dots hold no positions yet, so pullRowPositions has to follow. The
// selection survives if its source is still present at the same input.
void SurroundUIController::rebuildRowDots (int r)
{
    if (! isValidRow (r))
        return;
    auto& state = rows[(size_t) r];
    state.dots.clear();
    state.drawOrderValid = false;

    if (hasEngine())
    {
        const auto& refs = getRowDots (r);
        const auto& live = enginePanner->getLiveInputs (*engineScene);
        const int count = std::min ((int) live.activeInputCount, 12);
        for (int i = 0; i < count; ++i)
        {
            const auto identity = toSourceId (live.identities[i]);
            if (! refs.empty() && std::find (refs.begin(), refs.end(), identity) == refs.end())
                continue;
            SurroundDot dot;
            dot.label = dotLabel (identity);
            dot.sourceChannel = live.sourceChannels[i];
            dot.source = identity;
            // The engine input index, which is not the dot's place in the row: a row that shows
            // only the source at input 5 has it as dot 0 with input 5. Engine calls must use this
            // value.
            dot.input = i;
            state.dots.push_back (std::move (dot));
        }

        // The dot index may have shifted in the rebuild, so the selection is found again by source
        // and input. Both must match, or the selection is cleared below.
        state.selectedDot = -1;
        if (state.selectedSource.kind != 0 && state.selectedInput >= 0)
            for (size_t d = 0; d < state.dots.size(); ++d)
                if (state.dots[d].source == state.selectedSource && state.dots[d].input == state.selectedInput)
                {
                    state.selectedDot = (int32_t) d;
                    return;
                }
    }

    state.selectedDot = -1;
    state.selectedSource = {};
    state.selectedInput = -1;
}

void SurroundUIController::rebuildRow (int r)
{
    if (! isValidRow (r))
        return;
    if (! hasEngine())
    {
        auto& state = rows[(size_t) r];
        state.dots.clear();
        state.drawOrderValid = false;
        state.selectedDot = -1;
        state.selectedSource = {};
        state.selectedInput = -1;
        return;
    }

    rebuildRowDots (r);
    pullRowPositions (r);
    for (auto& dot : rows[(size_t) r].dots)
    {
        // A rebuilt row starts with its dots drawn at their placed positions. The next pull or
        // master change puts the master transform on them.
        dot.liveX = dot.x;
        dot.liveY = dot.y;
    }
}

// Returns false without a usable copy, and the caller must then ignore what is in it. Needs an
// engine, as both pointers are used unchecked. The epoch is handed back so the caller can tell
// whether a preparation has happened since.
bool SurroundUIController::copyLiveScene (LiveSceneCopy& copy, uint32_t& epoch) const
{
    // Seqlock read: the preparation makes the epoch odd while it rewrites the scene and even
    // again after; a copy is whole only when the epoch was even and had not moved.
    epoch = engineScene->preparationEpoch.load (std::memory_order_acquire);
    if ((epoch & 1u) != 0)
        return false;

    copy.inputs = enginePanner->getLiveInputs (*engineScene);
    for (int i = 0; i < sablor::maxPannerInputs; ++i)
    {
        copy.displayX[i] = engineScene->displayPositions[i].x.load (std::memory_order_relaxed);
        copy.displayY[i] = engineScene->displayPositions[i].y.load (std::memory_order_relaxed);
    }
    copy.offsetX = engineScene->offsetX.load (std::memory_order_relaxed);
    copy.offsetY = engineScene->offsetY.load (std::memory_order_relaxed);
    copy.extentX = engineScene->extentX.load (std::memory_order_relaxed);
    copy.extentY = engineScene->extentY.load (std::memory_order_relaxed);

    // Keeps the relaxed loads above from moving past the second epoch load. If the epoch was 4 at
    // the start and is 6 here, a preparation ran in between and the copy is refused.
    std::atomic_thread_fence (std::memory_order_acquire);
    return engineScene->preparationEpoch.load (std::memory_order_relaxed) == epoch;
}

// Makes a single attempt. If a preparation is running, the row keeps its earlier values and a
// later refresh brings it up to date.
void SurroundUIController::pullRowPositions (int r)
{
    if (! isValidRow (r) || ! hasEngine())
        return;
    LiveSceneCopy copy;
    uint32_t epoch = 0;
    if (copyLiveScene (copy, epoch))
        pullRowPositions (r, copy);
}

// Fills existing dots only and adds or removes none, so the row must have been built first. The
// copy supplies placed and displayed positions, and applyMasterTransform then has the last word
// wherever a parameter tree is attached.
void SurroundUIController::pullRowPositions (int r, const LiveSceneCopy& copy)
{
    if (! isValidRow (r))
        return;
    auto& state = rows[(size_t) r];
    const auto& live = copy.inputs;
    for (auto& dot : state.dots)
    {
        // A dot without an engine input has nothing to read and keeps its position.
        if (dot.input < 0)
            continue;
        if (dot.input < std::min ((int) live.activeInputCount, sablor::maxPannerInputs))
        {
            const auto& in = live.inputs[dot.input];
            dot.x = in.x;
            dot.y = in.y;
            dot.z = in.z;
            dot.liveX = copy.displayX[dot.input];
            dot.liveY = copy.displayY[dot.input];
            dot.enabled = in.enabled;
            dot.sourceChannel = live.sourceChannels[dot.input];
            dot.source = toSourceId (live.identities[dot.input]);
        }
        else
        {
            // The input has gone from the scene, so the dot stays where it was last placed and is
            // shown as disabled until the row is rebuilt.
            dot.liveX = dot.x;
            dot.liveY = dot.y;
            dot.enabled = false;
        }
    }
    state.masterX = copy.offsetX;
    state.masterY = copy.offsetY;
    state.extentX = copy.extentX;
    state.extentY = copy.extentY;
    applyMasterTransform (r);
}

// The exists flag is separate because 0.0 is also a valid parameter value. Callers leave their own
// value alone when it is false.
float SurroundUIController::normalisedValue (const juce::String& id, bool& exists) const
{
    auto* parameter = findParameter (parameters, id);
    exists = parameter != nullptr;
    return exists ? parameter->getValue() : 0.0f;
}

// Master parameters that exist replace the row's values, and missing ones leave them as they are.
// Each dot's drawn position is then worked out from its placed one, which is not changed, so
// repeated calls do not add up.
void SurroundUIController::applyMasterTransform (int r)
{
    if (! isValidRow (r) || parameters == nullptr)
        return;
    auto& state = rows[(size_t) r];
    bool exists = false;
    if (const auto v = normalisedValue ("master_panner_x", exists); exists)
        state.masterX = 2.0f * v - 1.0f;
    if (const auto v = normalisedValue ("master_panner_y", exists); exists)
        state.masterY = 2.0f * v - 1.0f;
    if (const auto v = normalisedValue ("master_panner_extent_x", exists); exists)
        state.extentX = v;
    if (const auto v = normalisedValue ("master_panner_extent_y", exists); exists)
        state.extentY = v;

    for (auto& dot : state.dots)
    {
        float ox = 0.0f, oy = 0.0f;
        // The base positions are read for inputs 0 to 11 only. Other dots get no offset.
        if (engineScene != nullptr && dot.input >= 0 && dot.input <= 11)
        {
            ox = engineScene->basePositionX[dot.input].load (std::memory_order_relaxed);
            oy = engineScene->basePositionY[dot.input].load (std::memory_order_relaxed);
        }
        // The extent scales around the centre before the master offset is added. With x 0.4, base
        // 0.1, extent 0.5 and master 0.5, the result is 0.5 * 0.5 + 0.5 = 0.75.
        dot.liveX = (dot.x + ox) * state.extentX + state.masterX;
        dot.liveY = (dot.y + oy) * state.extentY + state.masterY;
    }
}

// Builds one bit per speaker, with speaker 0 in the lowest. One parameter can stand for each
// speaker's whole set because writeSpeakerMask gives all of them the same value. Without a
// parameter tree every speaker counts as on, but with a tree a speaker that has no parameter
// counts as off.
uint16_t SurroundUIController::computeSpeakerMask() const
{
    if (parameters == nullptr)
        return 0xFFFF;
    uint16_t mask = 0;
    for (int s = 0; s < maxSpeakers; ++s)
    {
        // The delay parameter is only a fallback for trees that lack the first id.
        auto* parameter = parameters->getParameter ("spk_en_1_" + juce::String (s));
        if (parameter == nullptr)
            parameter = parameters->getParameter ("delay_spk_en_a_" + juce::String (s));
        if (parameter == nullptr)
            continue;
        if (parameter->convertFrom0to1 (parameter->getValue()) >= 0.5f)
            mask = (uint16_t) (mask | (1u << s));
    }
    return mask;
}

//==============================================================================
void SurroundUIController::selectDot (int r, int dot)
{
    if (! isValidRow (r))
        return;
    auto& state = rows[(size_t) r];

    int32_t newDot = dot;
    SurroundSourceId newSource;
    int32_t newInput = -1;
    if (dot < 0)
    {
        // Clearing the selection also ends running solos. This happens before the test for an
        // unchanged selection, so it works even when nothing was selected.
        flushSpeakerMask();
        newDot = -1;
    }
    else if (dot < (int) state.dots.size())
    {
        newSource = state.dots[(size_t) dot].source;
        newInput = state.dots[(size_t) dot].input;
    }

    // Source and input are compared as well as the index, because after a rebuild the same index
    // may stand for another input. An unchanged selection causes no repaint and no callback.
    if (newDot == state.selectedDot && newSource == state.selectedSource && newInput == state.selectedInput)
        return;

    state.selectedDot = newDot;
    state.selectedSource = newSource;
    state.selectedInput = newInput;
    repaintRow (r);
    if (onSelectionChanged)
        onSelectionChanged (r, dot);
}

// Takes the placed position, before the master transform. The row is changed first, so the edit
// also shows without an engine. With one, the input is written and committed, and the pull works
// out the drawn position from it.
void SurroundUIController::setDotPosition (int r, int dot, float x, float y)
{
    if (! isValidRow (r) || dot < 0 || dot >= (int) rows[(size_t) r].dots.size())
        return;
    auto& d = rows[(size_t) r].dots[(size_t) dot];
    d.x = x;
    d.y = y;
    if (hasEngine())
    {
        if (d.input >= 0)
        {
            // The panner view is flat, so the dot's height is passed through unchanged.
            enginePanner->setInputPosition (*engineScene, d.input, x, y, d.z);
            enginePanner->commitInputs (*engineScene);
            rememberPlacement();
        }
        pullRowPositions (r);
    }
    repaintRow (r);
    if (onEdited)
        onEdited();
}

// Changes the row at once and the engine when the dot has an input. The placement is remembered
// after the commit, so the new state survives a preparation.
void SurroundUIController::setDotEnabled (int r, int dot, bool enabled)
{
    if (! isValidRow (r) || dot < 0 || dot >= (int) rows[(size_t) r].dots.size())
        return;
    auto& d = rows[(size_t) r].dots[(size_t) dot];
    d.enabled = enabled;
    if (hasEngine() && d.input >= 0)
    {
        enginePanner->setInputEnabled (*engineScene, d.input, enabled);
        enginePanner->commitInputs (*engineScene);
        rememberPlacement();
    }
    repaintRow (r);
    if (onEdited)
        onEdited();
}

// Updates only the row and writes no parameter. The hold-off of 2 is for the caller's own writes,
// one echo for x and one for y, which would otherwise pull the row back while it is being dragged.
void SurroundUIController::setRowMasterPosition (int r, float x, float y)
{
    if (! isValidRow (r))
        return;
    rows[(size_t) r].masterX = x;
    rows[(size_t) r].masterY = y;
    holdOff[(size_t) r] = 2;
    repaintRow (r);
}

void SurroundUIController::setHoldOff (int r, int count) noexcept
{
    if (isValidRow (r))
        holdOff[(size_t) r] = std::max (0, count);
}

// Resets the x and y offsets and leaves the extents alone. The row is set to the centre directly,
// and the hold-off of 2 covers the echoes of the two parameter writes.
void SurroundUIController::resetMasterPosition (int r)
{
    if (! isValidRow (r) || parameters == nullptr)
        return;
    for (const char* id : { "master_panner_x", "master_panner_y" })
        if (auto* parameter = findParameter (parameters, id))
            setWithGesture (*parameter, parameter->getDefaultValue());

    auto& state = rows[(size_t) r];
    state.masterX = 0.0f;
    state.masterY = 0.0f;
    if (hasEngine())
    {
        engineScene->displayOffsetX.store (0.0f, std::memory_order_relaxed);
        engineScene->displayOffsetY.store (0.0f, std::memory_order_relaxed);
    }
    for (auto& dot : state.dots)
    {
        dot.liveX = dot.x;
        dot.liveY = dot.y;
    }
    holdOff[(size_t) r] = 2;
    repaintRow (r);
}

void SurroundUIController::resetToDefaults()
{
    if (config.rowCount <= 0 || parameters == nullptr || ! hasEngine())
        return;

    // Solos end first, because ending one later would write its saved enables and speaker mask
    // over the defaults set below.
    flushSpeakerMask();

    const bool hasMasterX = parameters->getParameter ("master_panner_x") != nullptr;
    if (hasMasterX)
        for (auto* id : masterIds)
            if (auto* parameter = findParameter (parameters, id))
                setWithGesture (*parameter, parameter->getDefaultValue());

    if (config.editSpeakers)
        for (int s = 0; s < maxSpeakers; ++s)
            if (auto* parameter = findParameter (parameters, "spk_en_1_" + juce::String (s)))
                if (parameter->getValue() != 1.0f)
                    setWithGesture (*parameter, 1.0f);

    const auto& refs = getRowDots (0);
    const auto& live = enginePanner->getLiveInputs (*engineScene);
    const int count = std::min ((int) live.activeInputCount, 12);
    // Works on the sources listed for row 0, or on all of them if that list is empty. The index i
    // is the engine input, while the identity decides the place.
    for (int i = 0; i < count; ++i)
    {
        const auto identity = toSourceId (live.identities[i]);
        if (! refs.empty() && std::find (refs.begin(), refs.end(), identity) == refs.end())
            continue;

        float x = 0.0f, y = 0.0f;
        if (identity.kind == 1 && identity.key >= 0 && identity.key <= 7)
        {
            // Spreads keys 0 to 7 evenly from -0.7 to 0.7, so key 0 gives -0.7, key 3 gives -0.1
            // and key 7 gives 0.7.
            x = (float) identity.key / 7.0f * 1.4f - 0.7f;
            y = -0.32f;
        }
        else if (identity.kind == 2 && identity.key >= 0 && identity.key <= 3)
        {
            // Spreads keys 0 to 3 from -0.39 to 0.39, so key 1 gives 0.26 - 0.39 = -0.13. The
            // different y keeps this line of dots apart from the other.
            x = (float) identity.key / 3.0f * 0.78f - 0.39f;
            y = -0.6f;
        }
        else
        {
            continue;
        }
        enginePanner->setInputPosition (*engineScene, i, x, y, 0.0f);
        enginePanner->setInputEnabled (*engineScene, i, true);
    }
    enginePanner->commitInputs (*engineScene);
    rememberPlacement();

    // Sets the scene's offset and extent to neutral directly, so a scene copy taken from here on
    // already has them.
    engineScene->offsetX.store (0.0f, std::memory_order_relaxed);
    engineScene->offsetY.store (0.0f, std::memory_order_relaxed);
    engineScene->extentX.store (1.0f, std::memory_order_relaxed);
    engineScene->extentY.store (1.0f, std::memory_order_relaxed);

    // Six covers one echo for each master parameter. Without those parameters nothing was written,
    // and 1 is enough.
    holdOff[0] = hasMasterX ? 6 : 1;
    selectDot (0, -1);

    if (config.editSpeakers)
    {
        const auto mask = computeSpeakerMask();
        const int n = layout.countMainSpeakers();
        forEachPanner (0,
                       [mask, n] (CircularPannerWidget& p)
                       {
                           p.setSpeakerMask (mask, n);
                           p.repaint();
                       });
    }
    repaintRow (0);
    if (onEdited)
        onEdited();
}

// Switches the solo of one input on or off, and several may be soloed together. Soloing 2 and then
// 5 leaves both enabled, toggling 2 again leaves only 5, and toggling 5 empties the set and brings
// the saved enables back.
void SurroundUIController::toggleInputSolo (int r, int dot)
{
    if (! isValidRow (r) || dot < 0 || dot >= (int) rows[(size_t) r].dots.size() || ! hasEngine())
        return;
    const int input = rows[(size_t) r].dots[(size_t) dot].input;
    if (input < 0)
        return;

    const auto& live = enginePanner->getLiveInputs (*engineScene);
    const int count = std::min ((int) live.activeInputCount, 12);
    // The enables are saved only when the first solo starts. Saving again while one runs would
    // store the soloed state as if the user had chosen it.
    if (! inputSolo.active)
    {
        inputSolo = {};
        for (int i = 0; i < count; ++i)
            inputSolo.savedEnables.push_back (live.inputs[i].enabled);
        inputSolo.active = true;
    }

    // An erase count of zero means the input was not soloed, so it is added. Otherwise the erase
    // has already switched it off.
    if (inputSolo.soloedInputs.erase (input) == 0)
        inputSolo.soloedInputs.insert (input);

    if (inputSolo.soloedInputs.empty())
    {
        flushSpeakerMask();
        return;
    }

    for (int i = 0; i < count; ++i)
        enginePanner->setInputEnabled (*engineScene, i, inputSolo.soloedInputs.count (i) > 0);
    enginePanner->commitInputs (*engineScene);
    refreshLivePositionsSoon();
}

// Ends speaker previews and also any input solo, putting the saved enables back. It may be called
// at any time: without an input solo it returns after the speaker part.
void SurroundUIController::flushSpeakerMask()
{
    // A preview must never reach saved state: its panner puts the mask from before it back.
    forEachPannerOfAllRows ([] (CircularPannerWidget& p) { p.endSpeakerSolo(); });

    if (! inputSolo.active)
        return;
    if (hasEngine())
    {
        // The number of inputs may have changed since the solo began, so only those that exist in
        // both are written.
        const int count = std::min ((int) inputSolo.savedEnables.size(),
                                    (int) enginePanner->getLiveInputs (*engineScene).activeInputCount);
        for (int i = 0; i < count; ++i)
            enginePanner->setInputEnabled (*engineScene, i, inputSolo.savedEnables[(size_t) i]);
        enginePanner->commitInputs (*engineScene);
    }
    inputSolo = {};
    refreshLivePositionsSoon();
}

//==============================================================================
const std::vector<SurroundDrawItem>& SurroundUIController::getDrawOrder (int r)
{
    if (! isValidRow (r))
        return emptyDrawOrder;
    auto& state = rows[(size_t) r];
    if (state.drawOrderValid)
        return state.drawOrder;

    std::vector<SurroundDrawItem> candidates;
    const int speakers = layout.countMainSpeakers();
    for (int s = 0; s < speakers; ++s)
        candidates.push_back (SurroundDrawItem::makeSpeaker (s));
    for (const auto& dot : state.dots)
        candidates.push_back (SurroundDrawItem::makeDot (dot.source));
    candidates.push_back (SurroundDrawItem::makeHandle());

    const auto contains = [] (const std::vector<SurroundDrawItem>& list, const SurroundDrawItem& item)
    { return std::find (list.begin(), list.end(), item) != list.end(); };

    // Stored items come first, without duplicates or items no longer present, and everything not
    // yet placed follows in its usual order. With speakers 0 and 1, one dot and the handle, a
    // stored order of just the dot gives dot, speaker 0, speaker 1, handle.
    state.drawOrder.clear();
    for (const auto& item : state.storedOrder)
        if (contains (candidates, item) && ! contains (state.drawOrder, item))
            state.drawOrder.push_back (item);
    for (const auto& item : candidates)
        if (! contains (state.drawOrder, item))
            state.drawOrder.push_back (item);
    state.drawOrderValid = true;
    return state.drawOrder;
}

void SurroundUIController::sendToBack (int r, const SurroundDrawItem& item)
{
    if (! isValidRow (r))
        return;
    // A copy on purpose: the reference points to the row's cached list, which must stay unchanged
    // while this one is edited.
    auto order = getDrawOrder (r);
    order.erase (std::remove (order.begin(), order.end(), item), order.end());
    order.insert (order.begin(), item);
    auto& state = rows[(size_t) r];
    state.storedOrder = std::move (order);
    state.drawOrderValid = false;
    // Assigning a ValueTree makes the caller's handle refer to the newly built tree. The old tree
    // is not edited in place.
    if (zOrderTree != nullptr)
        *zOrderTree = buildZOrderTree (r);
    refreshLivePositionsSoon();
    if (onEdited)
        onEdited();
}

// Writes the stored order as child items, the rearmost first. The kinds and keys must match what
// loadZOrder reads, as the two together form the saved format.
juce::ValueTree SurroundUIController::buildZOrderTree (int r) const
{
    juce::ValueTree tree ("ZOrder");
    for (const auto& item : getRowState (r).storedOrder)
    {
        juce::ValueTree child ("Item");
        switch (item.type)
        {
            case SurroundDrawItem::dotItem:
                child.setProperty ("kind", item.source.kind == 2 ? "delay" : "channel", nullptr);
                child.setProperty ("key", item.source.key, nullptr);
                break;
            case SurroundDrawItem::speakerItem:
                child.setProperty ("kind", "speaker", nullptr);
                child.setProperty ("key", item.speaker, nullptr);
                break;
            case SurroundDrawItem::handleItem: child.setProperty ("kind", "handle", nullptr); break;
            // Leaves the switch and the loop step together, so an item of an unknown type is not
            // written as an empty child.
            default: continue;
        }
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void SurroundUIController::storeZOrder (int r)
{
    if (zOrderTree != nullptr)
        *zOrderTree = buildZOrderTree (r);
}

// Replaces the stored order, and a tree that is invalid or of another type leaves it empty, which
// gives the usual order. Speakers or dots that do not exist now may be loaded, since getDrawOrder
// filters them out.
void SurroundUIController::loadZOrder (int r, const juce::ValueTree& tree)
{
    if (! isValidRow (r))
        return;
    auto& state = rows[(size_t) r];
    state.storedOrder.clear();
    state.drawOrderValid = false;
    if (! tree.isValid() || ! tree.hasType ("ZOrder"))
        return;

    for (const auto& child : tree)
    {
        if (! child.hasType ("Item"))
            continue;
        const auto kind = child.getProperty ("kind").toString();
        // A missing key becomes -1, which the tests below refuse for speakers and dots. The handle
        // needs no key.
        const int key = child.hasProperty ("key") ? (int) child.getProperty ("key") : -1;
        if (kind == "handle")
            state.storedOrder.push_back (SurroundDrawItem::makeHandle());
        else if (kind == "speaker" && key >= 0)
            state.storedOrder.push_back (SurroundDrawItem::makeSpeaker (key));
        else if ((kind == "channel" || kind == "delay") && key >= 0)
            state.storedOrder.push_back (SurroundDrawItem::makeDot ({ (uint8_t) (kind == "delay" ? 2 : 1), key }));
    }
}

//==============================================================================
void SurroundUIController::writeSpeakerMask (uint16_t mask, bool withGestures)
{
    for (int s = 0; s < maxSpeakers; ++s)
    {
        const float v = (mask & (1u << s)) != 0 ? 1.0f : 0.0f;
        juce::StringArray ids;
        for (int n = 1; n <= 8; ++n)
            ids.add ("spk_en_" + juce::String (n) + "_" + juce::String (s));
        for (int d = 0; d < 4; ++d)
            ids.add ("delay_spk_en_" + delayLetterFromIndex (d) + "_" + juce::String (s));

        for (const auto& id : ids)
        {
            auto* parameter = findParameter (parameters, id);
            if (parameter == nullptr)
                continue;
            const float current = parameter->getValue();
            // Values already right are skipped, which avoids needless host notifications. A NaN is
            // always written, so it is replaced by a proper value.
            if (! std::isnan (current) && current == v)
                continue;
            if (withGestures)
            {
                setWithGesture (*parameter, v);
            }
            else
            {
                // A preview's value: saves keep the user's meanwhile.
                if (auto* processor = dynamic_cast<CorvaneAudioProcessor*> (&parameters->processor))
                    processor->getStateStore().holdValueForSaves (id, current);
                parameter->setValueNotifyingHost (v);
            }
        }
    }
}

void SurroundUIController::speakerMaskChanged (CircularPannerWidget*, uint16_t mask)
{
    if (rootWidget == nullptr || parameters == nullptr || ! config.editSpeakers)
        return;
    // A finished edit by the user, so it goes out with gestures and is reported through onEdited.
    // The preview below does neither.
    writeSpeakerMask (mask, true);
    if (onEdited)
        onEdited();
}

void SurroundUIController::speakerSoloMaskChanged (CircularPannerWidget* panner, uint16_t mask)
{
    if (rootWidget == nullptr || parameters == nullptr || ! config.editSpeakers)
        return;
    // Also runs when a preview ends, with the user's mask as its argument. The held values are
    // released only after this write, so that saves never see the preview's values.
    writeSpeakerMask (mask, false);

    // The preview has ended with the user's mask back in place.
    if (panner == nullptr || ! panner->isSoloActive())
        if (auto* processor = dynamic_cast<CorvaneAudioProcessor*> (&parameters->processor))
            processor->getStateStore().releaseValuesHeldForSaves();
}

//==============================================================================
const SurroundRowState& SurroundUIController::getRowState (int r) const
{
    return isValidRow (r) ? rows[(size_t) r] : emptyRowState;
}

// Gives direct access to the row. A caller that changes the dots must also clear drawOrderValid,
// or getDrawOrder returns the old list.
SurroundRowState* SurroundUIController::editRowState (int r) { return isValidRow (r) ? &rows[(size_t) r] : nullptr; }

const std::vector<SurroundSourceId>& SurroundUIController::getRowDots (int r) const
{
    return isValidRow (r) ? config.rowDots[(size_t) r] : emptyRowDots;
}

const SurroundUIController::PannerList* SurroundUIController::getPannerList (int r) const
{
    return isValidRow (r) ? &panners[(size_t) r] : nullptr;
}

// Kind 1 is labelled with a number from 1, so key 0 gives "1". Kind 2 gets a letter from A to D,
// so key 2 gives "C", and a key beyond 3 is held at "D". Other kinds have no label.
juce::String SurroundUIController::dotLabel (SurroundSourceId source)
{
    if (source.kind == 1)
        return juce::String (source.key + 1);
    if (source.kind == 2)
        return juce::String::charToString ((juce::juce_wchar) ('A' + std::clamp (source.key, 0, 3)));
    return {};
}

bool SurroundUIController::isMasterPannerParameter (const juce::String& id)
{
    for (auto* m : masterIds)
        if (id == m)
            return true;
    return false;
}

//==============================================================================
bool SurroundControllerDisplayConsumer::shouldUpdate()
{
    for (int r = 0; r < controller.getConfig().rowCount; ++r)
        if (const auto* list = controller.getPannerList (r))
        {
            if (list->editablePanner != nullptr && PollClock::isShowing (*list->editablePanner))
                return true;
            for (auto* p : list->readOnlyPanners)
                if (PollClock::isShowing (*p))
                    return true;
        }
    return false;
}
