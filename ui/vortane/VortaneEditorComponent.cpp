/*
 * Lets the user draw and edit a unit's attack and release paths and its modulation taps on a disc,
 * and follows a voice running over them. A press is classified by findHit and sets
 * interactionState; dragging and releasing act on that state, and drawing continues over several
 * clicks. The display may be rotated and rescaled, so pointer positions are mapped back before
 * they are stored. Edits go into the unit, and onDataChanged reports them. The voice is known here
 * as a copied record; changes to the voice itself are sent as requests.
 */
#include "ui/vortane/VortaneEditorComponent.h"

#include "persistence/VortaneVoiceState.h"
#include "ui/widgets/ValueDisplayRegistry.h"

#include <cmath>

namespace
{
constexpr int hintMilliseconds = 1200;
constexpr int timerIntervalMs = 16;

juce::int64 nowMs()
{
    return (juce::int64) juce::Time::getMillisecondCounter();
}

// Prefers the handle and falls back to the key. A description that is not an object gives an empty
// string, which the drop methods take as nothing to drop.
juce::String destinationOf (const juce::var& description)
{
    if (! description.isObject())
        return {};

    const auto handle = description.getProperty ("destinationHandle", {}).toString();
    return handle.isNotEmpty() ? handle : description.getProperty ("destinationKey", {}).toString();
}
} // namespace

VortaneEditorComponent::VortaneEditorComponent (VortaneData& unitToEdit, bool isThumbnail)
    : unit (unitToEdit), thumbnail (isThumbnail)
{
    setSize (400, 400);
    setWantsKeyboardFocus (! thumbnail);
    discW = discH = 400.0f;
    resized();
}

VortaneEditorComponent::~VortaneEditorComponent()
{
    // No timer callback may arrive once the members are being torn down.
    stopTimer();
}

//==============================================================================
void VortaneEditorComponent::setColourScheme (const VortaneColourScheme& scheme)
{
    colours = scheme;
    thumbnailStale = true;
    repaint();
}

void VortaneEditorComponent::setLayoutMetrics (const VortaneLayoutMetrics& metrics)
{
    layoutMetrics = metrics;
    thumbnailStale = true;
    resized();
    repaint();
}

void VortaneEditorComponent::setToolbarTexts (const VortaneToolbarTexts& texts)
{
    toolbarTexts = texts;
}

void VortaneEditorComponent::setStaticMode (bool shouldBeStatic)
{
    staticMode = shouldBeStatic;
    repaint();
}

void VortaneEditorComponent::setGridEnabled (bool enabled)
{
    // A thumbnail keeps its grid setting whatever the caller asks for.
    if (thumbnail)
        return;
    gridEnabled = enabled;
    repaint();
}

void VortaneEditorComponent::setTransformLocked (bool locked)
{
    if (locked == transformLocked)
        return;
    transformLocked = locked;
    repaint();
}

void VortaneEditorComponent::setVoiceDisplay (const VortaneVoiceRecord* record, bool active)
{
    // An active voice repaints on every call because its record moves. An inactive one repaints
    // only when the record appears or disappears or the active flag changes. The record is copied,
    // so the caller's pointer is not kept.
    const auto changed = (record != nullptr) != voiceDisplaySet || active != voiceDisplayActive;
    voiceDisplaySet = record != nullptr;
    voiceDisplay = record != nullptr ? *record : VortaneVoiceRecord();
    voiceDisplayActive = active;
    if (active || changed)
        repaint();
}

void VortaneEditorComponent::setGlobalPhase (float phase, bool playing)
{
    // Same scheme as the voice display: constant repaints while playing, otherwise only on a
    // change.
    const auto changed = phase != globalPhase || playing != globalPlaying;
    globalPhase = phase;
    globalPlaying = playing;
    if (playing || changed)
        repaint();
}

void VortaneEditorComponent::setBeats (float beats)
{
    unit.setBeats (beats);
    if (onDataChanged)
        onDataChanged();
}

void VortaneEditorComponent::setTimeSeconds (float seconds)
{
    unit.setTimeSeconds (seconds);
    if (onDataChanged)
        onDataChanged();
}

void VortaneEditorComponent::invalidatePathCaches()
{
    outlineCaches[0].revision = outlineCaches[1].revision = -1;
}

void VortaneEditorComponent::tick()
{
    if (isTimerRunning())
        repaint();
}

juce::String VortaneEditorComponent::getInteractionModeName (int state)
{
    // The state's number is the index, so the order must match the values of the interaction
    // states. Numbers outside the table give "Unknown".
    static const char* const names[] = { "Idle", "DrawingAttack", "DrawingRelease", "DraggingPoint",
                                         "DraggingTap", "CreatingTap", "RotatingPaths" };
    return state >= 0 && state < (int) std::size (names) ? names[state] : "Unknown";
}

juce::String VortaneEditorComponent::getInteractionModeName() const
{
    return getInteractionModeName ((int) interactionState);
}

bool VortaneEditorComponent::isGridVisible() const
{
    // A running timer hides the grid whatever started it, even in static mode.
    if (! gridEnabled || isTimerRunning())
        return false;
    if (staticMode)
        return true;
    // Without a voice record the grid shows while global playback is stopped. With one it shows
    // when the voice is not rotating or has completed its path.
    return (! globalPlaying && ! voiceDisplaySet) || (voiceDisplaySet && ! voiceDisplay.isRotationActive)
           || (voiceDisplaySet && voiceDisplay.phase == VortaneVoiceState::completePhase);
}

//==============================================================================
void VortaneEditorComponent::sendVoiceRequest (uint32_t requests)
{
    if (onVoiceRequest)
        onVoiceRequest (requests);
}

bool VortaneEditorComponent::isBlockedByPlayback() const noexcept
{
    // Path edits are held back only in scope 0 while the displayed voice rotates; without a voice
    // record nothing is blocked.
    return unit.scope == 0 && voiceDisplaySet && voiceDisplay.isRotationActive;
}

bool VortaneEditorComponent::isInsideRing (const VortanePoint& p) noexcept
{
    // Distance from the disc centre at (0.5, 0.5) in unit coordinates, both limits included. The
    // point (0.5, 0.9) is 0.4 away and passes; (0.5, 0.52) is 0.02 away and lies too near the
    // centre.
    const auto d = std::hypot (p.x - 0.5f, p.y - 0.5f);
    return d >= 0.06f && d <= 0.4625f;
}

void VortaneEditorComponent::endDrawing()
{
    // Only the gesture ends; the points placed so far stay in the path.
    interactionState = Idle;
    previewVisible = previewValid = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void VortaneEditorComponent::cancelToIdle()
{
    interactionState = Idle;
    previewVisible = previewValid = false;
    draggingPoint = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

bool VortaneEditorComponent::addTapAt (float angle, const juce::String& destination)
{
    return unit.addTap (ModulationTap (angle, 1.0f, destination.toStdString()));
}

void VortaneEditorComponent::showTransformLockedHint (juce::Point<float> position)
{
    // The hint sits 22 pixels above the pointer. Inside a larger window the anchor is converted to
    // the top-level component's coordinates.
    auto anchor = position.roundToInt().translated (0, -22);
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        anchor = top->getLocalPoint (this, anchor);

    ValueDisplayRegistry::instance().show (lockedHintId, toolbarTexts.transformLockedHint, anchor,
                                           juce::Colours::black.withAlpha (0.82f), juce::Colours::white,
                                           juce::Colours::white.withAlpha (0.18f), 1.0f, this);
    // Each refused press or drag pushes the expiry forward, so the hint stays up while the user
    // keeps trying. timerCallback removes it, hence the timer must run even without a voice.
    hintExpiry = nowMs() + hintMilliseconds;
    startTimer (timerIntervalMs);
}

void VortaneEditorComponent::bakeReleaseRescale()
{
    // A negative start radius means that no rescale is in force, so the stored path already stands
    // for what is shown.
    if (! voiceDisplaySet || voiceDisplay.releaseStartRadius < 0.0f)
        return;

    // Takes the release path as displayed, scaled to the voice's start radius, and maps each point
    // back to stored coordinates. An edit then begins from the shape on screen instead of making
    // it jump.
    const auto rescaled = transformedPath (1).scaledToStartRadius (transformedReleaseStartRadius());
    auto baked = unit.releasePath;
    for (int i = 0; i < rescaled.getPointCount(); ++i)
        baked.setPoint (i, fromDisplayPoint (rescaled.getPoint (i)));
    unit.setReleasePath (baked);

    // The voice leaves its rescale too; the copy follows at once, the voice at its next block.
    voiceDisplay.releaseStartRadius = -1.0f;
    sendVoiceRequest (VortaneVoiceExchange::clearReleaseRescale);
}

//==============================================================================
void VortaneEditorComponent::mouseDown (const juce::MouseEvent& e)
{
    if (thumbnail)
        return;

    const auto pos = e.position;
    const auto hit = findHit (pos);

    // Centre and taps are handled before the lock and playback checks, so taps can still be added
    // and moved when the paths may not be changed.
    if (hit.kind == Centre)
    {
        if (unit.getNumTaps() < VortaneData::maxTaps)
            interactionState = CreatingTap;
        return;
    }

    if (hit.kind == Tap)
    {
        interactionState = DraggingTap;
        draggedTapIndex = hit.index;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    if (transformLocked)
    {
        showTransformLockedHint (pos);
        return;
    }

    // A right press finishes drawing and leaves the path open; it does not place a point.
    if (e.mods.isRightButtonDown())
    {
        if (isDrawing())
            endDrawing();
        return;
    }

    if (isBlockedByPlayback())
        return;

    if (hit.kind == Point)
    {
        if (isDrawing())
        {
            // While drawing, pressing a point of the same path closes it; points of the other path
            // are ignored.
            const auto drawn = interactionState == DrawingAttack ? 0 : 1;
            if (hit.path != drawn)
                return;

            auto& path = pathAt (drawn);
            const auto n = path.getPointCount();
            // With five points, index 0 closes with -1, indices 1 to 3 close at themselves, and
            // index 4, the last point drawn, does nothing.
            if (hit.index == 0)
                path.closeAt (-1);
            else if (hit.index >= 1 && hit.index <= n - 2)
                path.closeAt (hit.index);
            else
                return;

            endDrawing();
            return;
        }

        if (interactionState == Idle)
        {
            interactionState = DraggingPoint;
            draggedPointIndex = hit.index;
            activePath = hit.path;
            pressPosition = pos;
            dragMoved = false;
            // Baking can move the stored points, so it has to come before the drag origin is read.
            if (hit.path == 1)
                bakeReleaseRescale();
            dragOriginPoint = pathAt (hit.path).getPoint (hit.index);
            draggingPoint = true;
        }
        return;
    }

    if (hit.kind == Rim)
    {
        // Turning needs at least one point in either path; a press on the rim of an empty disc
        // does nothing.
        if (unit.attackPath.getPointCount() > 0 || unit.releasePath.getPointCount() > 0)
        {
            interactionState = RotatingPaths;
            rotationStartAngle = angleAt (pos);
        }
        return;
    }

    if (hit.kind != Disc)
        return;

    int target = 0;
    if (interactionState == DrawingRelease)
        target = 1;
    else if (interactionState == DrawingAttack)
        target = 0;
    else
        target = unit.attackPath.getPointCount() > 0 && unit.releasePath.getPointCount() == 0 ? 1 : 0;

    auto& path = pathAt (target);
    const auto point = mapPointer (pos, target, 1, true);

    // A lone point is shown unrotated: turn it with the path so it keeps its place on screen.
    if (path.getPointCount() == 1)
        if (const auto rotation = displayRotation (target); rotation != 0.0f)
            path.setPoint (0, fromDisplayPoint (rotatePoint (toDisplayPoint (path.getPoint (0)), rotation)));

    // The first press on the disc starts the attack path, and the next new path is the release.
    // Once both have points, an idle press on the disc adds nothing.
    if (interactionState == Idle)
    {
        if (unit.attackPath.getPointCount() == 0)
        {
            if (unit.attackPath.appendPoint (point))
            {
                interactionState = DrawingAttack;
                activePath = 0;
                splitAttackAtRelease = false;
            }
        }
        else if (unit.releasePath.getPointCount() == 0)
        {
            bakeReleaseRescale();
            if (unit.releasePath.appendPoint (point))
            {
                interactionState = DrawingRelease;
                activePath = 1;
                splitAttackAtRelease = false;
            }
        }
    }
    else if (isDrawing())
    {
        // A point that does not continue clockwise from the last one is dropped, and drawing goes
        // on.
        const auto n = path.getPointCount();
        if (n == 0 || isClockwiseStep (path.getPoint (n - 1), point))
            path.appendPoint (point);
    }

    repaint();
}

void VortaneEditorComponent::updatePreview (juce::Point<float> pos)
{
    const auto drawn = interactionState == DrawingAttack ? 0 : 1;
    const auto& path = pathAt (drawn);
    const auto n = path.getPointCount();
    // Stands in for a disc that has no size yet, so the division below stays defined.
    const auto side = discW > 0.0f ? discW : 1.0f;
    // A lone point is shown unrotated, so rotation counts only from two points on.
    const auto rotation = n >= 2 ? displayRotation (drawn) : 0.0f;

    // Pixels become unit coordinates: with the disc at x 10 and 380 wide, pixel 200 gives 190 /
    // 380 = 0.5.
    VortanePoint p ((pos.x - discX) / side, (pos.y - discY) / side);
    if (rotation != 0.0f)
        p = rotatePoint (p, rotation);

    if (gridEnabled)
    {
        // Snapping happens in the rotated frame. The result is turned back for the marker, so the
        // preview appears at the snapped place on screen.
        p = snapToGrid (p);
        previewPosition = unitToPixel (rotation != 0.0f ? rotatePoint (p, -rotation) : p);
    }
    else
    {
        previewPosition = pos;
    }

    const auto stored = fromDisplayPoint (p);
    previewVisible = true;
    // Checked in stored coordinates, because the path's last point is kept in them.
    previewValid = isInsideRing (stored) && (n == 0 || isClockwiseStep (path.getPoint (n - 1), stored));
}

void VortaneEditorComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (thumbnail)
        return;

    const auto pos = e.position;

    if (transformLocked && interactionState != DraggingTap && interactionState != CreatingTap)
    {
        showTransformLockedHint (pos);
        return;
    }

    // Playback may begin after the press was accepted, so a path gesture under way is dropped
    // here. Tap gestures carry on.
    if (isBlockedByPlayback()
        && (isDrawing() || interactionState == DraggingPoint || interactionState == RotatingPaths))
    {
        cancelToIdle();
        repaint();
        return;
    }

    switch (interactionState)
    {
        case DrawingAttack:
        case DrawingRelease:
        {
            const auto drawn = interactionState == DrawingAttack ? 0 : 1;
            const auto& path = pathAt (drawn);
            const auto n = path.getPointCount();
            const auto p = mapPointer (pos, drawn, 2, false);
            // The marker follows the raw pointer during a drag, whereas updatePreview moves it to
            // the grid when that is enabled.
            previewPosition = pos;
            previewVisible = true;
            previewValid = isInsideRing (p) && (n == 0 || isClockwiseStep (path.getPoint (n - 1), p));
            break;
        }

        case DraggingPoint:
        {
            auto& path = pathAt (activePath);
            const auto n = path.getPointCount();
            if (draggedPointIndex < 0 || draggedPointIndex >= n)
                break;

            // Reaching 4 pixels from the press marks a drag for good, even if the pointer returns.
            // mouseUp treats anything shorter as a click.
            if (! dragMoved && pos.getDistanceFrom (pressPosition) >= 4.0f)
                dragMoved = true;

            const auto p = mapPointer (pos, activePath, 2, true);
            const auto i = draggedPointIndex;
            // A point must stay clockwise between its neighbours; the first and last points have
            // only one neighbour to respect. A refused position leaves the point at its last
            // accepted place.
            const auto afterPrevious = i == 0 || isClockwiseStep (path.getPoint (i - 1), p);
            const auto beforeNext = i == n - 1 || isClockwiseStep (p, path.getPoint (i + 1));
            if (afterPrevious && beforeNext)
                path.setPoint (i, p);
            break;
        }

        case DraggingTap:
            if (draggedTapIndex >= 0 && draggedTapIndex < unit.getNumTaps())
            {
                auto tap = unit.getTap (draggedTapIndex);
                vortane::wrapAngle (angleAt (pos), tap.angle);
                unit.setTap (draggedTapIndex, tap);
            }
            break;

        case CreatingTap:
            tapPreviewAngle = angleAt (pos);
            tapPreviewVisible = true;
            break;

        case RotatingPaths:
        {
            const auto angle = angleAt (pos);
            // The step since the previous drag event, not since the press, because the points have
            // already been turned. Angles 0.1, 0.3 and 0.4 give steps of 0.2 and 0.1.
            const auto delta = angle - rotationStartAngle;
            for (int path = 0; path < 2; ++path)
            {
                // Both paths get the same step and so keep their position relative to each other.
                auto& p = pathAt (path);
                for (int i = 0; i < p.getPointCount(); ++i)
                    p.setPoint (i, rotatePoint (p.getPoint (i), delta));
            }
            if (! e.mods.isAltDown())
                unit.manualGridRotation += delta; // the grid turns with the paths
            rotationStartAngle = angle;
            break;
        }

        case Idle:
            return;
    }

    repaint();
}

void VortaneEditorComponent::mouseMove (const juce::MouseEvent& e)
{
    if (thumbnail)
        return;

    const auto pos = e.position;

    if (transformLocked)
    {
        // With the paths locked, only taps react, so only they change the cursor.
        setMouseCursor (findHit (pos).kind == Tap ? juce::MouseCursor::PointingHandCursor
                                                  : juce::MouseCursor::NormalCursor);
        return;
    }

    if (isDrawing())
    {
        updatePreview (pos);
        setMouseCursor (previewValid ? juce::MouseCursor::CopyingCursor : juce::MouseCursor::NormalCursor);
        repaint();
        return;
    }

    const auto kind = findHit (pos).kind;
    setMouseCursor (kind == Point ? juce::MouseCursor::CrosshairCursor
                    : kind == Tap ? juce::MouseCursor::PointingHandCursor
                                  : juce::MouseCursor::NormalCursor);
}

void VortaneEditorComponent::mouseUp (const juce::MouseEvent& e)
{
    if (thumbnail)
        return;

    // The tap lands at the angle of the release, with no destination yet. The state is left as it
    // is so that the lock check below lets this gesture through to the common ending.
    if (interactionState == CreatingTap)
    {
        addTapAt (angleAt (e.position), {});
        if (onTapAdded)
            onTapAdded();
        repaint();
    }

    // A locked press changed no path, so there is nothing to report.
    if (transformLocked && interactionState != DraggingTap && interactionState != CreatingTap)
        return;

    if (interactionState == DraggingPoint && ! dragMoved)
    {
        const auto& path = pathAt (activePath);
        // Clicking the last point of an open path without dragging resumes drawing from there. A
        // closed path has no open end to continue.
        if (! path.isClosed() && draggedPointIndex == path.getPointCount() - 1 && draggedPointIndex >= 0)
        {
            if (activePath == 1)
                bakeReleaseRescale();
            // Returning early skips the reset below, which would clear the state just chosen.
            interactionState = activePath == 1 ? DrawingRelease : DrawingAttack;
            splitAttackAtRelease = false;
            draggedPointIndex = -1;
            draggingPoint = false;
            repaint();
            return;
        }
    }

    // Drawing outlives the mouse button: each click adds a point until the path is closed or a
    // right press, Escape or loss of focus ends it.
    if (! isDrawing())
    {
        interactionState = Idle;
        previewVisible = previewValid = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    draggedPointIndex = draggedTapIndex = -1;
    tapPreviewVisible = draggingPoint = dragMoved = false;
    if (onDataChanged)
        onDataChanged();
    repaint();
}

void VortaneEditorComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (thumbnail)
        return;

    const auto hit = findHit (e.position);

    // Outside the disc or on its rim, a double click adds a tap without a destination. The
    // callbacks run only if the unit accepts it.
    if (hit.kind == None || hit.kind == Rim)
    {
        if (addTapAt (angleAt (e.position), {}))
        {
            if (onDataChanged)
                onDataChanged();
            if (onTapAdded)
                onTapAdded();
            repaint();
        }
        return;
    }

    if (hit.kind == Tap)
    {
        unit.removeTap (hit.index);
        if (onDataChanged)
            onDataChanged();
        repaint();
        if (onTapRemoved)
            onTapRemoved();
        return;
    }

    if (hit.kind == Centre || hit.kind == Disc)
        return;

    // Placed after the tap cases, so taps can be added and removed while locked; only path edits
    // are refused.
    if (transformLocked)
    {
        showTransformLockedHint (e.position);
        return;
    }

    auto& path = pathAt (hit.path);

    if (hit.kind == Point)
    {
        path.removePoint (hit.index);
        // Losing the closure point or one before it opens the path, while removing a later point
        // keeps it closed. A closure index of -1 is below every point index and so never opens it
        // here.
        if (path.isClosed() && hit.index <= path.getClosureIndex())
            path.open();
    }
    else if (hit.kind == Segment)
    {
        const auto n = path.getPointCount();
        // Read before the insertion shifts the points. With closure 3, a point inserted in segment
        // 2 takes index 3 and the closure becomes 4; one in segment 3 takes index 4 and the
        // closure stays.
        const auto closure = path.getClosureIndex();
        if (path.isClosed() && closure >= 0 && hit.index == n - 1)
            return; // the closing curve has no place for a point

        const auto k = segmentCount (path);
        // Turns segment and local position into a position along the whole path: segment 2 at 0.5
        // of four segments is 2.5 / 4 = 0.625.
        const auto point = path.sampleAt (((float) hit.index + hit.t) / (float) k);
        if (! path.insertPoint (hit.index + 1, point))
            return;

        // The closure moves with the point it names.
        if (path.isClosed() && closure >= hit.index + 1)
            path.closeAt (closure + 1); // a new revision with fresh caches
    }

    if (onDataChanged)
        onDataChanged();
    repaint();
}

bool VortaneEditorComponent::keyPressed (const juce::KeyPress& key)
{
    // Escape is consumed only while drawing; otherwise it passes on to whoever else handles keys.
    if (key == juce::KeyPress::escapeKey && isDrawing())
    {
        endDrawing();
        return true;
    }
    return false;
}

void VortaneEditorComponent::focusLost (FocusChangeType)
{
    if (interactionState == Idle)
        return;

    // Drops the unfinished gesture, including a drawing in progress. Changes already made to the
    // unit remain.
    interactionState = Idle;
    previewVisible = previewValid = tapPreviewVisible = draggingPoint = false;
    draggedPointIndex = draggedTapIndex = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

//==============================================================================
bool VortaneEditorComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // Refusing here keeps drags without a destination from being offered to the editor at all.
    return ! thumbnail && destinationOf (details.description).isNotEmpty();
}

void VortaneEditorComponent::itemDragEnter (const SourceDetails& details)
{
    if (thumbnail)
        return;
    dropHover = true;
    dropPosition = details.localPosition;
    repaint();
}

void VortaneEditorComponent::itemDragMove (const SourceDetails& details)
{
    if (thumbnail)
        return;
    dropPosition = details.localPosition;
    repaint();
}

void VortaneEditorComponent::itemDragExit (const SourceDetails&)
{
    if (thumbnail)
        return;
    dropHover = false;
    repaint();
}

void VortaneEditorComponent::itemDropped (const SourceDetails& details)
{
    if (thumbnail)
        return;

    dropHover = false;
    repaint();

    const auto destination = destinationOf (details.description);
    // Checked before the tap is made, so a full unit ignores the drop without any callback.
    if (destination.isEmpty() || unit.getNumTaps() >= VortaneData::maxTaps)
        return;

    // A destination that already has a tap is not given a second one by dropping it again.
    for (const auto& tap : unit.getTaps())
        if (juce::String (tap.destinationHandle) == destination)
            return;

    if (! addTapAt (angleAt (details.localPosition.toFloat()), destination))
        return;

    if (onDataChanged)
        onDataChanged();
    if (onTapAdded)
        onTapAdded();
    repaint();
}

//==============================================================================
void VortaneEditorComponent::rescale()
{
    for (int path = 0; path < 2; ++path)
    {
        // Writes the displayed shape into the stored points. The transformed copy is taken before
        // any point changes, so each point is computed from the original path.
        const auto transformed = transformedPath (path);
        auto& p = pathAt (path);
        for (int i = 0; i < p.getPointCount(); ++i)
            p.setPoint (i, transformed.getPoint (i));
    }

    // The points now contain the scale and bias, so both return to neutral; otherwise they would
    // be applied a second time.
    unit.setScale (1.0f);
    unit.setBias (0.0f);
    if (onDataChanged)
        onDataChanged();
    repaint();
}

void VortaneEditorComponent::clearAll()
{
    unit.attackPath.clear();
    unit.releasePath.clear();
    unit.clearTaps();
    unit.setBeats (16.0f);
    unit.sync = true;
    unit.setTimeSeconds (8.0f);
    unit.scope = 0;
    unit.triggerMode = false;
    unit.manualGridRotation = 0.0f;

    interactionState = Idle;
    previewVisible = tapPreviewVisible = draggingPoint = false;
    activePath = 0;
    draggedPointIndex = draggedTapIndex = -1;

    if (voiceDisplaySet)
    {
        // The copy is reset at once for the display, and the request asks the voice to do the
        // same. Without a record no request is sent.
        voiceDisplay = VortaneVoiceRecord();
        sendVoiceRequest (VortaneVoiceExchange::resetState);
    }

    if (onDataChanged)
        onDataChanged();
    repaint();
}

void VortaneEditorComponent::finishClear()
{
    // Common ending of the single clear actions. Going idle matters because a drawing in progress
    // would otherwise carry on in a path that has just been emptied.
    interactionState = Idle;
    previewVisible = previewValid = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (onDataChanged)
        onDataChanged();
    repaint();
}

void VortaneEditorComponent::clearAttackPath()
{
    unit.attackPath.clear();
    finishClear();
}

void VortaneEditorComponent::clearReleasePath()
{
    unit.releasePath.clear();
    finishClear();
}

void VortaneEditorComponent::clearTaps()
{
    unit.clearTaps();
    finishClear();
}

//==============================================================================
void VortaneEditorComponent::timerCallback()
{
    // An expiry of 0 means that no hint is showing.
    if (hintExpiry != 0 && nowMs() >= hintExpiry)
    {
        hintExpiry = 0;
        ValueDisplayRegistry::instance().remove (lockedHintId);
    }

    if (! voiceDisplaySet)
    {
        // Without a voice the timer runs only for the hint, so it stops as soon as that is gone.
        if (hintExpiry == 0)
            stopTimer();
        return;
    }

    if (voiceDisplay.isRotationActive)
    {
        const auto phase = voiceDisplay.phase;
        const VortanePath* path = phase == VortaneVoiceState::attackPhase    ? &unit.attackPath
                                  : phase == VortaneVoiceState::releasePhase ? &unit.releasePath
                                                                             : nullptr;

        // Only an open path with at least two points can run out, and without taps there is
        // nothing to measure it by. A closed path is not ended here.
        if (path != nullptr && path->getPointCount() >= 2 && unit.getNumTaps() > 0 && ! path->isClosed())
        {
            const auto hits = computeTapIntersections();
            // Only the first tap result decides. A hit clears the count, so the misses have to
            // follow each other directly.
            if (hits.empty() || hits.front().hit)
            {
                missedTicks = 0;
            }
            else
            {
                const auto markEnd = [this]
                {
                    // The copy changes at once, so the next tick does not look for the end again
                    // before the voice has answered the request.
                    voiceDisplay.isRotationActive = false;
                    voiceDisplay.phase = VortaneVoiceState::completePhase;
                    sendVoiceRequest (VortaneVoiceExchange::markComplete);
                    splitAttackAtRelease = true;
                };

                // A release ends at its first miss, while an attack needs three in a row: miss,
                // miss, hit, miss leaves the count at 1 and the attack running.
                if (phase == VortaneVoiceState::releasePhase)
                {
                    markEnd();
                }
                else if (++missedTicks >= 3)
                {
                    markEnd();
                    missedTicks = 0;
                }
            }
        }
    }

    // Covers a voice whose record already arrives as complete, without the end having been found
    // above.
    if (voiceDisplay.phase == VortaneVoiceState::completePhase && unit.releasePath.getPointCount() >= 2)
        splitAttackAtRelease = true;

    repaint();
}
