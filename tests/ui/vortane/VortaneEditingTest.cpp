/*
 * Drives the vortane editor with synthetic mouse, key, drop and timer input and checks the
 * VortaneData it edits. Gestures are given as radius and angle, turned into pixels, and move the
 * editor through its interaction states; the path, tap and grid values are then read back from the
 * shared unit. The callbacks count what the editor reports. The last two tests also feed it a
 * voice record, where changes to the voice's state leave the editor as request bits.
 */
#include "VortaneTestSupport.h"
#include "ui/widgets/ValueDisplayOverlay.h"
#include "ui/widgets/ValueDisplayRegistry.h"

#include <gtest/gtest.h>

namespace vortaneeditingtest
{
using namespace vortanetest;
using S = VortaneEditorComponent;
constexpr float pi = juce::MathConstants<float>::pi;

struct VortaneEditing : ::testing::Test
{
    VortaneEditing()
    {
        editor.onDataChanged = [this] { ++dataChanges; };
        editor.onTapAdded = [this] { ++tapsAdded; };
        editor.onTapRemoved = [this] { ++tapsRemoved; };
        // Requests are OR-ed together and not cleared, so a test that compares the whole value
        // also proves that no other bit was raised before.
        editor.onVoiceRequest = [this] (uint32_t r) { requests |= r; };
    }

    // Converts a radius and angle to a pixel of this editor. Larger angles lie further clockwise,
    // the direction in which path points must follow each other.
    juce::Point<float> at (float r, float a) const { return polar (editor, r, a); }

    /** Draws the attack path through the points (radius, angle) and ends it with the right button. */
    void drawAttack (std::initializer_list<std::pair<float, float>> points, bool end = true)
    {
        for (const auto& [r, a] : points)
            click (editor, at (r, a));
        // The right button ends drawing and leaves the path open. Without it the editor stays in
        // DrawingAttack, which tests that close the path by a click rely on.
        if (end)
            click (editor, at (0.5f, 3.0f), juce::ModifierKeys::rightButtonModifier);
    }

    VortaneData unit;
    // The editor works on the unit above, so the unit has to be declared first: it is then built
    // before the editor and destroyed after it.
    VortaneEditorComponent editor { unit, false };
    int dataChanges = 0, tapsAdded = 0, tapsRemoved = 0;
    uint32_t requests = 0;
};

TEST_F (VortaneEditing, DrawingRefusesCounterClockwiseClicksAndClosesAtTheStart)
{
    click (editor, at (0.5f, 0.5f));
    EXPECT_EQ (editor.getInteractionState(), S::DrawingAttack);
    // Angle 0.3 lies behind the previous point at 0.5, so the click is dropped and the count stays
    // at 1.
    click (editor, at (0.6f, 0.3f)); // counter-clockwise: nothing
    EXPECT_EQ (unit.attackPath.getPointCount(), 1);

    click (editor, at (0.6f, 1.5f));
    click (editor, at (0.7f, 3.0f));
    click (editor, at (0.6f, 4.5f));
    EXPECT_EQ (unit.attackPath.getPointCount(), 4);
    EXPECT_FALSE (unit.attackPath.isClosed());

    click (editor, at (0.5f, 0.5f)); // the first point
    EXPECT_TRUE (unit.attackPath.isClosed());
    // Closing at the first point is stored as -1, while closing at an inner point stores that
    // point's index. Code that reads the index must check isClosed as well.
    EXPECT_EQ (unit.attackPath.getClosureIndex(), -1);
    EXPECT_EQ (editor.getInteractionState(), S::Idle);
    EXPECT_GT (dataChanges, 0);

    // The next click on the disc starts the release path.
    click (editor, at (0.8f, 2.0f));
    EXPECT_EQ (editor.getInteractionState(), S::DrawingRelease);
    EXPECT_EQ (unit.releasePath.getPointCount(), 1);
}

TEST_F (VortaneEditing, ClosingOnAnInnerPointNamesItAndTheLastPointDoesNothing)
{
    drawAttack ({ { 0.5f, 0.5f }, { 0.6f, 1.5f }, { 0.7f, 2.5f }, { 0.6f, 3.5f } }, false);

    // The last point is no valid place to close, since the closing curve would start and end
    // there. The click leaves drawing active.
    click (editor, at (0.6f, 3.5f)); // the last point
    EXPECT_EQ (editor.getInteractionState(), S::DrawingAttack);
    EXPECT_FALSE (unit.attackPath.isClosed());

    click (editor, at (0.6f, 1.5f));
    EXPECT_TRUE (unit.attackPath.isClosed());
    EXPECT_EQ (unit.attackPath.getClosureIndex(), 1);
    EXPECT_EQ (editor.getInteractionState(), S::Idle);
}

TEST_F (VortaneEditing, PressOnTheLastPointResumesDrawingUnlessItMovesFourPixels)
{
    drawAttack ({ { 0.5f, 0.5f }, { 0.6f, 1.5f }, { 0.7f, 2.5f } });
    ASSERT_EQ (editor.getInteractionState(), S::Idle);

    // A press on the last point of an open path without movement goes back to drawing, so the next
    // line has to end the gesture again.
    click (editor, at (0.7f, 2.5f));
    EXPECT_EQ (editor.getInteractionState(), S::DrawingAttack);
    click (editor, at (0.5f, 3.5f), juce::ModifierKeys::rightButtonModifier);

    const auto before = unit.attackPath.getPoint (2);
    const auto from = at (0.7f, 2.5f);
    // The offset of 4 and 3 pixels is 5 pixels long, past the threshold of four, so the press
    // becomes a drag and drawing does not resume.
    drag (editor, from, from + juce::Point<float> (4.0f, 3.0f));
    EXPECT_EQ (editor.getInteractionState(), S::Idle);
    EXPECT_EQ (unit.attackPath.getPointCount(), 3);
    EXPECT_NE (unit.attackPath.getPoint (2).x, before.x);

    // A move that would break the clockwise order is refused: the point stops before its
    // neighbour, and a jump past it leaves the point where it was.
    drag (editor, at (0.6f, 1.5f), at (0.6f, 3.2f));
    EXPECT_LT (VortanePoint::angle (unit.attackPath.getPoint (1)), VortanePoint::angle (unit.attackPath.getPoint (2)));
    // Read back first, because the drag above may have moved the point up to its neighbour; the
    // next drag has to start where the point is now.
    const auto middle = unit.attackPath.getPoint (1);
    drag (editor, editor.unitToPixel (middle), at (0.6f, 3.6f), juce::ModifierKeys::leftButtonModifier, 1);
    EXPECT_EQ (unit.attackPath.getPoint (1).x, middle.x);
}

TEST_F (VortaneEditing, InsertBeforeAndRemoveAtTheClosureKeepTheClosureRight)
{
    drawAttack ({ { 0.5f, 0.3f }, { 0.4f, 1.3f }, { 0.8f, 2.3f }, { 0.4f, 3.3f } }, false);
    click (editor, at (0.4f, 1.3f)); // closed at point 1
    ASSERT_EQ (unit.attackPath.getClosureIndex(), 1);

    // A point inserted in segment 0 moves the closure up with its point.
    doubleClick (editor, editor.unitToPixel (unit.attackPath.sampleAt (0.5f / 3.0f)));
    // The new point takes index 1, between the old points 0 and 1, so the closure goes from 1 to 2
    // and still means the same point.
    EXPECT_EQ (unit.attackPath.getPointCount(), 5);
    EXPECT_EQ (unit.attackPath.getClosureIndex(), 2);
    EXPECT_TRUE (unit.attackPath.isClosed());

    // The closing curve takes no point.
    const auto& p = unit.attackPath;
    // The closing curve runs from the last point, 4, to the closure point, 2. Point 3 is the
    // neighbour on both sides: it comes before 4 and after 2.
    const auto onClosing = interpolatePathSegment (p.getPoint (3), p.getPoint (4), p.getPoint (2), p.getPoint (3), 0.5f);
    const auto hit = editor.findHit (editor.unitToPixel (onClosing));
    ASSERT_EQ (hit.kind, S::Segment);
    // The closing segment is numbered after the point it starts from, so it can be hit like other
    // segments although it takes no new point.
    EXPECT_EQ (hit.index, 4);
    doubleClick (editor, editor.unitToPixel (onClosing));
    EXPECT_EQ (p.getPointCount(), 5);

    // Removing a point after the closure keeps it closed; at or before it opens the path.
    doubleClick (editor, editor.unitToPixel (p.getPoint (4)));
    EXPECT_EQ (p.getPointCount(), 4);
    EXPECT_TRUE (p.isClosed());
    // The closure is still at 2 here. Point 1 lies before it, so removing it opens the path.
    doubleClick (editor, editor.unitToPixel (p.getPoint (1)));
    EXPECT_EQ (p.getPointCount(), 3);
    EXPECT_FALSE (p.isClosed());
}

TEST_F (VortaneEditing, RimDragRotatesThePathsAndAltKeepsTheGrid)
{
    drawAttack ({ { 0.5f, 0.5f }, { 0.6f, 1.5f } });
    const auto before = VortanePoint::angle (unit.attackPath.getPoint (0));

    drag (editor, at (0.96f, 4.0f), at (0.96f, 4.3f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                          | juce::ModifierKeys::altModifier));
    // With Alt the paths turn by 4.3 - 4.0 = 0.3 and the grid stays at 0.
    EXPECT_NEAR (VortanePoint::angle (unit.attackPath.getPoint (0)), before + 0.3f, 1.0e-3f);
    EXPECT_EQ (unit.manualGridRotation, 0.0f);

    drag (editor, at (0.96f, 4.3f), at (0.96f, 4.5f));
    // The second drag adds 0.2 without Alt. The path has now turned by 0.5 in total, but the grid
    // by 0.2 alone, as it took no part in the first drag.
    EXPECT_NEAR (VortanePoint::angle (unit.attackPath.getPoint (0)), before + 0.5f, 1.0e-3f);
    EXPECT_NEAR (unit.manualGridRotation, 0.2f, 1.0e-3f);
}

TEST_F (VortaneEditing, TapsAreAddedRemovedAndCappedAtEight)
{
    // Nine double-clicks on the rim, at angles from 0.3 to 5.1 in steps of 0.6. They are far
    // enough apart not to hit an earlier tap, and the ninth finds no room.
    for (int i = 0; i < 9; ++i)
        doubleClick (editor, at (0.97f, 0.3f + 0.6f * (float) i));
    EXPECT_EQ (unit.getNumTaps(), 8);
    EXPECT_EQ (tapsAdded, 8);
    EXPECT_NEAR (unit.getTap (1).angle, 0.9f, 1.0e-3f);
    EXPECT_EQ (unit.getTap (1).depth, 1.0f);

    // At eight the centre starts nothing; with room it creates a tap at the release angle.
    editor.mouseDown (mouseAt (editor, at (0.02f, 0.0f)));
    EXPECT_EQ (editor.getInteractionState(), S::Idle);

    // A double-click on an existing handle removes that tap, here the one at 0.9, and makes room
    // for the drag from the centre.
    doubleClick (editor, at (1.0f, 0.9f));
    EXPECT_EQ (unit.getNumTaps(), 7);
    EXPECT_EQ (tapsRemoved, 1);

    drag (editor, at (0.02f, 0.0f), at (0.5f, 2.0f));
    // The new tap is appended, so it has index 7, and its angle comes from where the button was
    // released.
    EXPECT_EQ (unit.getNumTaps(), 8);
    EXPECT_NEAR (unit.getTap (7).angle, 2.0f, 1.0e-3f);
    EXPECT_FALSE (editor.isTapPreviewVisible());

    // Dragging a tap's handle moves it round the rim.
    drag (editor, at (1.0f, 0.3f), at (1.0f, 0.1f));
    EXPECT_NEAR (unit.getTap (0).angle, 0.1f, 1.0e-3f);
}

TEST_F (VortaneEditing, DroppedDestinationsMakeTapsOncePerDestination)
{
    juce::Component source;
    const auto dropAt = [&] (juce::var description, juce::Point<float> p)
    {
        const juce::DragAndDropTarget::SourceDetails details (description, &source, p.roundToInt());
        // A target is asked for its interest before it gets a drop, as JUCE's drag container does.
        // A refusal at either step therefore counts as no tap.
        if (editor.isInterestedInDragSource (details))
            editor.itemDropped (details);
    };
    const auto withKey = [] (const char* name, const char* value)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (name, value);
        // The var takes a counted reference to the object and frees it with the last copy.
        return juce::var (object);
    };

    dropAt (withKey ("destinationHandle", "dest:12"), at (0.8f, 1.0f));
    dropAt (withKey ("destinationKey", "dest:12"), at (0.8f, 2.0f));
    dropAt (withKey ("destinationHandle", ""), at (0.8f, 3.0f));
    dropAt (withKey ("destinationKey", "dest:40"), at (0.8f, 3.0f));

    // Four drops leave two taps: the second repeats "dest:12" under the other property name, and
    // the third has an empty value.
    ASSERT_EQ (unit.getNumTaps(), 2);
    EXPECT_EQ (unit.getTap (0).destinationHandle, "dest:12");
    // The wider tolerance allows for the drop position, which is rounded to whole pixels.
    EXPECT_NEAR (unit.getTap (0).angle, 1.0f, 0.01f);
    EXPECT_EQ (unit.getTap (1).destinationHandle, "dest:40");
    EXPECT_EQ (tapsAdded, 2);
}

TEST_F (VortaneEditing, TransformLockShowsTheHintAndStillMovesTaps)
{
    juce::Component window;
    window.setSize (400, 400);
    window.addAndMakeVisible (editor);
    ValueDisplayOverlay overlay;
    overlay.setBounds (window.getLocalBounds());
    window.addChildComponent (overlay);
    ValueDisplayRegistry::instance().setOverlay (&overlay);

    drawAttack ({ { 0.5f, 0.5f }, { 0.6f, 1.5f }, { 0.7f, 2.5f } });
    unit.addTap ({ 4.0f, 1.0f, {} });
    unit.setScale (1.5f);
    editor.setTransformLocked (true);
    VortaneToolbarTexts texts;
    texts.transformLockedHint = "Locked here";
    editor.setToolbarTexts (texts);

    // At scale 1.5 a point is drawn away from its stored place. The drag has to start at the
    // displayed position to hit it, while the check compares the stored one.
    const auto shown = editor.toDisplayPoint (unit.attackPath.getPoint (1));
    const auto stored = unit.attackPath.getPoint (1);
    drag (editor, editor.unitToPixel (shown), editor.unitToPixel (shown) + juce::Point<float> (10.0f, 10.0f));
    EXPECT_EQ (unit.attackPath.getPoint (1).x, stored.x);
    // Without the lock this click on the free disc would start the release path, as the attack
    // path is finished.
    click (editor, at (0.5f, 4.5f));
    EXPECT_EQ (unit.releasePath.getPointCount(), 0);
    EXPECT_TRUE (editor.isLockedHintPending());
    EXPECT_TRUE (editor.isAnimating());
    ASSERT_EQ (overlay.getEntries().count (S::lockedHintId), 1u);
    EXPECT_EQ (overlay.getEntries().at (S::lockedHintId).text, "Locked here");

    drag (editor, at (1.0f, 4.0f), at (1.0f, 4.4f));
    EXPECT_NEAR (unit.getTap (0).angle, 4.4f, 1.0e-3f);

    // Rescale bakes the display into the points: they stay where they were shown.
    editor.setTransformLocked (false);
    editor.rescale();
    // The transform is back to neutral, so the stored points must now equal the displayed ones
    // saved before.
    EXPECT_EQ (unit.scale, 1.0f);
    EXPECT_EQ (unit.bias, 0.0f);
    EXPECT_NEAR (unit.attackPath.getPoint (1).x, shown.x, 1.0e-4f);
    EXPECT_NEAR (unit.attackPath.getPoint (1).y, shown.y, 1.0e-4f);

    // The registry is a shared instance, so the local overlay has to be taken out before it goes
    // out of scope.
    ValueDisplayRegistry::instance().removeOverlay (&overlay);
}

TEST_F (VortaneEditing, EscapeAndFocusLossEndTheGesture)
{
    click (editor, at (0.5f, 0.5f));
    ASSERT_EQ (editor.getInteractionState(), S::DrawingAttack);
    // A key is reported as used only when it ended a gesture: a letter is not, and neither is the
    // second Escape, when the editor is already idle.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (editor.getInteractionState(), S::Idle);
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    unit.addTap ({ 2.0f, 1.0f, {} });
    editor.mouseDown (mouseAt (editor, at (1.0f, 2.0f)));
    ASSERT_EQ (editor.getInteractionState(), S::DraggingTap);
    editor.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (editor.getInteractionState(), S::Idle);
    EXPECT_EQ (editor.getInteractionModeName(), "Idle");
    EXPECT_EQ (S::getInteractionModeName (9), "Unknown");
}

TEST_F (VortaneEditing, PlayingVoiceBlocksPathEditsAndEditsOfItsStateBecomeRequests)
{
    drawAttack ({ { 0.5f, 0.5f }, { 0.6f, 1.5f } });
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.6f, 2.0f));
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.4f, 3.0f));
    unit.addTap ({ 0.0f, 1.0f, {} });

    VortaneVoiceRecord voice;
    voice.isRotationActive = true;
    voice.phase = 1;
    // The release path starts at radius 0.6 but the voice entered it at 0.5, so the editor shows
    // that path rescaled.
    voice.releaseStartRadius = 0.5f;
    editor.setVoiceDisplay (&voice, true);

    // Points cannot be grabbed while the rotation runs; the tap can.
    editor.mouseDown (mouseAt (editor, editor.displayedPointPixel (0, 0)));
    EXPECT_EQ (editor.getInteractionState(), S::Idle);

    // Grabbing a release point while it is rescaled bakes the rescale into the path.
    voice.isRotationActive = false;
    // The changed record has to be handed over again for the editor to work with the new values.
    editor.setVoiceDisplay (&voice, true);
    const auto shown = editor.displayedPointPixel (1, 0);
    editor.mouseDown (mouseAt (editor, shown));
    EXPECT_EQ (editor.getInteractionState(), S::DraggingPoint);
    // The stored radius goes from 0.6 to the displayed 0.5, and the start radius becomes -1 so
    // that the rescale is not applied a second time.
    EXPECT_NEAR (VortanePoint::radius (unit.releasePath.getPoint (0)), 0.5f, 1.0e-3f);
    EXPECT_EQ (editor.getVoiceDisplay().releaseStartRadius, -1.0f);
    EXPECT_EQ (requests, (uint32_t) VortaneVoiceExchange::clearReleaseRescale);
    editor.mouseUp (mouseAt (editor, shown));

    editor.clearAll();
    // Tested as a bit, because the earlier clearReleaseRescale request is still in the accumulated
    // value.
    EXPECT_NE (requests & VortaneVoiceExchange::resetState, 0u);
    EXPECT_EQ (unit.attackPath.getPointCount(), 0);
    EXPECT_EQ (unit.getNumTaps(), 0);
    // Clearing also puts the speed back to its defaults, synced at 16 beats.
    EXPECT_TRUE (unit.sync);
    EXPECT_EQ (unit.beats, 16.0f);
}

TEST_F (VortaneEditing, EndOfAnOpenReleaseMarksTheVoiceComplete)
{
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 0.0f));
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 1.0f));
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.5f, 0.0f));
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.3f, 0.5f));
    unit.addTap ({ 3.0f, 1.0f, {} }); // its ray misses the release path

    VortaneVoiceRecord voice;
    voice.isRotationActive = true;
    voice.phase = 1;
    editor.setVoiceDisplay (&voice, true);
    // Calling the step directly makes the result independent of a running message loop. The path
    // ends at angle 0.5 and the only tap is at 3.0, so the step finds nothing left to cross and
    // moves the voice from phase 1 to 2.
    editor.runTimerStep();

    EXPECT_EQ (requests, (uint32_t) VortaneVoiceExchange::markComplete);
    EXPECT_FALSE (editor.getVoiceDisplay().isRotationActive);
    EXPECT_EQ (editor.getVoiceDisplay().phase, 2);
    EXPECT_TRUE (editor.getSplitAttackAtRelease());
}
} // namespace
