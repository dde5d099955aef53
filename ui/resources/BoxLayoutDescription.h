#pragma once

#include "ui/resources/ShapeDescription.h"

#include <optional>
#include <set>
#include <vector>

/** The recessed-panel look of a box: a panel darker than the theme background, set into it. */
struct RecessSpec
{
    float expand = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float radius = 0.0f;
    bool radiusAuto = false;
    /** 0..1. */
    float fillDarken = 0.15f;
    juce::uint32 shadowDark = 0;
    juce::uint32 shadowLight = 0;
    juce::uint32 border = 0;
    /** "$semantics.background.default" darkened by fillDarken. */
    juce::uint32 fill = 0;
};

/** How a box stacks its children and paints its background. */
struct BoxLayoutSpec
{
    bool horizontal = false;
    int spacing = 0;
    float paddingLeft = 0.0f, paddingRight = 0.0f, paddingTop = 0.0f, paddingBottom = 0.0f;
    /** 0 auto, 1 left/top, 2 centre, 3 right/bottom, 4 distributed. */
    int hAlign = 0, vAlign = 0;
    juce::uint32 fill = 0;
    juce::uint32 stroke = 0;
    float strokeWidth = 0.0f;
    std::vector<ShadowSpec> shadows;
    std::optional<RecessSpec> recess;
};

BoxLayoutSpec buildBoxLayoutSpec (const juce::var& node, PropertyResolver& resolver);

/** A copy of a state block (shape id to property overrides) in which the colour keys "fill",
    "stroke", "color" and "secondary_color" holding a "$" reference or a "#" colour are
    replaced by the resolved colour's ARGB text. Void for anything but a mapping. */
juce::var buildStateOverrides (const juce::var& block, PropertyResolver& resolver);

/** Appends the shapes that only the state blocks define (entries with a "template" whose id
    is no default shape), each once, the first state in the order disabled, hover, active,
    selected winning. */
void collectStateOnlyShapes (const juce::var& componentSet, PropertyResolver& resolver,
                             const std::set<juce::String>& defaultShapeIds, std::vector<ShapeSpec>& out,
                             const ApplicationFontSet* fonts = nullptr);
