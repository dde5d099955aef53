/*
 * Turns one shape node of a skin into a ShapeSpec, so that its users work with floats, flags and
 * ARGB values instead of keys and text. buildShapeSpec checks the node, reads the properties that
 * do not depend on the type, then passes the same record to the one reader chosen by "template",
 * which fills in the geometry and may replace values set before. Most texts go through the
 * caller's PropertyResolver; a few are parsed or kept as written. A bound value is not evaluated
 * here: depending on the property it leaves a fallback, a flag, or an entry in the bindings.
 */
#include "ui/resources/ShapeDescription.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/GrowthPolicy.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/VarTrees.h"

namespace
{
    using vartrees::has;

    // A node that is no mapping, or that lacks the key, gives a void var whose text is empty, so
    // callers can ask before they have checked the node.
    juce::var get (const juce::var& node, const char* key)
    {
        return node.getProperty (key, {});
    }

    // The fallback replaces only a missing key. A key that is present and resolves to 0 gives 0,
    // which is why several readers test for zero afterwards.
    float number (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback = 0.0f)
    {
        return has (node, key) ? resolver.resolveFloat (get (node, key).toString()) : fallback;
    }

    juce::uint32 colour (PropertyResolver& resolver, const juce::var& value)
    {
        return resolver.resolveColour (value.toString()).getARGB();
    }

    // Bypasses the resolver: the text is parsed directly, so "0.5" gives 0.5, while a reference
    // beginning with "$" has no leading number and gives 0.
    float plainNumber (const juce::var& node, const char* key, float fallback)
    {
        return has (node, key) ? get (node, key).toString().getFloatValue() : fallback;
    }

    // A bound value and a missing key both give the fallback, so the result alone does not tell
    // them apart.
    float bindable (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback)
    {
        return has (node, key) ? readBindableFloat (get (node, key), resolver, fallback) : fallback;
    }

    // "prf_<axis>" as a number, else the bindable "<axis>", else the fallback.
    float extent (PropertyResolver& resolver, const juce::var& node, const char* preferredKey, const char* key,
                  float fallback)
    {
        // Presence decides, not the value: with "prf_width" 0 and "width" 80 the result is 0, not
        // 80.
        if (has (node, preferredKey))
            return number (resolver, node, preferredKey);
        return bindable (resolver, node, key, fallback);
    }

    // A key counts even when its value is 0, because callers use this to pick a layout, not to
    // read a size.
    bool hasAny (const juce::var& node, std::initializer_list<const char*> keys)
    {
        for (auto* key : keys)
            if (has (node, key))
                return true;
        return false;
    }

    // Converts centre and radius to a top-left corner and a side: cx 50, cy 40, radius 20 gives x
    // 30, y 20 and 40 by 40. A missing or bound centre coordinate counts as 0 and a missing radius
    // as 20.
    void readCentredSquare (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        const auto cx = bindable (resolver, node, "cx", 0.0f);
        const auto cy = bindable (resolver, node, "cy", 0.0f);
        const auto r = number (resolver, node, "radius", 20.0f);
        shape.x = cx - r;
        shape.y = cy - r;
        shape.width = shape.height = 2.0f * r;
    }

    void readBoxBounds (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape, float defaultWidth,
                        float defaultHeight)
    {
        shape.x = bindable (resolver, node, "x", 0.0f);
        shape.y = bindable (resolver, node, "y", 0.0f);
        shape.width = extent (resolver, node, "prf_width", "width", defaultWidth);
        shape.height = extent (resolver, node, "prf_height", "height", defaultHeight);
    }

    // Orbit keys take precedence over size keys, and size keys over centre and radius. A circle
    // with both "width" and "cx" is therefore placed by "x" and "y", and its "cx" is not read.
    void readCircle (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        if (hasAny (node, { "orbit_cx", "orbit_cy", "orbit_radius" }))
        {
            shape.orbital = true;
            shape.orbitCx = number (resolver, node, "orbit_cx");
            shape.orbitCy = number (resolver, node, "orbit_cy");
            shape.orbitRadius = number (resolver, node, "orbit_radius");
            shape.radius = number (resolver, node, "radius");
            // A bound angle only raises the flag and leaves angle at 0, so users of the record
            // must look at angleBound before they take that 0 as a real angle.
            if (isBoundValue (get (node, "angle")))
                shape.angleBound = true;
            else
                shape.angle = number (resolver, node, "angle");
            // An orbital circle leaves x, y, width and height at 0; its place and size are carried
            // by the orbit fields and radius alone.
            return;
        }

        if (! hasAny (node, { "width", "height", "prf_width", "prf_height" }))
        {
            if (hasAny (node, { "cx", "cy", "radius" }))
                readCentredSquare (resolver, node, shape);
            else
                shape.width = shape.height = 40.0f;
            return;
        }

        readBoxBounds (resolver, node, shape, 40.0f, 40.0f);
    }

    // Size keys win over centre keys as in readCircle, but there is no default size for a bare
    // node: with neither group present the bounds stay 0 by 0.
    void readArc (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        if (hasAny (node, { "width", "height", "prf_width", "prf_height" }))
            readBoxBounds (resolver, node, shape, 40.0f, 40.0f);
        else if (hasAny (node, { "cx", "cy", "radius" }))
            readCentredSquare (resolver, node, shape);

        shape.startAngle = number (resolver, node, "start_angle");
        if (isBoundValue (get (node, "end_angle")))
            shape.endAngleBound = true;
        else
            shape.endAngle = number (resolver, node, "end_angle");
    }

    void readRectangle (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        shape.x = bindable (resolver, node, "x", 0.0f);
        shape.y = number (resolver, node, "y");
        shape.width = extent (resolver, node, "prf_width", "width", 50.0f);
        shape.height = extent (resolver, node, "prf_height", "height", 30.0f);
        // Zero counts as not given. This also catches a "prf_width" of 0 that took precedence over
        // "width" in extent, so "prf_width" 0 with "width" 80 ends as 50.
        if (shape.width == 0.0f)
            shape.width = 50.0f;
        if (shape.height == 0.0f)
            shape.height = 30.0f;
    }

    void readRoundedRect (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        readRectangle (resolver, node, shape);
        shape.cornerRadius = number (resolver, node, "corner_radius");

        // A corner without its own key stays empty, which keeps "use the common radius" apart from
        // a real 0: "corner_radius" 8 with "corner_radius_tl" 0 gives 8, a top-left of 0 and three
        // empty corners.
        const auto corner = [&] (const char* key, std::optional<float>& out)
        {
            if (has (node, key))
                out = number (resolver, node, key);
        };
        corner ("corner_radius_tl", shape.cornerRadiusTopLeft);
        corner ("corner_radius_tr", shape.cornerRadiusTopRight);
        corner ("corner_radius_br", shape.cornerRadiusBottomRight);
        corner ("corner_radius_bl", shape.cornerRadiusBottomLeft);

        if (has (node, "border_sides"))
            shape.borderSides = get (node, "border_sides").toString();
    }

    void readLine (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        // Either a bound angle or a "cx" selects the polar form. A plain "angle" without "cx" does
        // not, and the line is then read from its end points.
        const auto angleBound = isBoundValue (get (node, "angle"));
        if (angleBound || has (node, "cx"))
        {
            shape.polar = true;
            shape.lineCx = number (resolver, node, "cx");
            shape.lineCy = number (resolver, node, "cy");
            shape.lineRadius = number (resolver, node, "radius");
            shape.angleBound = angleBound;
            if (! angleBound)
                shape.angle = number (resolver, node, "angle");
        }
        else
        {
            // Only x2 has a default other than 0, so a line without coordinates runs from (0, 0)
            // to (50, 0) instead of collapsing to a point.
            shape.x1 = number (resolver, node, "x1");
            shape.y1 = number (resolver, node, "y1");
            shape.x2 = number (resolver, node, "x2", 50.0f);
            shape.y2 = number (resolver, node, "y2");
        }

        // Overrides what buildShapeSpec stored before. A line without these keys becomes opaque
        // black and 1 wide, whereas the other types keep a transparent stroke of width 0.
        shape.stroke = has (node, "stroke") ? colour (resolver, get (node, "stroke")) : 0xff000000;
        shape.strokeWidth = number (resolver, node, "stroke_width", 1.0f);
    }

    // The results are sums of JUCE's flags: left 1, right 2, horizontally centred 4, top 8, bottom
    // 16, vertically centred 32. So "centred" is 32 + 4 = 36 and "centredTop" is 8 + 4 = 12. The
    // match is case-sensitive, and unknown text falls back to top-left.
    int parseJustification (const juce::String& text)
    {
        if (text == "centred" || text == "centered")
            return 36;
        if (text == "centredLeft" || text == "centeredLeft")
            return 33;
        if (text == "centredRight" || text == "centeredRight")
            return 34;
        if (text == "centredTop")
            return 12;
        if (text == "centredBottom")
            return 20;
        return 9;
    }

    // Text, size and style must be settled before the measuring at the end, since the font built
    // there depends on them.
    void readText (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape, const ApplicationFontSet* fonts)
    {
        shape.text = has (node, "text") ? resolver.resolve (get (node, "text").toString()) : juce::String();
        shape.x = number (resolver, node, "x");
        shape.y = number (resolver, node, "y");

        if (has (node, "color"))
            shape.textColour = colour (resolver, get (node, "color"));

        // The scale comes from the same source as the font made below, so measured and drawn sizes
        // can agree: 12 at a scale of 1.5 is stored as 18.
        if (has (node, "font_size"))
            shape.fontSize = number (resolver, node, "font_size") * (fonts != nullptr ? fonts->scale : getFontScale());

        // A node without its own weight takes the one the resolver finds for the default
        // reference. Only the exact result "bold" sets the bit; other weights leave the style as
        // it is.
        const auto weight = has (node, "font_weight") ? resolver.resolve (get (node, "font_weight").toString())
                                                      : resolver.resolve ("$semantics.typography.default_weight");
        if (weight == "bold")
            shape.fontStyle |= juce::Font::bold;

        if (has (node, "italic"))
        {
            // A boolean true in a juce::var turns into the text "1", so that form has to be
            // accepted beside the written words.
            const auto italic = resolver.resolve (get (node, "italic").toString()).toLowerCase();
            if (italic == "true" || italic == "1" || italic == "yes")
                shape.fontStyle |= juce::Font::italic;
        }

        if (has (node, "justification"))
            shape.justification = parseJustification (resolver.resolve (get (node, "justification").toString()));

        shape.width = number (resolver, node, "prf_width");
        shape.height = number (resolver, node, "prf_height");

        // Each extent is measured only if it is missing or 0, so a given width survives while the
        // height is still taken from the font.
        if (shape.width == 0.0f || shape.height == 0.0f)
        {
            const auto font = fonts != nullptr ? makeApplicationFont (*fonts, shape.fontSize, shape.fontStyle)
                                               : makeApplicationFont (shape.fontSize, shape.fontStyle);
            if (shape.width == 0.0f)
            {
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (font, shape.text, 0.0f, 0.0f);
                // The count of -1 takes in all glyphs, and true includes white space, so trailing
                // blanks add to the width. The extra 4 is added after measuring; an empty text
                // thus gets a width of 4.
                shape.width = glyphs.getBoundingBox (0, -1, true).getWidth() + 4.0f;
            }
            if (shape.height == 0.0f)
                shape.height = font.getHeight();
        }
    }

    void readTriangle (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        shape.x = number (resolver, node, "x");
        shape.y = number (resolver, node, "y");
        shape.width = has (node, "prf_width") ? number (resolver, node, "prf_width") : number (resolver, node, "width", 10.0f);
        shape.height = has (node, "prf_height") ? number (resolver, node, "prf_height")
                                               : number (resolver, node, "height", 10.0f);
        // As with rectangles, zero means "use the default", and a "prf_width" of 0 hides a "width"
        // here too.
        if (shape.width == 0.0f)
            shape.width = 10.0f;
        if (shape.height == 0.0f)
            shape.height = 10.0f;
        if (has (node, "direction"))
            shape.direction = get (node, "direction").toString();
        if (has (node, "fill"))
            shape.fill = colour (resolver, get (node, "fill"));
    }

    // Leaves width and height at 0. The secondary colour stays empty without its key, so "none
    // given" differs from a transparent colour.
    void readIcon (PropertyResolver& resolver, const juce::var& node, ShapeSpec& shape)
    {
        shape.x = number (resolver, node, "x");
        shape.y = number (resolver, node, "y");
        if (has (node, "icon_file"))
            shape.iconFile = resolver.resolve (get (node, "icon_file").toString());
        if (has (node, "color"))
            shape.iconColour = colour (resolver, get (node, "color"));
        if (has (node, "secondary_color"))
            shape.secondaryColour = colour (resolver, get (node, "secondary_color"));
    }
} // namespace

bool isBoundValue (const juce::var& value)
{
    auto* object = value.getDynamicObject();
    return object != nullptr && object->hasProperty ("bind");
}

// The resolver is not called for a bound value. A void value is not bound and is resolved as empty
// text, so bindable tests for the key first.
float readBindableFloat (const juce::var& value, PropertyResolver& resolver, float fallback)
{
    return isBoundValue (value) ? fallback : resolver.resolveFloat (value.toString());
}

juce::uint32 resolveBindableColour (const juce::var& value, PropertyResolver& resolver)
{
    if (! isBoundValue (value))
        return colour (resolver, value);

    // The first entry serves as the static colour until the binding is applied; an absent or empty
    // list gives 0, which has zero alpha.
    const auto values = value.getProperty ("values", {});
    if (auto* list = values.getArray(); list != nullptr && ! list->isEmpty())
        return colour (resolver, list->getReference (0));
    return 0;
}

// Copying a juce::var that holds an object shares the object, so the stored binding and the node
// refer to the same mapping. Nothing checks for an earlier entry: a second call with the same key
// appends another one.
void recordPropertyBinding (const juce::var& node, const juce::String& key, ShapeSpec& shape)
{
    const auto value = node.getProperty (key, {});
    if (auto* object = value.getDynamicObject(); object != nullptr && object->hasProperty ("bind")
                                                 && object->hasProperty ("values"))
        shape.bindings.emplace_back (key, value);
}

// " 25% " is trimmed to "25%", loses its last character and gives 25 with isPercent set. "120" has
// no percent sign and gives 0 with isPercent false, so the flag must be tested before the value is
// used.
PercentValue parsePercentValue (const juce::var& value)
{
    const auto text = value.toString().trim();
    if (! text.containsChar ('%'))
        return {};
    return { text.dropLastCharacters (1).getFloatValue(), true };
}

// Appends without clearing, so shadows already in the vector stay in front of the new ones.
void readShadows (const juce::var& node, PropertyResolver& resolver, std::vector<ShadowSpec>& out)
{
    if (hasAny (node, { "shadow_offset_x", "shadow_offset_y", "shadow_blur", "shadow_color" }))
    {
        ShadowSpec shadow;
        // The flat offsets and blur are plain numbers and cannot hold references; only the flat
        // colour goes through the resolver.
        shadow.offsetX = plainNumber (node, "shadow_offset_x", 0.0f);
        shadow.offsetY = plainNumber (node, "shadow_offset_y", 0.0f);
        shadow.blur = plainNumber (node, "shadow_blur", 1.0f);
        if (has (node, "shadow_color"))
            shadow.colour = colour (resolver, get (node, "shadow_color"));
        out.push_back (shadow);
    }

    // The pointer outlives the temporary var because copies of a juce::var share one array. It is
    // the node that keeps the list alive during the loop.
    if (auto* list = get (node, "dropshadow").getArray())
    {
        for (const auto& element : *list)
        {
            // Entries that are no mappings are skipped. An empty mapping still adds a shadow with
            // no offset, blur 1 and opaque black.
            if (element.getDynamicObject() == nullptr)
                continue;

            ShadowSpec shadow;
            shadow.offsetX = number (resolver, element, "x-offset");
            shadow.offsetY = number (resolver, element, "y-offset");
            shadow.blur = number (resolver, element, "blur", 1.0f);
            if (has (element, "color"))
                shadow.colour = colour (resolver, get (element, "color"));
            out.push_back (shadow);
        }
    }
}

// The order matters: shared properties come first, so that the type's reader can replace them, as
// readLine does with the stroke. The fonts are used for "text" nodes alone.
ShapeSpec buildShapeSpec (const juce::var& node, PropertyResolver& resolver, const ApplicationFontSet* fonts)
{
    ShapeSpec shape;
    const auto type = get (node, "template").toString();
    if (node.getDynamicObject() == nullptr || type.isEmpty())
        return shape;

    shape.type = type;
    if (has (node, "id"))
        shape.id = get (node, "id").toString();
    // A bound fill gets its first listed colour here, while the whole binding is recorded further
    // down, so the record holds both a usable colour and its source.
    if (has (node, "fill"))
        shape.fill = resolveBindableColour (get (node, "fill"), resolver);
    if (has (node, "stroke"))
        shape.stroke = colour (resolver, get (node, "stroke"));
    if (has (node, "stroke_width"))
        shape.strokeWidth = number (resolver, node, "stroke_width");
    // Clamped after parsing, so 1.7 becomes 1 and -0.2 becomes 0.
    if (has (node, "opacity"))
        shape.opacity = juce::jlimit (0.0f, 1.0f, plainNumber (node, "opacity", 1.0f));

    recordPropertyBinding (node, "fill", shape);
    readShadows (node, resolver, shape.shadows);

    if (has (node, "h_growth"))
        shape.hGrowth = parseGrowthPolicy (get (node, "h_growth").toString());
    if (has (node, "v_growth"))
        shape.vGrowth = parseGrowthPolicy (get (node, "v_growth").toString());

    // Missing keys need no test here: their void value has empty text, which parses as "no
    // percentage".
    shape.relX = parsePercentValue (get (node, "rel_x"));
    shape.relY = parsePercentValue (get (node, "rel_y"));
    shape.relWidth = parsePercentValue (get (node, "rel_width"));
    shape.relHeight = parsePercentValue (get (node, "rel_height"));

    // The type is compared exactly. An unknown one keeps its name and the shared properties, with
    // its geometry left at the record's defaults.
    if (type == "circle")
        readCircle (resolver, node, shape);
    else if (type == "arc")
        readArc (resolver, node, shape);
    else if (type == "rectangle")
        readRectangle (resolver, node, shape);
    else if (type == "rounded_rect")
        readRoundedRect (resolver, node, shape);
    else if (type == "line")
        readLine (resolver, node, shape);
    else if (type == "text")
        readText (resolver, node, shape, fonts);
    else if (type == "triangle")
        readTriangle (resolver, node, shape);
    else if (type == "icon")
        readIcon (resolver, node, shape);

    return shape;
}
