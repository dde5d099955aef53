/*
 * Loads SVG icons from a folder and draws them recoloured, with shadows. createIconShape resolves
 * the node's keys, has loadIconDrawable check and parse the file, and fills both the live fields
 * and the base that resetToBase returns to. The shape owns its drawings in a map keyed by file
 * name, while the current and base drawings are plain pointers into it. State looks switch between
 * drawings already cached and do not load files. paint keeps one recoloured copy and rebuilds it
 * when the drawing or a colour changes.
 */
#include "ui/widgets/IconShape.h"

#include "ui/resources/PropertyResolver.h"
#include "ui/widgets/ShapeKeyReaders.h"

#include <filesystem>

namespace
{
/** The name as a path below the folder, or none when it could point elsewhere. */
bool isSafeIconName (const juce::String& name)
{
    // The leading backslash is tested separately because isAbsolutePath follows the platform's own
    // rules. The ending is compared without case, so "A.SVG" passes.
    if (name.isEmpty() || juce::File::isAbsolutePath (name) || name.startsWithChar ('\\')
        || ! name.endsWithIgnoreCase (".svg"))
        return false;
    // Splits at both kinds of slash and refuses whole ".." parts only: "a/../b.svg" fails,
    // "a..b.svg" passes.
    for (const auto& part : juce::StringArray::fromTokens (name, "/\\", {}))
        if (part == "..")
            return false;
    return true;
}

/** True when the existing file, links followed, lies inside the folder. */
bool liesInside (const juce::File& file, const juce::File& folder)
{
    std::error_code error;
    // canonical follows links and needs an existing path; with the error code it reports failure
    // without throwing, and a failure counts as outside.
    const auto real = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto root = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    if (error)
        return false;

    auto r = root.begin();
    auto f = real.begin();
    // Compares whole path parts, not text, so a file in "/icons2" is not taken to be inside
    // "/icons".
    for (; r != root.end(); ++r, ++f)
        if (f == real.end() || *f != *r)
            return false;
    // Something must remain after the folder's parts; the folder itself does not count as inside.
    return f != real.end();
}
} // namespace

// Returns null on any failure. The name is checked before a path is built from it, and the real
// location before the file is read.
std::unique_ptr<juce::Drawable> loadIconDrawable (const juce::String& fileName, const juce::File& iconFolder)
{
    if (! isSafeIconName (fileName) || iconFolder == juce::File() || ! iconFolder.isDirectory())
        return nullptr;

    const auto file = iconFolder.getChildFile (fileName);
    if (! file.existsAsFile() || ! liesInside (file, iconFolder))
        return nullptr;

    const auto xml = juce::parseXML (file.loadFileAsString());
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return nullptr;
    return juce::Drawable::createFromSVG (*xml);
}

//==============================================================================
IconShape::IconShape (const juce::String& fileName, std::unique_ptr<juce::Drawable> initial)
{
    // The drawing must not be null, as its bounds are read at once. The plain pointer stays valid
    // after the move below, which changes the owner and not the object's address.
    drawing = initial.get();
    iconFile = fileName;
    const auto bounds = drawing->getDrawableBounds();
    width = bounds.getWidth();
    height = bounds.getHeight();
    drawings[fileName] = std::move (initial);
    // Taken with the drawing's natural size and the default position and colours; createIconShape
    // updates the base once it has read the node.
    base = { drawing, iconFile, x, y, width, height, colour, secondaryColour };
}

void IconShape::cacheDrawable (const juce::String& fileName, std::unique_ptr<juce::Drawable> newDrawing)
{
    if (newDrawing == nullptr)
        return;
    // A new name gets an empty slot here. Replacing the current drawing does not change the
    // shape's width or height.
    auto& slot = drawings[fileName];
    // The current and base drawings must never dangle: they follow a replaced entry.
    if (drawing == slot.get())
        drawing = newDrawing.get();
    if (base.drawing == slot.get())
        base.drawing = newDrawing.get();
    // Destroys the old drawing, so both pointers have to be redirected before this line.
    slot = std::move (newDrawing);
}

void IconShape::cacheStateIcon (const juce::String& fileName, std::unique_ptr<juce::Drawable> newDrawing)
{
    cacheDrawable (fileName, std::move (newDrawing));
}

void IconShape::paint (juce::Graphics& g)
{
    if (drawing == nullptr || ! visible || opacity <= 0.0f)
        return;

    const juce::Rectangle<float> box (x, y, width, height);
    if (! shadows.empty())
    {
        juce::Path outline;
        // The shadow is that of the icon's box, not of the drawn outline.
        outline.addRectangle (box);
        for (const auto& unscaled : shadows)
        {
            const auto shadow = scaledShadow (unscaled);
            const juce::DropShadow drop (tinted (shadow.colour), (int) shadow.blur, { (int) shadow.offsetX, (int) shadow.offsetY });
            drop.drawForPath (g, outline);
        }
    }

    const auto main = tinted (colour);
    std::optional<juce::Colour> second;
    if (secondaryColour)
        second = tinted (*secondaryColour);

    // Copying and recolouring are skipped while the drawing and both tinted colours match the last
    // paint.
    if (recoloured == nullptr || recolouredFrom != drawing || recolouredMain != main || recolouredSecond != second)
    {
        // replaceColour alters the drawing in place. Working on a copy keeps the original's black
        // and white, which the next recolouring has to find again.
        recoloured = drawing->createCopy();
        recoloured->replaceColour (juce::Colour (0xff000000), main);
        // Without a secondary colour, white parts keep their white.
        if (second)
            recoloured->replaceColour (juce::Colour (0xffffffff), *second);
        recolouredFrom = drawing;
        recolouredMain = main;
        recolouredSecond = second;
    }

    // The owner draws a shape below full opacity inside a transparency layer, so the icon
    // itself is drawn opaque; the clip keeps that layer to the icon's box.
    juce::Graphics::ScopedSaveState saved (g);
    if (opacity < 1.0f)
        g.reduceClipRegion ((int) x, (int) y, (int) width, (int) height);
    recoloured->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
}

bool IconShape::setProperty (const juce::String& name, float value)
{
    if (name == "x")
        x = value;
    else if (name == "y")
        y = value;
    else if (name == "width")
        width = value;
    else if (name == "height")
        height = value;
    else if (name == "default_width")
        base.width = value;
    else if (name == "default_height")
        base.height = value;
    else
        return false;
    return true;
}

juce::Rectangle<float> IconShape::getBounds() const { return { x, y, width, height }; }

// Keeps a growing icon square, then centres it, replacing x and y even when nothing grows. Growing
// both ways in a 200 by 100 area at (0, 0) gives 100 by 100 at (50, 0). Growing in width alone
// gives 200 by 200 with y at -50, past the area's edges.
void IconShape::applyGrowth (juce::Rectangle<int> area)
{
    const auto aw = (float) area.getWidth(), ah = (float) area.getHeight();
    const auto h = hGrowth != GrowthPolicy::never, v = vGrowth != GrowthPolicy::never;
    if (h && v)
        width = height = std::min (aw, ah);
    else if (h)
        width = height = aw;
    else if (v)
        width = height = ah;

    x = (float) area.getX() + (aw - width) / 2.0f;
    y = (float) area.getY() + (ah - height) / 2.0f;
}

// Overlays only the keys the look contains; the rest keep their present values, so a clean switch
// between looks needs resetToBase first. No resolver is used here, so colours must be plain colour
// text.
void IconShape::applyStateProperties (const juce::DynamicObject& look)
{
    if (look.hasProperty ("x"))
        x = shapekeys::plainNumber (look.getProperty ("x"));
    if (look.hasProperty ("y"))
        y = shapekeys::plainNumber (look.getProperty ("y"));
    if (look.hasProperty ("color"))
        colour = juce::Colour::fromString (look.getProperty ("color").toString());
    if (look.hasProperty ("secondary_color"))
        secondaryColour = juce::Colour::fromString (look.getProperty ("secondary_color").toString());
    if (look.hasProperty ("icon_file"))
    {
        const auto name = look.getProperty ("icon_file").toString();
        const auto found = drawings.find (name);
        // A name that was not cached beforehand leaves the current icon and size as they are.
        if (found != drawings.end())
        {
            drawing = found->second.get();
            iconFile = name;
            const auto bounds = drawing->getDrawableBounds();
            // The new drawing brings its natural size, replacing any size set before; resetToBase
            // restores the base size.
            width = bounds.getWidth();
            height = bounds.getHeight();
        }
    }
}

void IconShape::resetToBase()
{
    drawing = base.drawing;
    iconFile = base.iconFile;
    x = base.x;
    y = base.y;
    width = base.width;
    height = base.height;
    colour = base.colour;
    secondaryColour = base.secondaryColour;
}

std::unique_ptr<Shape> createIconShape (const juce::var& node, PropertyResolver& resolver, const juce::File& iconFolder)
{
    using namespace shapekeys;
    auto* object = node.getDynamicObject();
    if (object == nullptr)
        return nullptr;

    // A missing key, an empty resolved name or a file that cannot be loaded yields no shape at
    // all.
    const auto iconFile = object->hasProperty ("icon_file") ? resolver.resolve (object->getProperty ("icon_file").toString())
                                                            : juce::String();
    if (iconFile.isEmpty())
        return nullptr;
    auto drawing = loadIconDrawable (iconFile, iconFolder);
    if (drawing == nullptr)
        return nullptr;

    auto shape = std::make_unique<IconShape> (iconFile, std::move (drawing));
    shape->x = number (resolver, node, "x", 0.0f);
    shape->y = number (resolver, node, "y", 0.0f);
    shape->colour = object->hasProperty ("color") ? resolver.resolveColour (object->getProperty ("color").toString())
                                                  : juce::Colour (0xff000000);
    if (object->hasProperty ("secondary_color"))
        shape->secondaryColour = resolver.resolveColour (object->getProperty ("secondary_color").toString());
    // The constructor filled the base before these keys were read; without this copy resetToBase
    // would go back to the default position and colours.
    shape->base.x = shape->x;
    shape->base.y = shape->y;
    shape->base.colour = shape->colour;
    shape->base.secondaryColour = shape->secondaryColour;

    if (object->hasProperty ("prf_width"))
    {
        const auto w = number (resolver, node, "prf_width", 0.0f);
        // Sets the live and the base width, so the preferred size survives resetToBase. Each
        // direction is independent: with only one key given, the other keeps the drawing's natural
        // size.
        shape->setProperty ("width", w);
        shape->setProperty ("default_width", w);
    }
    if (object->hasProperty ("prf_height"))
    {
        const auto h = number (resolver, node, "prf_height", 0.0f);
        shape->setProperty ("height", h);
        shape->setProperty ("default_height", h);
    }

    shape->readCommonKeys (node, resolver);
    return shape;
}
