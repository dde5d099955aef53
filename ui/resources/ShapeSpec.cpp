/*
 * Reads a widget's shape node key by key and gathers the result in one ShapeSpec that is returned
 * by value. The small helpers at the top decide how a missing, plain or bound value is treated;
 * the per-type readers build on them and differ mainly in their keys and defaults. buildShapeSpec
 * drives the work: it rejects unusable nodes, stores the shared properties and shadows, and ends
 * with the reader that matches "template". The caller's PropertyResolver is used throughout, and
 * nothing is kept between calls in this code.
 */
#include "ui/resources/ShapeSpec.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/GrowthPolicy.h"
#include "ui/resources/PropertyResolver.h"

namespace
{
    // True for a key that is present whatever its value, and false for a node that is no mapping,
    // so the helpers built on it fall back quietly instead of failing.
    bool has (const juce::var& node, const char* key)
    {
        auto* object = node.getDynamicObject();
        return object != nullptr && object->hasProperty (key);
    }

    // Yields a void var when there is nothing to read; its text is empty and it is neither an
    // array nor an object, so the callers' tests simply fail on it.
    juce::var get (const juce::var& node, const char* key)
    {
        return node.getProperty (key, {});
    }

    // The value is turned into text first, so a number and a reference in the node take the same
    // path through the resolver. The fallback is for a missing key only, not for a 0.
    float number (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback = 0.0f)
    {
        return has (node, key) ? resolver.resolveFloat (get (node, key).toString()) : fallback;
    }

    juce::uint32 colour (PropertyResolver& resolver, const juce::var& value)
    {
        return resolver.resolveColour (value.toString()).getARGB();
    }

    // For properties that take literal numbers: the text is parsed without the resolver, so "2.5"
    // gives 2.5 and text without a leading number gives 0, not the fallback.
    float plainNumber (const juce::var& node, const char* key, float fallback)
    {
        return has (node, key) ? get (node, key).toString().getFloatValue() : fallback;
    }

    // Two cases end in the fallback: no key, and a bound value. With a fallback of 40, both an
    // absent width and a bound one come out as 40.
    float bindable (PropertyResolver& resolver, const juce::var& node, const char* key, float fallback)
    {
        return has (node, key) ? readBindableFloat (get (node, key), resolver, fallback) : fallback;
    }

    // "prf_<axis>" as a number, else the bindable "<axis>", else the fallback.
    float extent (PropertyResolver& resolver, const juce::var& node, const char* preferredKey, const char* key,
                  float fallback)
    {
        // A "prf_" key that is present ends the search even if it resolves to 0, so the other key
        // and the fallback are then not consulted.
        if (has (node, preferredKey))
            return number (resolver, node, preferredKey);
        return bindable (resolver, node, key, fallback);
    }

    bool hasAny (const juce::var& node, std::initializer_list<const char*> keys)
    {
        for (auto* key : keys)
            if (has (node, key))
                return true;
        return false;
    }

    // The square encloses the circle: cx 100, cy 60 and radius 15 give x 85, y 45 and a side of
    // 30. With only "cx" 100 the radius is 20 and cy is 0, so x is 80 and y is -20.
    void readCentredSquare (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        const auto cx = bindable (resolver, node, "cx", 0.0f);
        const auto cy = bindable (resolver, node, "cy", 0.0f);
        const auto r = number (resolver, node, "radius", 20.0f);
        spec.x = cx - r;
        spec.y = cy - r;
        spec.width = spec.height = 2.0f * r;
    }

    void readBoxBounds (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec, float defaultWidth,
                        float defaultHeight)
    {
        spec.x = bindable (resolver, node, "x", 0.0f);
        spec.y = bindable (resolver, node, "y", 0.0f);
        spec.width = extent (resolver, node, "prf_width", "width", defaultWidth);
        spec.height = extent (resolver, node, "prf_height", "height", defaultHeight);
    }

    void readCircle (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        // One orbit key is enough to choose this form; the orbit keys left out are read as 0. It
        // is tested first because "radius" also occurs in the centred form, where it would be
        // turned into bounds.
        if (hasAny (node, { "orbit_cx", "orbit_cy", "orbit_radius" }))
        {
            spec.orbital = true;
            spec.orbitCx = number (resolver, node, "orbit_cx");
            spec.orbitCy = number (resolver, node, "orbit_cy");
            spec.orbitRadius = number (resolver, node, "orbit_radius");
            spec.radius = number (resolver, node, "radius");
            // The flag and the number exclude each other: when the angle is bound, angle stays 0
            // and says nothing about the real position.
            if (isBoundValue (get (node, "angle")))
                spec.angleBound = true;
            else
                spec.angle = number (resolver, node, "angle");
            return;
        }

        // Without a size key, centre and radius define the bounds; a node with none of these keys
        // becomes a 40 by 40 circle at the origin.
        if (! hasAny (node, { "width", "height", "prf_width", "prf_height" }))
        {
            if (hasAny (node, { "cx", "cy", "radius" }))
                readCentredSquare (resolver, node, spec);
            else
                spec.width = spec.height = 40.0f;
            return;
        }

        readBoxBounds (resolver, node, spec, 40.0f, 40.0f);
    }

    // The bounds and the angles are independent: the bounds come from size keys or else from the
    // centre, and both angles are read in either case. With no bounds key the arc keeps an empty
    // box.
    void readArc (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        if (hasAny (node, { "width", "height", "prf_width", "prf_height" }))
            readBoxBounds (resolver, node, spec, 40.0f, 40.0f);
        else if (hasAny (node, { "cx", "cy", "radius" }))
            readCentredSquare (resolver, node, spec);

        spec.startAngle = number (resolver, node, "start_angle");
        // A bound end angle is left at 0 with its flag set, so the flag has to be tested before
        // the sweep is computed from the two angles.
        if (isBoundValue (get (node, "end_angle")))
            spec.endAngleBound = true;
        else
            spec.endAngle = number (resolver, node, "end_angle");
    }

    void readRectangle (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        spec.x = bindable (resolver, node, "x", 0.0f);
        spec.y = number (resolver, node, "y");
        spec.width = extent (resolver, node, "prf_width", "width", 50.0f);
        spec.height = extent (resolver, node, "prf_height", "height", 30.0f);
        // Runs after both width keys have been tried, so an explicit 0 gives 50 just as a missing
        // width does; the same goes for 0 and 30 in the height.
        if (spec.width == 0.0f)
            spec.width = 50.0f;
        if (spec.height == 0.0f)
            spec.height = 30.0f;
    }

    void readRoundedRect (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        readRectangle (resolver, node, spec);
        // Must follow readRectangle only in the sense that both fill one record; position, size
        // and the zero rule are those of a plain rectangle.
        spec.cornerRadius = number (resolver, node, "corner_radius");

        // Writes the optional only when the key exists. An empty corner therefore means "nothing
        // of its own", and a corner holding 0 is deliberately square.
        const auto corner = [&] (const char* key, std::optional<float>& out)
        {
            if (has (node, key))
                out = number (resolver, node, key);
        };
        corner ("corner_radius_tl", spec.cornerRadiusTopLeft);
        corner ("corner_radius_tr", spec.cornerRadiusTopRight);
        corner ("corner_radius_br", spec.cornerRadiusBottomRight);
        corner ("corner_radius_bl", spec.cornerRadiusBottomLeft);

        if (has (node, "border_sides"))
            spec.borderSides = get (node, "border_sides").toString();
    }

    void readLine (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        // The angle is tested before the form is chosen because a bound angle makes the line polar
        // even without a "cx"; its centre is then read as 0 where keys are missing.
        const auto angleBound = isBoundValue (get (node, "angle"));
        if (angleBound || has (node, "cx"))
        {
            spec.polar = true;
            spec.lineCx = number (resolver, node, "cx");
            spec.lineCy = number (resolver, node, "cy");
            spec.lineRadius = number (resolver, node, "radius");
            spec.angleBound = angleBound;
            if (! angleBound)
                spec.angle = number (resolver, node, "angle");
        }
        else
        {
            spec.x1 = number (resolver, node, "x1");
            spec.y1 = number (resolver, node, "y1");
            spec.x2 = number (resolver, node, "x2", 50.0f);
            spec.y2 = number (resolver, node, "y2");
        }

        // Runs after the shared stroke was stored and replaces it, because a line has nothing but
        // its stroke to show: without keys it is opaque black and 1 wide.
        spec.stroke = has (node, "stroke") ? colour (resolver, get (node, "stroke")) : 0xff000000;
        spec.strokeWidth = number (resolver, node, "stroke_width", 1.0f);
    }

    // Each number combines one horizontal and one vertical JUCE flag: 33 is vertically centred 32
    // plus left 1, 34 is 32 plus right 2, and 20 is bottom 16 plus horizontally centred 4.
    // Unmatched text gives 9, top 8 plus left 1.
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

    void readText (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec, const ApplicationFontSet* fonts)
    {
        spec.text = has (node, "text") ? resolver.resolve (get (node, "text").toString()) : juce::String();
        spec.x = number (resolver, node, "x");
        spec.y = number (resolver, node, "y");

        if (has (node, "color"))
            spec.textColour = colour (resolver, get (node, "color"));

        // With a given font set its own scale applies, otherwise the global one; a size of 10 at a
        // scale of 2 is stored as 20, so users must not scale it again.
        if (has (node, "font_size"))
            spec.fontSize = number (resolver, node, "font_size") * (fonts != nullptr ? fonts->scale : getFontScale());

        // The node's weight is preferred to the theme's default. Bold and italic are separate bits
        // joined with "or", so a text with both ends with style 3.
        const auto weight = has (node, "font_weight") ? resolver.resolve (get (node, "font_weight").toString())
                                                      : resolver.resolve ("$semantics.typography.default_weight");
        if (weight == "bold")
            spec.fontStyle |= juce::Font::bold;

        if (has (node, "italic"))
        {
            // Lower-casing makes "True" and "YES" count as well. A real boolean arrives as "1" or
            // "0", since that is how a juce::var prints it.
            const auto italic = resolver.resolve (get (node, "italic").toString()).toLowerCase();
            if (italic == "true" || italic == "1" || italic == "yes")
                spec.fontStyle |= juce::Font::italic;
        }

        if (has (node, "justification"))
            spec.justification = parseJustification (resolver.resolve (get (node, "justification").toString()));

        // No default is given, so a missing extent is 0, and 0 is the sign for the block below to
        // measure it.
        spec.width = number (resolver, node, "prf_width");
        spec.height = number (resolver, node, "prf_height");

        if (spec.width == 0.0f || spec.height == 0.0f)
        {
            // Has to come after the size and style are final, or the bounds would belong to a
            // different font. It is skipped when both extents are given, which saves building one.
            const auto font = fonts != nullptr ? makeApplicationFont (*fonts, spec.fontSize, spec.fontStyle)
                                               : makeApplicationFont (spec.fontSize, spec.fontStyle);
            if (spec.width == 0.0f)
            {
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (font, spec.text, 0.0f, 0.0f);
                spec.width = glyphs.getBoundingBox (0, -1, true).getWidth() + 4.0f;
            }
            if (spec.height == 0.0f)
                spec.height = font.getHeight();
        }
    }

    // A "prf_" key goes before the plain one by presence, and a resulting 0 is turned into 10, so
    // "prf_height" 0 with "height" 25 gives 10.
    void readTriangle (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        spec.x = number (resolver, node, "x");
        spec.y = number (resolver, node, "y");
        spec.width = has (node, "prf_width") ? number (resolver, node, "prf_width") : number (resolver, node, "width", 10.0f);
        spec.height = has (node, "prf_height") ? number (resolver, node, "prf_height")
                                               : number (resolver, node, "height", 10.0f);
        if (spec.width == 0.0f)
            spec.width = 10.0f;
        if (spec.height == 0.0f)
            spec.height = 10.0f;
        if (has (node, "direction"))
            spec.direction = get (node, "direction").toString();
        if (has (node, "fill"))
            spec.fill = colour (resolver, get (node, "fill"));
    }

    void readIcon (PropertyResolver& resolver, const juce::var& node, ShapeSpec& spec)
    {
        spec.x = number (resolver, node, "x");
        spec.y = number (resolver, node, "y");
        if (has (node, "icon_file"))
            spec.iconFile = resolver.resolve (get (node, "icon_file").toString());
        if (has (node, "color"))
            spec.iconColour = colour (resolver, get (node, "color"));
        // Set only when the key exists, so users can tell an icon without a second colour from one
        // whose second colour is transparent.
        if (has (node, "secondary_color"))
            spec.secondaryColour = colour (resolver, get (node, "secondary_color"));
    }
} // namespace

// Plain numbers, text, lists and void values have no dynamic object and are therefore not bound.
// The value of "bind" is not looked at.
bool isBoundValue (const juce::var& value)
{
    auto* object = value.getDynamicObject();
    return object != nullptr && object->hasProperty ("bind");
}

// Returning the fallback keeps a bound mapping from being turned into text and parsed as a number.
float readBindableFloat (const juce::var& value, PropertyResolver& resolver, float fallback)
{
    return isBoundValue (value) ? fallback : resolver.resolveFloat (value.toString());
}

juce::uint32 resolveBindableColour (const juce::var& value, PropertyResolver& resolver)
{
    if (! isBoundValue (value))
        return colour (resolver, value);

    const auto values = value.getProperty ("values", {});
    // Only the first entry is used and later ones are ignored: a list of three colours gives the
    // first, and a missing or empty list gives 0.
    if (auto* list = values.getArray(); list != nullptr && ! list->isEmpty())
        return colour (resolver, list->getReference (0));
    return 0;
}

// Stricter than isBoundValue: a mapping with "bind" but no "values" is bound, yet is not recorded.
// The entry shares its mapping with the node, as juce::var copies of objects do.
void recordPropertyBinding (const juce::var& node, const juce::String& key, ShapeSpec& spec)
{
    const auto value = node.getProperty (key, {});
    if (auto* object = value.getDynamicObject(); object != nullptr && object->hasProperty ("bind")
                                                 && object->hasProperty ("values"))
        spec.bindings.emplace_back (key, value);
}

PercentValue parsePercentValue (const juce::var& value)
{
    // Trimming comes first so that the percent sign is the last character of "50% " and is the one
    // dropped, giving 50. The number stays on the 0 to 100 scale; it is not divided here.
    const auto text = value.toString().trim();
    if (! text.containsChar ('%'))
        return {};
    return { text.dropLastCharacters (1).getFloatValue(), true };
}

void readShadows (const juce::var& node, PropertyResolver& resolver, std::vector<ShadowSpec>& out)
{
    // One flat key is enough for a shadow: "shadow_blur" 4 alone gives blur 4, no offset and
    // opaque black. Without this test, each node would get a shadow.
    if (hasAny (node, { "shadow_offset_x", "shadow_offset_y", "shadow_blur", "shadow_color" }))
    {
        ShadowSpec shadow;
        shadow.offsetX = plainNumber (node, "shadow_offset_x", 0.0f);
        shadow.offsetY = plainNumber (node, "shadow_offset_y", 0.0f);
        shadow.blur = plainNumber (node, "shadow_blur", 1.0f);
        if (has (node, "shadow_color"))
            shadow.colour = colour (resolver, get (node, "shadow_color"));
        out.push_back (shadow);
    }

    // A missing key or a value that is no list gives a null pointer and adds nothing. Otherwise
    // the array belongs to the node, which shares it with the temporary copy.
    if (auto* list = get (node, "dropshadow").getArray())
    {
        for (const auto& element : *list)
        {
            if (element.getDynamicObject() == nullptr)
                continue;

            // List entries resolve their numbers, unlike the flat keys, so offsets and blur may be
            // references here. The order of the list is kept.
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

ShapeSpec buildShapeSpec (const juce::var& node, PropertyResolver& resolver, const ApplicationFontSet* fonts)
{
    ShapeSpec spec;
    // Asking for the type before the mapping test is harmless, as a node that is no mapping gives
    // empty text; both cases then return the untouched record.
    const auto type = get (node, "template").toString();
    if (node.getDynamicObject() == nullptr || type.isEmpty())
        return spec;

    spec.type = type;
    if (has (node, "id"))
        spec.id = get (node, "id").toString();
    // The tests for the keys leave the record's own defaults in place when a key is missing, such
    // as an opacity of 1 and a fill of 0.
    if (has (node, "fill"))
        spec.fill = resolveBindableColour (get (node, "fill"), resolver);
    if (has (node, "stroke"))
        spec.stroke = colour (resolver, get (node, "stroke"));
    if (has (node, "stroke_width"))
        spec.strokeWidth = number (resolver, node, "stroke_width");
    if (has (node, "opacity"))
        spec.opacity = juce::jlimit (0.0f, 1.0f, plainNumber (node, "opacity", 1.0f));

    // Keeps the full binding beside the single colour stored in fill, which holds just the first
    // of its values.
    recordPropertyBinding (node, "fill", spec);
    readShadows (node, resolver, spec.shadows);

    if (has (node, "h_growth"))
        spec.hGrowth = parseGrowthPolicy (get (node, "h_growth").toString());
    if (has (node, "v_growth"))
        spec.vGrowth = parseGrowthPolicy (get (node, "v_growth").toString());

    spec.relX = parsePercentValue (get (node, "rel_x"));
    spec.relY = parsePercentValue (get (node, "rel_y"));
    spec.relWidth = parsePercentValue (get (node, "rel_width"));
    spec.relHeight = parsePercentValue (get (node, "rel_height"));

    // At most one reader runs, and it comes last so that its defaults win over the shared values.
    // An unmatched type is still returned with its name, not as an empty record.
    if (type == "circle")
        readCircle (resolver, node, spec);
    else if (type == "arc")
        readArc (resolver, node, spec);
    else if (type == "rectangle")
        readRectangle (resolver, node, spec);
    else if (type == "rounded_rect")
        readRoundedRect (resolver, node, spec);
    else if (type == "line")
        readLine (resolver, node, spec);
    else if (type == "text")
        readText (resolver, node, spec, fonts);
    else if (type == "triangle")
        readTriangle (resolver, node, spec);
    else if (type == "icon")
        readIcon (resolver, node, spec);

    return spec;
}
