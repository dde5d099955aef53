#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** One control point of a control curve. */
struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;
    bool isFixed = false; // cannot move sideways or be deleted
};

/** Shapes one control curve (input 0..1 to output 0..1) with the mouse, draws it with the
    live input, and stores it as a "CurveEditor" tree. Its evaluate is the one definition of
    the curve that the audio plays. Read-only, it is the thumbnail of an overview cell.
    Message thread only. */
class CurveEditor : public juce::Component
{
public:
    enum InterpolationMode : int
    {
        Linear = 0,
        Smooth = 1
    };

    struct Style
    {
        juce::Colour background { 0xff16213e };       // the curve panel's, not drawn here
        juce::Colour editorBackground { 0xff1a1a2e }; // fills the whole editor
        juce::Colour grid { 0x4c808080 };
        juce::Colour gridBorder { 0x99808080 };
        juce::Colour overviewGrid { 0xff323232 };
        juce::Colour curve { 0xff00ffff };
        juce::Colour pointFixed { 0xffffa500 };
        juce::Colour pointMovable { 0xff00ffff };
        juce::Colour pointOutline { 0xffffffff };
        juce::Colour axisLabel { 0xff808080 };
        juce::Colour curveLabel { 0xccffffff };
        juce::Colour inputMarker { 0x66ffffff };
        juce::Colour intersectionCore { 0xffffff00 };
        juce::Colour intersectionGlow { 0x4cffff00 };
        juce::Colour title { 0xffffffff };
        juce::Colour sectionLabel { 0xff808080 };
    };

    /** Most points a loaded tree keeps. */
    static constexpr int maxLoadedPoints = 256;

    CurveEditor();

    /** The curve at input x (clamped to 0..1). */
    float evaluate (float x) const;

    int getInterpolationMode() const noexcept { return interpolationMode; }
    void setInterpolationMode (int mode);

    const std::vector<CurvePoint>& getPoints() const noexcept { return points; }

    void flipX();
    void flipY();

    bool isBipolarInput() const noexcept { return bipolarInput; }
    void setBipolarInput (bool bipolar);

    /** Mirrors another editor's curve without calling onChange. */
    void copyFrom (const CurveEditor& other);

    juce::ValueTree toValueTree() const;
    /** One "Point" child of a "CurveEditor" tree. */
    static juce::ValueTree makePointTree (double x, double y, bool isFixed);
    /** Reads a "CurveEditor" tree (other types are ignored). Points that cannot be drawn or
        evaluated are dropped: non-finite coordinates, any beyond the first 256; the rest are
        sorted by x and x is clamped to 0..1. A tree without two usable points keeps the points. */
    void loadFromValueTree (const juce::ValueTree& tree);
    /** True for a "CurveEditor" tree with at least two "Point" children that can be drawn and
        evaluated: the trees loadFromValueTree takes the points from. */
    static bool holdsUsableCurve (const juce::ValueTree& tree);

    /** Plot area in local coordinates: the bounds less the 40 (read-only 10) pixel margin. */
    juce::Rectangle<float> getPlotArea() const noexcept;
    juce::Point<float> curveToScreen (float cx, float cy) const noexcept;
    juce::Point<float> screenToCurve (float sx, float sy) const noexcept;
    /** The first point (in index order) within 10 pixels, or -1. */
    int hitTestPoint (float mx, float my) const noexcept;

    int getDragIndex() const noexcept { return dragIndex; }
    int getHoverIndex() const noexcept { return hoverIndex; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onChange;
    bool readOnly = false;
    int curveIndex = -1;      // in read-only mode labels are drawn only for 0 or more
    float inputMarker = 0.0f; // drawn when within 0..1
    Style style;

private:
    float evaluateLinear (float x) const noexcept;
    float evaluateSmooth (float x) const;
    void updateTangents() const;
    void markDirty() noexcept;
    void changed();
    bool plotIsEmpty() const noexcept;

    std::vector<CurvePoint> points;
    int interpolationMode = Smooth;
    int dragIndex = -1;
    int hoverIndex = -1;
    bool bipolarInput = false;

    mutable std::vector<float> tangents;
    mutable bool tangentsDirty = true;
    juce::Path curvePath;
    bool pathDirty = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
