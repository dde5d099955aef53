/*
 * Declares the JUCE component that shows one unit on a disc and turns pointer, key and
 * drag-and-drop input into edits of it. On the way to the screen a stored point has its radius
 * remapped by the unit's scale and bias, is turned by the voice's rotation and is then placed in
 * pixels; mapPointer runs the same steps backwards for the pointer. Both directions read shared
 * state: the disc rectangle that resized computes, the unit itself and the copied voice record.
 * Geometry results are therefore meaningful only after the component has been given a size, and
 * they follow the voice only as far as setVoiceDisplay is kept up to date.
 */
#pragma once

#include "persistence/VortaneData.h"
#include "processor/VortaneVoiceExchange.h"
#include "ui/vortane/VortaneColourScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The disc editor of one Vortane unit: draws the attack and release paths point by point,
    moves, inserts and deletes points, closes and rotates paths, snaps to a polar grid, and
    places up to eight taps on the rim. Edits the unit in place and reports every change
    through the callbacks.

    Path points live in the unit square (centre 0.5, 0.5), shown on the disc square of the
    component. The voice display is a copy of what the audio thread published for the last
    started voice; changes the editor makes to that state go out through onVoiceRequest and
    take effect at the audio thread's next block. Message thread only. */
class VortaneEditorComponent : public juce::Component,
                               private juce::Timer,
                               public juce::DragAndDropTarget
{
public:
    // A single value holds the whole gesture, so drawing, dragging and rotating exclude one
    // another. isDrawing groups the two drawing states.
    enum InteractionState : int
    {
        Idle = 0,
        DrawingAttack = 1,
        DrawingRelease = 2,
        DraggingPoint = 3,
        DraggingTap = 4,
        CreatingTap = 5,
        RotatingPaths = 6
    };

    // The numbers are not a priority: findHit tests Centre, Tap, Point, Segment, Rim and Disc in
    // that order and returns the first that matches.
    enum HitKind : int
    {
        None = 0,
        Point = 1,
        Tap = 2,
        Centre = 3,
        Disc = 4,
        Rim = 5,
        Segment = 6
    };

    struct HitResult
    {
        HitKind kind = None;
        // Point number for Point, tap number for Tap and the segment's starting point for Segment.
        // The other kinds leave it at -1.
        int index = -1;
        // Stays 0 for kinds that belong to no path, so test kind before reading it.
        int path = 0; // 0 attack, 1 release
        // Position along a Segment hit, 0 at its start and 1 at its end. It moves in steps of 0.1
        // because findSegmentHit samples eleven places per segment.
        float t = 0.0f;
    };

    static constexpr const char* lockedHintId = "vortane_transform_locked_hint";

    VortaneEditorComponent (VortaneData& unit, bool thumbnail);
    ~VortaneEditorComponent() override;

    //==============================================================================
    // Configuration, from the widget that owns the editor.
    void setColourScheme (const VortaneColourScheme& scheme);
    // The padding values are read in resized, so new metrics move the disc only when the layout is
    // computed again.
    void setLayoutMetrics (const VortaneLayoutMetrics& metrics);
    void setToolbarTexts (const VortaneToolbarTexts& texts);
    // Static mode leaves the voice's running rotation out of displayRotation: the attack path
    // stays at 0, and the release path gets only its own offset, once the voice is in its release
    // or complete phase.
    void setStaticMode (bool shouldBeStatic);
    void setGridEnabled (bool enabled);
    void setTransformLocked (bool locked);
    /** Copies the record (null: no voice display). */
    void setVoiceDisplay (const VortaneVoiceRecord* record, bool active);
    void setGlobalPhase (float phase, bool playing);
    void setBeats (float beats);
    void setTimeSeconds (float seconds);

    // Actions.
    void rescale();
    void clearAll();
    void clearAttackPath();
    void clearReleasePath();
    void clearTaps();
    void invalidatePathCaches();
    void tick();

    juce::String getInteractionModeName() const;
    static juce::String getInteractionModeName (int state);
    // Asks the timer itself, so there is no separate flag to keep in step with it.
    bool isAnimating() const { return isTimerRunning(); }
    bool isGridEnabled() const noexcept { return gridEnabled; }
    bool isGridVisible() const;

    // Invoking an unset std::function throws std::bad_function_call, so test a callback before
    // calling it.
    std::function<void()> onDataChanged, onTapAdded, onTapRemoved;
    /** Changes of the voice state (VortaneVoiceExchange::Request bits) for the audio thread. */
    std::function<void (uint32_t)> onVoiceRequest;

    //==============================================================================
    // Geometry; no side effects except resized.
    void resized() override;
    // Has no area until resized has run; mapPointer then divides by 1 instead of the zero width.
    juce::Rectangle<float> getDiscSquare() const noexcept { return { discX, discY, discW, discH }; }
    VortanePoint toDisplayPoint (const VortanePoint& stored) const noexcept;
    VortanePoint fromDisplayPoint (const VortanePoint& displayed) const noexcept;
    float transformedReleaseStartRadius() const noexcept;
    // Paths are shown turned by the negative of this angle, and mapPointer turns the pointer back
    // by the positive one. A change of sign has to be made on both sides.
    float displayRotation (int path) const noexcept;
    static VortanePoint rotatePoint (const VortanePoint& p, float angle) noexcept;
    // Radians from 0 up to a full turn, 0 at the top and growing clockwise on screen. findHit
    // places tap handles by the same convention, so a result can be compared with a tap's angle.
    float angleAt (juce::Point<float> position) const noexcept;
    VortanePoint snapToGrid (const VortanePoint& p) const noexcept;
    static VortanePoint snapToPolarGrid (const VortanePoint& p) noexcept;
    static VortanePoint clampToRing (const VortanePoint& p) noexcept;
    static bool isClockwiseStep (const VortanePoint& a, const VortanePoint& b) noexcept;
    HitResult findHit (juce::Point<float> position) const;
    HitResult findSegmentHit (const VortanePath& path, int pathIndex, float rotation, juce::Point<float> pointer) const;

    /** The pixel at which a stored point of the path is shown (rotation and rescale included). */
    juce::Point<float> displayedPointPixel (int path, int index) const;
    juce::Point<float> unitToPixel (const VortanePoint& p) const noexcept;

    //==============================================================================
    // State, for the drawing and for tests.
    InteractionState getInteractionState() const noexcept { return interactionState; }
    int getActivePath() const noexcept { return activePath; }
    bool isPreviewVisible() const noexcept { return previewVisible; }
    bool isPreviewValid() const noexcept { return previewValid; }
    bool isTapPreviewVisible() const noexcept { return tapPreviewVisible; }
    bool isLockedHintPending() const noexcept { return hintExpiry != 0; }
    bool isThumbnail() const noexcept { return thumbnail; }
    bool getSplitAttackAtRelease() const noexcept { return splitAttackAtRelease; }
    bool hasVoiceDisplay() const noexcept { return voiceDisplaySet; }
    const VortaneVoiceRecord& getVoiceDisplay() const noexcept { return voiceDisplay; }
    bool isVoiceDisplayActive() const noexcept { return voiceDisplayActive; }
    bool isGlobalPhasePlaying() const noexcept { return globalPlaying; }
    bool isTransformLocked() const noexcept { return transformLocked; }
    const VortaneColourScheme& getColourScheme() const noexcept { return colours; }
    /** How often each path outline (0 attack, 1 release) and the thumbnail background were built. */
    int getOutlineBuildCount (int path) const noexcept { return outlineCaches[path == 0 ? 0 : 1].builds; }
    int getThumbnailRenderCount() const noexcept { return thumbnailRenders; }
    // Runs one timer step synchronously, without waiting for the message loop to deliver it.
    void runTimerStep() { timerCallback(); }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    // Holds an outline together with the revision, scale and bias that go with it. The rotation is
    // left out because drawCachedPath takes it as an argument, so a path that merely turns needs
    // no new outline.
    struct OutlineCache
    {
        juce::Path outline;
        std::vector<juce::Point<float>> points;
        int revision = -1;
        float scale = 1.0f, bias = 0.0f;
        int builds = 0;
    };

    // A default-constructed entry stands for no crossing; look at hit before using the other
    // fields.
    struct TapIntersection
    {
        bool hit = false;
        float radius = 0.0f;
        float angle = 0.0f;
        VortanePoint point;
    };

    void timerCallback() override;

    // Editing helpers.
    VortanePath& pathAt (int path) noexcept { return path == 0 ? unit.attackPath : unit.releasePath; }
    // As in the overload above, any number other than 0 selects the release path; there is no
    // range check.
    const VortanePath& pathAt (int path) const noexcept { return path == 0 ? unit.attackPath : unit.releasePath; }
    // pointsForRotation is how many points the path must have before its rotation is undone.
    // displayedPointPixel turns a stored path only from two points on, so the threshold decides
    // whether a first point is mapped as if the path already turned.
    VortanePoint mapPointer (juce::Point<float> position, int path, int pointsForRotation, bool clamp) const noexcept;
    bool isDrawing() const noexcept { return interactionState == DrawingAttack || interactionState == DrawingRelease; }
    bool isBlockedByPlayback() const noexcept;
    void endDrawing();
    void cancelToIdle();
    void finishClear();
    void updatePreview (juce::Point<float> position);
    static bool isInsideRing (const VortanePoint& p) noexcept;
    void showTransformLockedHint (juce::Point<float> position);
    void bakeReleaseRescale();
    bool addTapAt (float angle, const juce::String& destination);
    void sendVoiceRequest (uint32_t requests);
    int segmentCount (const VortanePath& path) const noexcept;
    bool rescaledReleasePath (VortanePath& out) const noexcept;
    // Returns a new path and leaves the stored one as it is, so the result can be rescaled or
    // drawn freely.
    VortanePath transformedPath (int path) const noexcept;

    // Drawing (VortaneEditorPaint.cpp).
    bool isFlatStyle() const noexcept;
    float strokeWidth (bool release) const noexcept;
    void buildPathOutline (OutlineCache& cache, const VortanePath& path);
    juce::AffineTransform makeDisplayTransform (float theta) const;
    void drawCachedPath (juce::Graphics&, const OutlineCache&, float theta, bool isRelease, bool global, float alpha);
    void drawSampledPath (juce::Graphics&, const VortanePath&, float theta, bool isRelease, bool global, float alpha);
    void drawPathSplitAtAngle (juce::Graphics&, const VortanePath&, float theta, float phi, float alphaBefore,
                               float alphaAfter);
    void drawDisc (juce::Graphics&, bool forThumbnail);
    void drawBandEdges (juce::Graphics&);
    void drawUnreachableZones (juce::Graphics&);
    void drawGrid (juce::Graphics&, float rho);
    void drawTap (juce::Graphics&, const ModulationTap&, float angle, int index, bool forThumbnail);
    void drawBackground (juce::Graphics&);
    void paintPaths (juce::Graphics&);
    void paintIntersections (juce::Graphics&);
    void paintGestureFeedback (juce::Graphics&);
    /** The path the taps read now, displayed; false when none is read. */
    bool intersectionPath (VortanePath& path, bool& useRelease) const noexcept;
    std::vector<TapIntersection> computeTapIntersections() const;
    std::vector<TapIntersection> computeStaticTapIntersections() const;
    juce::Point<float> polarPixel (float angle, float radius) const noexcept;
    juce::Colour pathColour (bool isRelease, bool global) const noexcept;

    // Not owned: the unit has to outlive this component. Scale, bias, taps and points are read
    // afresh on each geometry call, so outside changes take effect there at once.
    VortaneData& unit;
    // Fixed for the component's lifetime. In resized it selects the read-only padding and lifts
    // the 200-pixel minimum size.
    const bool thumbnail;
    bool transformLocked = false;
    bool gridEnabled = false;
    bool staticMode = false;
    VortaneColourScheme colours = makeDefaultVortaneColourScheme();
    VortaneLayoutMetrics layoutMetrics = makeDefaultVortaneLayoutMetrics();
    VortaneToolbarTexts toolbarTexts;
    // Component pixels, written together by resized. Width and height are equal, which lets
    // findHit and mapPointer use discW alone as the side length.
    float discX = 0.0f, discY = 0.0f, discW = 0.0f, discH = 0.0f;

    InteractionState interactionState = Idle;
    int draggedPointIndex = -1;
    int draggedTapIndex = -1;
    int activePath = 0;
    float rotationStartAngle = 0.0f;
    juce::Point<float> previewPosition;
    bool previewVisible = false, previewValid = false;
    bool tapPreviewVisible = false;
    float tapPreviewAngle = 0.0f;
    VortanePoint dragOriginPoint;
    bool draggingPoint = false;
    juce::Point<float> pressPosition;
    bool dragMoved = false;
    bool dropHover = false;
    juce::Point<int> dropPosition;

    VortaneVoiceRecord voiceDisplay;
    // While this is false, displayRotation returns 0 and rescaledReleasePath declines, so the
    // record does not affect where paths appear. transformedReleaseStartRadius reads the record
    // without this test, so its caller has to make it first.
    bool voiceDisplaySet = false;
    bool voiceDisplayActive = false;
    float globalPhase = 0.0f;
    bool globalPlaying = false;
    // 0 means that no hint is pending. isLockedHintPending compares with 0 and not with the clock,
    // so a hint counts as pending until this is reset.
    juce::int64 hintExpiry = 0;
    int missedTicks = 0;
    bool splitAttackAtRelease = true;

    OutlineCache outlineCaches[2];
    juce::Image thumbnailImage;
    juce::Rectangle<int> thumbnailBounds;
    float thumbnailScale = 1.0f, thumbnailBias = 0.0f;
    // Starts true so that the first image gets built, and resized sets it again because an image
    // made for the old disc size no longer fits.
    bool thumbnailStale = true;
    int thumbnailRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneEditorComponent)
};
