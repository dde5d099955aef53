/*
 * Checks which typeface, style flags and height a font request gets as the loaded files and the
 * locale change, and how the scale treats bad values. The face tests load a Resources folder first
 * and then ask makeApplicationFont for a font, because a load replaces the faces used by later
 * requests. The typeface name then tells whether a bundled face or JUCE's default sans serif was
 * chosen. Broken setups are built in a temporary folder, so the shipped resources are only read.
 */
#include "ui/resources/ApplicationFonts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace applicationfontstest
{
const juce::File shippedResources = juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");

// The font state is process-wide; every test leaves it as a fresh process has it.
class ApplicationFonts : public testing::Test
{
protected:
    // GoogleTest calls this even after a failed ASSERT ends a test early, so a CJK locale or a
    // partly filled font folder can't carry over into the next test.
    void TearDown() override
    {
        setFontLocale ("en-uk");
        setFontScale (1.0f);
        loadApplicationTypefaces (shippedResources);
    }

    static bool usesResourceFace (const juce::Font& font) { return font.getTypefaceName() == "Roboto"; }
    static bool usesDefaultFace (const juce::Font& font)
    {
        return font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName();
    }
};

TEST_F (ApplicationFonts, ResourceFacesCarryBoldThemselves)
{
    loadApplicationTypefaces (shippedResources);

    const auto regular = makeApplicationFont (14.0f);
    EXPECT_TRUE (usesResourceFace (regular));
    EXPECT_FALSE (regular.isBold());
    EXPECT_FLOAT_EQ (regular.getHeight(), 14.0f);

    const auto bold = makeApplicationFont (20.0f, juce::Font::bold);
    EXPECT_TRUE (usesResourceFace (bold));
    // The style name comes from the typeface picked, so this tells the bold face from the regular
    // one.
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (bold.getHeight(), 20.0f);

    const auto underlined = makeApplicationFont (12.0f, juce::Font::underlined | juce::Font::bold);
    EXPECT_TRUE (usesResourceFace (underlined));
    EXPECT_TRUE (underlined.isUnderlined());
    EXPECT_TRUE (underlined.isBold());

    EXPECT_TRUE (makeApplicationFont (12.0f, juce::Font::italic).isItalic());
}

TEST_F (ApplicationFonts, CjkLocalesUseTheDefaultFaceWithStyleFlags)
{
    loadApplicationTypefaces (shippedResources);

    // Mixed case and optional region or script parts show that the language part alone decides,
    // whatever its case.
    for (const auto* locale : { "ja", "JA-jp", "ko-KR", "zh", "Zh-Hans" })
    {
        setFontLocale (locale);
        const auto font = makeApplicationFont (16.0f, juce::Font::bold | juce::Font::italic | juce::Font::underlined);
        EXPECT_TRUE (usesDefaultFace (font)) << locale;
        EXPECT_TRUE (font.isBold() && font.isItalic() && font.isUnderlined()) << locale;
        EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    }

    // "jam" starts with the letters of "ja" but is another language, so comparing just the first
    // two letters would fail here. An empty locale keeps the resource face.
    for (const auto* locale : { "en-uk", "jam", "de", "" })
    {
        setFontLocale (locale);
        EXPECT_TRUE (usesResourceFace (makeApplicationFont (16.0f))) << locale;
    }
}

TEST_F (ApplicationFonts, MissingOrBrokenFontFilesFallBack)
{
    testsupport::TempFolder folder;

    // No "fonts" folder: a load removes the faces loaded before.
    loadApplicationTypefaces (shippedResources);
    loadApplicationTypefaces (folder.get());
    EXPECT_TRUE (usesDefaultFace (makeApplicationFont (12.0f)));
    const auto bold = makeApplicationFont (12.0f, juce::Font::bold);
    EXPECT_TRUE (usesDefaultFace (bold));
    EXPECT_TRUE (bold.isBold());

    // Only the regular face: bold requests get it, not made bold.
    folder["fonts"].createDirectory();
    ASSERT_TRUE (shippedResources.getChildFile ("fonts/Roboto-Regular.ttf")
                     .copyFileTo (folder["fonts/Roboto-Regular.ttf"]));
    loadApplicationTypefaces (folder.get());
    const auto regularOnly = makeApplicationFont (12.0f, juce::Font::bold);
    EXPECT_TRUE (usesResourceFace (regularOnly));
    EXPECT_FALSE (regularOnly.isBold());

    // A file that is no font is reported and not used.
    folder["fonts/Roboto-Regular.ttf"].replaceWithText ("not a font");
    folder["fonts/Roboto-Bold.ttf"].replaceWithText ("");
    // Capture starts after the earlier loads, so the text compared below comes from this load
    // alone. It holds one line, for the regular file; the empty bold file adds none.
    testsupport::StderrCapture capture;
    loadApplicationTypefaces (folder.get());
    EXPECT_EQ (capture.finish(), "[Resources] ERROR: Failed to load typeface "
                                     + folder["fonts/Roboto-Regular.ttf"].getFullPathName().toStdString() + "\n");
    EXPECT_TRUE (usesDefaultFace (makeApplicationFont (12.0f)));
}

TEST_F (ApplicationFonts, ScaleFallsBackToOneForNonPositiveValues)
{
    // NaN compares false with everything, so a plain "scale <= 0" test would let it through. The
    // expected 1 pins that case down.
    const std::pair<float, float> cases[] = {
        { 1.5f, 1.5f }, { 0.75f, 0.75f }, { 0.0f, 1.0f }, { -2.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
    };
    for (const auto& [given, expected] : cases)
    {
        setFontScale (given);
        EXPECT_FLOAT_EQ (getFontScale(), expected) << given;
    }
}
} // namespace
