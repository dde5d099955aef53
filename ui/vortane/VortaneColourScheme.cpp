/*
 * Builds the disc editor's colours and margins from built-in defaults overlaid with theme values,
 * and tints a finished scheme. One table pairs each colour member with its theme key; both loading
 * and tinting run over it, so a colour left out of the table would be neither themed nor tinted.
 * The width scales and the transparency flag are handled outside the table.
 */
#include "ui/vortane/VortaneColourScheme.h"

#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"

namespace
{
juce::Colour rgb (int r, int g, int b, float alpha = 1.0f)
{
    // Alpha is given as 0 to 1 and rounded to a byte: 0.6 becomes 153 and 0.2 becomes 51.
    return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b, (juce::uint8) juce::roundToInt (alpha * 255.0f));
}

struct ColourKey
{
    // A pointer to member lets the same row read or write that colour in whichever scheme is at
    // hand.
    juce::Colour VortaneColourScheme::*member;
    const char* key;
};

// Table order is the order the theme is read in.
const ColourKey colourKeys[] = {
    { &VortaneColourScheme::pathAttack, "$semantics.vortane.path.attack" },
    { &VortaneColourScheme::pathAttackPoint, "$semantics.vortane.path.attack_point" },
    { &VortaneColourScheme::pathRelease, "$semantics.vortane.path.release" },
    { &VortaneColourScheme::pathReleaseDimmed, "$semantics.vortane.path.release_dimmed" },
    { &VortaneColourScheme::pathReleasePoint, "$semantics.vortane.path.release_point" },
    { &VortaneColourScheme::pathReleasePointDimmed, "$semantics.vortane.path.release_point_dimmed" },
    { &VortaneColourScheme::intersectionCore, "$semantics.vortane.intersection.core" },
    { &VortaneColourScheme::intersectionGlowInner, "$semantics.vortane.intersection.glow_inner" },
    { &VortaneColourScheme::intersectionGlowOuter, "$semantics.vortane.intersection.glow_outer" },
    { &VortaneColourScheme::boundaryInner, "$semantics.vortane.boundary.inner" },
    { &VortaneColourScheme::boundaryOuter, "$semantics.vortane.boundary.outer" },
    { &VortaneColourScheme::background, "$semantics.background.default" },
    { &VortaneColourScheme::discFill, "$semantics.vortane.disc_fill" },
    { &VortaneColourScheme::overviewSelection, "$semantics.vortane.overview.selection" },
    { &VortaneColourScheme::tapLine, "$semantics.vortane.tap.line" },
    { &VortaneColourScheme::previewHint, "$semantics.vortane.preview.hint" },
    { &VortaneColourScheme::shadowLight, "$semantics.shadow.light" },
    { &VortaneColourScheme::shadowDark, "$semantics.shadow.dark" },
    { &VortaneColourScheme::gridLines, "$semantics.vortane.grid.lines" },
};

float loadMetric (PropertyResolver& resolver, const char* key, float fallback)
{
    // A result that is empty or equal to the key counts as unresolved and gives the fallback.
    // Other text is parsed as a number, and JUCE reads text without a leading number as 0.
    const auto text = resolver.resolve (key);
    return text.isNotEmpty() && text != key ? text.getFloatValue() : fallback;
}
} // namespace

VortaneColourScheme makeDefaultVortaneColourScheme()
{
    VortaneColourScheme s;
    s.pathAttack = rgb (144, 238, 144);
    s.pathAttackPoint = rgb (100, 200, 100);
    s.pathRelease = rgb (173, 216, 230);
    s.pathReleaseDimmed = rgb (173, 216, 230, 0.6f);
    s.pathReleasePoint = rgb (100, 150, 200);
    s.pathReleasePointDimmed = rgb (60, 90, 120);
    s.intersectionCore = rgb (255, 255, 0);
    s.intersectionGlowInner = rgb (255, 255, 0, 0.5f);
    s.intersectionGlowOuter = rgb (255, 255, 0, 0.2f);
    s.boundaryInner = rgb (102, 102, 102);
    s.boundaryOuter = rgb (136, 136, 136);
    s.background = rgb (30, 30, 30);
    s.discFill = rgb (51, 60, 75);
    s.overviewSelection = rgb (255, 255, 0, 0.2f);
    s.tapLine = rgb (170, 170, 170);
    s.previewHint = rgb (255, 255, 255, 0.85f);
    s.shadowLight = rgb (80, 80, 80);
    s.shadowDark = rgb (10, 10, 10);
    s.gridLines = rgb (120, 120, 120, 0.65f);
    return s;
}

VortaneColourScheme loadVortaneColourScheme (PropertyResolver* resolver)
{
    auto scheme = makeDefaultVortaneColourScheme();
    if (resolver == nullptr)
        return scheme;

    for (const auto& entry : colourKeys)
    {
        const auto colour = resolver->resolveColour (entry.key);
        // The resolver reports a missing colour by this value, so the default stays. A theme
        // colour with exactly the same ARGB value is skipped as well.
        if (colour.getARGB() == PropertyResolver::failureColour)
            continue;

        scheme.*entry.member = colour;
        // The flag follows the theme's fill: alpha 0 sets it, while any other resolved alpha
        // clears it. When the key does not resolve, the flag keeps its default of false.
        if (entry.member == &VortaneColourScheme::discFill)
            scheme.discFillTransparent = colour.getAlpha() == 0;
    }

    // Zero and negative results leave the default scale of 1.0, so a path is never given a width
    // factor of nothing by a missing key.
    if (const auto w = resolver->resolveFloat ("$semantics.vortane.path.attack_width_scale"); w > 0.0f)
        scheme.attackWidthScale = w;
    if (const auto w = resolver->resolveFloat ("$semantics.vortane.path.release_width_scale"); w > 0.0f)
        scheme.releaseWidthScale = w;

    return scheme;
}

VortaneColourScheme tintVortaneColourScheme (const VortaneColourScheme& scheme, juce::Colour tint, float amount)
{
    // Starting from a full copy carries over the fields that are not in the table. Colours are
    // read from the untouched input, so each is tinted once.
    auto tinted = scheme;
    for (const auto& entry : colourKeys)
        tinted.*entry.member = tintColour (scheme.*entry.member, tint, amount);
    return tinted;
}

VortaneLayoutMetrics makeDefaultVortaneLayoutMetrics()
{
    return {};
}

VortaneLayoutMetrics loadVortaneLayoutMetrics (PropertyResolver* resolver)
{
    auto metrics = makeDefaultVortaneLayoutMetrics();
    if (resolver == nullptr)
        return metrics;

    // The default already in the struct serves as fallback. Unlike the width scales, a resolved 0
    // is accepted here and removes the margin.
    metrics.padding = loadMetric (*resolver, "$semantics.vortane.layout.padding", metrics.padding);
    metrics.paddingReadonly = loadMetric (*resolver, "$semantics.vortane.layout.padding_readonly",
                                          metrics.paddingReadonly);
    return metrics;
}
