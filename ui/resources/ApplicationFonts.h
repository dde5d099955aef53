#pragma once

#include <juce_graphics/juce_graphics.h>

// The process-wide font state of the interface: the regular and bold typefaces from the
// resource folder's "fonts" sub-folder, the font scale from the resources, and the locale,
// which for Japanese, Korean and Chinese switches to the system typeface (the resource faces
// have no glyphs for those scripts). A load may replace the typefaces on the loader thread
// while the message thread makes fonts; fonts made earlier keep their typeface alive.

/** A loaded pair of typefaces with the scale and locale they go with. A resource load builds
    one without touching the installed fonts; committing the load installs it. */
struct ApplicationFontSet
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;
    float scale = 1.0f;
    juce::String locale { "en-uk" };
};

/** Reads the two typefaces of the resource folder into a set (as loadApplicationTypefaces
    does) with the given scale (0 or less gives 1) and locale. Installs nothing. Any thread. */
ApplicationFontSet loadApplicationFontSet (const juce::File& resourcesFolder, float scale, const juce::String& locale);

/** Makes the set's typefaces, scale and locale the process-wide ones. Any thread. */
void installApplicationFontSet (const ApplicationFontSet& fonts);

/** As makeApplicationFont, from the given set instead of the installed one. */
juce::Font makeApplicationFont (const ApplicationFontSet& fonts, float height, int styleFlags);

/** (Re)loads "fonts/Roboto-Regular.ttf" and "fonts/Roboto-Bold.ttf" from the resource
    folder. A missing file leaves that typeface empty; a file that is no usable font logs a
    line and does the same. Any thread. */
void loadApplicationTypefaces (const juce::File& resourcesFolder);

/** A font of the given height in the application typeface. Bold comes from the bold face
    (none when only the regular one is loaded); italic and underline are font styles. Without
    a resource typeface, or for a CJK locale, the framework's default font with all flags. */
juce::Font makeApplicationFont (float height, juce::Font::FontStyleFlags styleFlags = juce::Font::plain);
juce::Font makeApplicationFont (float height, int styleFlags);

/** The UI locale code, e.g. "en-uk". Any thread. */
void setFontLocale (const juce::String& localeCode);

/** The factor every font size is multiplied by; values of 0 or less (and non-numbers) give
    1. Any thread. */
void setFontScale (float scale);
float getFontScale() noexcept;
