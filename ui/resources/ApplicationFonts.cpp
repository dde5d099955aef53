/*
 * Keeps the interface's typefaces, locale and scale as process-wide state and makes fonts from
 * them. Faces are read from disk either straight into that state or into a separate set that can
 * be installed later. Both font makers choose a face, or none, by locale and bold flag and hand it
 * to makeFontFrom, which falls back to the framework's default font. None of them applies the
 * scale: callers multiply the height themselves.
 */
#include "ui/resources/ApplicationFonts.h"

#include "common/Log.h"
#include "ui/resources/platform/FontDataCheck.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace
{
    std::mutex fontLock;
    juce::String fontLocale ("en-uk");
    // Atomic, so reading the scale needs no fontLock.
    std::atomic<float> fontScale { 1.0f };

    // Holds the loaded faces until shutdown. Guarded by fontLock, as is the pointer to it.
    class ApplicationTypefaces : private juce::DeletedAtShutdown
    {
    public:
        static ApplicationTypefaces* instance;

        // Clearing the pointer makes later fonts fall back to the framework's default instead of
        // reaching deleted faces.
        ~ApplicationTypefaces() override
        {
            std::lock_guard<std::mutex> guard (fontLock);
            if (instance == this)
                instance = nullptr;
        }

        juce::Typeface::Ptr regular;
        juce::Typeface::Ptr bold;
    };

    ApplicationTypefaces* ApplicationTypefaces::instance = nullptr;

    // Returns null on each failure, but logs only when a file with content yields no usable face;
    // a missing, unreadable or empty file is passed over silently.
    juce::Typeface::Ptr loadTypeface (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};

        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() == 0)
            return {};

        juce::Typeface::Ptr typeface;
        if (isUsableFontData (data.getData(), data.getSize()))
            typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        if (typeface == nullptr || typeface->getName().isEmpty())
        {
            logError ("Failed to load typeface " + file.getFullPathName(), "Resources");
            return {};
        }

        return typeface;
    }

    bool usesSystemTypeface (const juce::String& locale)
    {
        // "zh-CN" gives "zh"; a code without a hyphen is compared whole.
        const auto language = locale.upToFirstOccurrenceOf ("-", false, true).toLowerCase();
        return language == "ja" || language == "ko" || language == "zh";
    }
} // namespace

void loadApplicationTypefaces (const juce::File& resourcesFolder)
{
    const auto fonts = resourcesFolder.getChildFile ("fonts");
    // Both files are read before the lock is taken, so making a font does not wait for the disk. A
    // face that fails to load comes back null and still replaces the earlier one below.
    auto regular = loadTypeface (fonts.getChildFile ("Roboto-Regular.ttf"));
    auto bold = loadTypeface (fonts.getChildFile ("Roboto-Bold.ttf"));

    std::lock_guard<std::mutex> guard (fontLock);
    if (ApplicationTypefaces::instance == nullptr)
        ApplicationTypefaces::instance = new ApplicationTypefaces();

    ApplicationTypefaces::instance->regular = std::move (regular);
    ApplicationTypefaces::instance->bold = std::move (bold);
}

static juce::Font makeFontFrom (juce::Typeface::Ptr typeface, float height, int styleFlags)
{
    if (typeface == nullptr)
        return juce::Font (height, styleFlags);

    // The framework's fonts cannot slant a given face: italic looks the family up by name.
    auto font = juce::Font (typeface).withHeight (height);
    if ((styleFlags & juce::Font::italic) != 0)
        font.setItalic (true);
    if ((styleFlags & juce::Font::underlined) != 0)
        font.setUnderline (true);
    return font;
}

juce::Font makeApplicationFont (float height, int styleFlags)
{
    juce::Typeface::Ptr typeface;
    {
        // The lock covers only the choice of face: the counted pointer copied here keeps it alive
        // if a load replaces it meanwhile. Bold falls back to the regular face when no bold one is
        // loaded.
        std::lock_guard<std::mutex> guard (fontLock);
        if (! usesSystemTypeface (fontLocale))
            if (auto* faces = ApplicationTypefaces::instance)
                typeface = ((styleFlags & juce::Font::bold) != 0 && faces->bold != nullptr) ? faces->bold
                                                                                             : faces->regular;
    }

    return makeFontFrom (typeface, height, styleFlags);
}

juce::Font makeApplicationFont (const ApplicationFontSet& fonts, float height, int styleFlags)
{
    juce::Typeface::Ptr typeface;
    if (! usesSystemTypeface (fonts.locale))
        typeface = ((styleFlags & juce::Font::bold) != 0 && fonts.bold != nullptr) ? fonts.bold : fonts.regular;

    return makeFontFrom (typeface, height, styleFlags);
}

ApplicationFontSet loadApplicationFontSet (const juce::File& resourcesFolder, float scale, const juce::String& locale)
{
    const auto fonts = resourcesFolder.getChildFile ("fonts");
    ApplicationFontSet set;
    set.regular = loadTypeface (fonts.getChildFile ("Roboto-Regular.ttf"));
    set.bold = loadTypeface (fonts.getChildFile ("Roboto-Bold.ttf"));
    // The same rule as in setFontScale, so a set that is used without being installed also has a
    // usable scale: -2 or NaN becomes 1.
    set.scale = std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
    set.locale = locale;
    return set;
}

void installApplicationFontSet (const ApplicationFontSet& fonts)
{
    {
        // Faces and locale change under one lock, so no font is made from the new faces under the
        // old locale.
        std::lock_guard<std::mutex> guard (fontLock);
        if (ApplicationTypefaces::instance == nullptr)
            ApplicationTypefaces::instance = new ApplicationTypefaces();

        ApplicationTypefaces::instance->regular = fonts.regular;
        ApplicationTypefaces::instance->bold = fonts.bold;
        fontLocale = fonts.locale;
    }
    setFontScale (fonts.scale);
}

juce::Font makeApplicationFont (float height, juce::Font::FontStyleFlags styleFlags)
{
    // The cast selects the int overload; without it this function would call itself without end.
    return makeApplicationFont (height, (int) styleFlags);
}

void setFontLocale (const juce::String& localeCode)
{
    std::lock_guard<std::mutex> guard (fontLock);
    fontLocale = localeCode;
}

void setFontScale (float scale)
{
    fontScale.store (std::isfinite (scale) && scale > 0.0f ? scale : 1.0f);
}

float getFontScale() noexcept
{
    return fontScale.load();
}
