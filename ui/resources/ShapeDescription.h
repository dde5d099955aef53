#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

class PropertyResolver;
struct ApplicationFontSet;

/** A length given as "25%" of the parent, or no percentage at all. */
struct PercentValue
{
    float value = 0.0f;
    bool isPercent = false;
};

/** One drop shadow of a shape or box. */
struct ShadowSpec
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float blur = 1.0f;
    juce::uint32 colour = 0xff000000;
};

/** A shape node of a widget's skin read into typed values, references resolved and the type's
    defaults filled in. Colours are ARGB; angles stay in the node's unit. */
struct ShapeSpec
{
    juce::String id;
    juce::String type;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    juce::uint32 fill = 0;
    juce::uint32 stroke = 0;
    float strokeWidth = 0.0f;
    float opacity = 1.0f;

    bool orbital = false;
    float orbitCx = 0.0f, orbitCy = 0.0f, orbitRadius = 0.0f, radius = 0.0f;
    float angle = 0.0f;
    bool angleBound = false;

    float startAngle = 0.0f, endAngle = 0.0f;
    bool endAngleBound = false;

    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    float lineCx = 0.0f, lineCy = 0.0f, lineRadius = 0.0f;
    bool polar = false;

    float cornerRadius = 0.0f;
    std::optional<float> cornerRadiusTopLeft, cornerRadiusTopRight, cornerRadiusBottomRight, cornerRadiusBottomLeft;
    juce::String borderSides;

    juce::String text;
    float fontSize = 14.0f;
    juce::uint32 textColour = 0xff000000;
    /** Bit 0 bold, bit 1 italic (the framework's font style flags). */
    int fontStyle = 0;
    /** The framework's justification flags; 9 is top-left. */
    int justification = 9;

    juce::String direction;

    juce::String iconFile;
    juce::uint32 iconColour = 0xff000000;
    std::optional<juce::uint32> secondaryColour;

    int hGrowth = 0, vGrowth = 0;
    PercentValue relX, relY, relWidth, relHeight;
    std::vector<ShadowSpec> shadows;

    /** Bound properties by key, in the order recorded (only "fill" is recorded). */
    std::vector<std::pair<juce::String, juce::var>> bindings;
};

/** Reads one shape node. A node that is not a mapping or has no "template" gives a record with
    an empty type. Text sizes are measured and scaled with the given fonts; without a set, the
    installed application fonts. */
ShapeSpec buildShapeSpec (const juce::var& node, PropertyResolver& resolver, const ApplicationFontSet* fonts = nullptr);

/** Appends the flat shadow ("shadow_offset_x", "shadow_offset_y", "shadow_blur",
    "shadow_color"), then one per mapping of the "dropshadow" list. */
void readShadows (const juce::var& node, PropertyResolver& resolver, std::vector<ShadowSpec>& out);

/** A bound value's first "values" entry as a colour (transparent without one); otherwise the
    value as a colour. */
juce::uint32 resolveBindableColour (const juce::var& value, PropertyResolver& resolver);

/** Stores the key's value in the shape's bindings when it is a mapping with "bind" and "values". */
void recordPropertyBinding (const juce::var& node, const juce::String& key, ShapeSpec& shape);

/** A mapping with a "bind" key. */
bool isBoundValue (const juce::var& value);

/** The fallback when the value is bound; otherwise its text resolved as a number. */
float readBindableFloat (const juce::var& value, PropertyResolver& resolver, float fallback);

/** The value's trimmed text: with a "%", the number before its last character. */
PercentValue parsePercentValue (const juce::var& value);
