#pragma once

#include "engine/CurveConfig.h"

/** A curve's input source, its list position and its four fixed outputs, as the curve
    editor keeps them; travels as a "CurveConfig" tree. */
struct CurveConfigSettings
{
    static constexpr int numOutputs = CurveConfigReading::numOutputs;

    int inputSource = CurveInputSourceType::none;
    int inputSourceMenuIndex = -1; // -1 until a source was chosen
    FixedOutputSettings outputs[numOutputs];

    juce::ValueTree toValueTree() const;

    /** Never fails: a tree of another type gives the defaults, a missing list position is
        derived from the source, and older ids are renamed to their current form. */
    static CurveConfigSettings fromValueTree (const juce::ValueTree& tree);
};

/** The identity curve in Smooth mode with two fixed end points: what a curve gets when
    nothing is stored for it. */
juce::ValueTree makeDefaultCurveEditorTree();
