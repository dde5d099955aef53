#pragma once

#include <juce_graphics/juce_graphics.h>

class PropertyResolver;

/** The colours of the Vortane disc editor. A merely constructed scheme is transparent black
    with both width scales 1.0; owners fill it from the theme. */
struct VortaneColourScheme
{
    juce::Colour pathAttack;
    juce::Colour pathAttackPoint;
    juce::Colour pathRelease;
    juce::Colour pathReleaseDimmed;
    juce::Colour pathReleasePoint;
    juce::Colour pathReleasePointDimmed;
    juce::Colour intersectionCore;
    juce::Colour intersectionGlowInner;
    juce::Colour intersectionGlowOuter;
    juce::Colour boundaryInner;
    juce::Colour boundaryOuter;
    juce::Colour background;
    juce::Colour discFill;
    bool discFillTransparent = false; // the disc is left unfilled
    juce::Colour overviewSelection;
    juce::Colour tapLine;
    juce::Colour previewHint;
    juce::Colour shadowLight;
    juce::Colour shadowDark;
    float attackWidthScale = 1.0f;
    float releaseWidthScale = 1.0f;
    juce::Colour gridLines;
};

/** The margins the editor keeps around its disc. */
struct VortaneLayoutMetrics
{
    float padding = 10.0f;        // full-size editor
    float paddingReadonly = 5.0f; // thumbnail
};

/** The hint shown when a path edit is refused while the transform is locked. */
struct VortaneToolbarTexts
{
    juce::String transformLockedHint { "Press RESCALE to unlock" };
};

VortaneColourScheme makeDefaultVortaneColourScheme();

/** The theme's scheme: every key that resolves replaces its default; null gives the defaults. */
VortaneColourScheme loadVortaneColourScheme (PropertyResolver* resolver);

/** Every colour passed through the theme tint; the flag and the width scales are kept. */
VortaneColourScheme tintVortaneColourScheme (const VortaneColourScheme& scheme, juce::Colour tint, float amount);

VortaneLayoutMetrics makeDefaultVortaneLayoutMetrics();
VortaneLayoutMetrics loadVortaneLayoutMetrics (PropertyResolver* resolver);
