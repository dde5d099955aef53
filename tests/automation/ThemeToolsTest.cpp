/*
 * Runs the theme, tint colour and locale commands through the command interface of a real editor
 * with plain tabs. Replies are compared as exact text, and the tests then look at what changed:
 * active namespaces, the app_theme and tint parameters, the saved settings, the number of reloads
 * and, in one test, the rendered pixels. A theme or locale is in force when its reply arrives. A
 * tint colour is only posted as a message, so the tests must pump the message loop before they
 * read it back.
 */
#include "automation/CommandInterface.h"
#include "automation/ThemeTools.h"
#include "common/UserSettingsKeys.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/resources/ResourceManager.h"

#include "automation/PipeTestSupport.h"
#include "support/MessagePump.h"
#include "support/PngCapture.h"
#include "support/RunInResourceCopy.h"
#include "ui/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace themetoolstest
{
using editortest::ReloadCounter;

/** A real editor (plain tabs) whose own command interface the tools run on. */
struct AppearanceTools : testing::Test
{
    // The order of the members is needed: processor refers into fixture, resources comes from the
    // processor, and editor is opened from the fixture. Destruction runs in reverse, so the editor
    // goes first.
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    std::shared_ptr<ResourceManager> resources = processor.getEditorSide().getResourceManager();
    std::unique_ptr<CorvaneAudioProcessorEditor> editor = fixture.openEditor();

    /** The reply to one request through the command table, as one-line JSON. */
    juce::String send (const juce::String& requestJson)
    {
        juce::var result;
        int replies = 0;
        // The callback writes to locals by reference, which holds only because these tools reply
        // during the call. The count is checked straight afterwards, without pumping messages.
        editor->getCommandInterface()->executeCommand (requestJson, [&] (const juce::var& value)
        {
            result = value;
            ++replies;
        });
        EXPECT_EQ (replies, 1) << requestJson;
        return juce::JSON::toString (result, true);
    }

    static juce::String error (const juce::String& text)
    {
        return juce::JSON::toString (CommandInterface::makeResponse (false, text), true);
    }

    // Gives -1 when the parameter is missing or is no choice. No choice has that index, so a
    // comparison with a real one then fails.
    int themeChoice() const
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameters().getParameter ("app_theme"));
        return choice != nullptr ? choice->getIndex() : -1;
    }

    // The normalised value from 0 to 1. The id must exist, as the result of the lookup is not
    // checked.
    float parameterValue (const char* id) const { return processor.getParameters().getParameter (id)->getValue(); }
};

TEST_F (AppearanceTools, SetThemeChecksItsWordsInOrderAndChangesNothingOnAnError)
{
    ASSERT_NE (editor->getCommandInterface(), nullptr);
    const auto before = resources->getActiveNamespaces();
    ReloadCounter reloads (processor);

    // The checks run in this order: both words present, style, brightness, accent, then the
    // combination. The third request has two bad words and is told of the style alone. "Grey" and
    // "Blue" come back in lower case, so the words are lowered before they are tested.
    const struct { const char* request; const char* error; } cases[] = {
        { R"({"command": "set_theme", "style": "accessible"})",
          "Missing 'style' (neumorphic|accessible) and/or 'brightness' (light|dark) parameters" },
        { R"({"command": "set_theme", "brightness": "dark"})",
          "Missing 'style' (neumorphic|accessible) and/or 'brightness' (light|dark) parameters" },
        { R"({"command": "set_theme", "style": "retro", "brightness": "grey"})",
          "Invalid style: retro. Must be 'neumorphic' or 'accessible'" },
        { R"({"command": "set_theme", "style": "Neumorphic", "brightness": "Grey"})",
          "Invalid brightness: grey. Must be 'light' or 'dark'" },
        { R"({"command": "set_theme", "style": "neumorphic", "brightness": "dark", "accent": "Blue"})",
          "Invalid accent: blue. Must be 'wasp' or omitted" },
        { R"({"command": "set_theme", "style": "neumorphic", "brightness": "dark", "accent": "wasp"})",
          "Accent 'wasp' is only valid with style 'accessible' and brightness 'dark'" },
        { R"({"command": "set_theme", "style": "accessible", "brightness": "light", "accent": "wasp"})",
          "Accent 'wasp' is only valid with style 'accessible' and brightness 'dark'" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (send (c.request), error (c.error)) << c.request;

    EXPECT_EQ (resources->getActiveNamespaces(), before);
    // Index 1 is the choice at the start, neumorphic-dark, so an unchanged 1 means that no refused
    // request touched the parameter.
    EXPECT_EQ (themeChoice(), 1);
    EXPECT_EQ (reloads.count.load(), 0);
}

TEST_F (AppearanceTools, SetThemeActivatesEachThemeOfTheTableAndSelectsItsChoice)
{
    // The position of an id in this list is also its index in the app_theme parameter, so the two
    // must keep the same order.
    const auto ids = resources->getThemeIds();

    // The start is neumorphic-dark and each row differs from the one before, so each request is a
    // real switch. The second row proves that letter case is ignored, and the third that an empty
    // accent means none.
    const struct { const char* style; const char* brightness; const char* accent; const char* theme; } rows[] = {
        { "neumorphic", "light", nullptr, "neumorphic-light" },
        { "Accessible", "DARK", "Wasp", "accessible-wasp" },
        { "neumorphic", "dark", "", "neumorphic-dark" },
        { "accessible", "light", nullptr, "accessible-light" },
        { "accessible", "dark", nullptr, "accessible-dark" },
    };

    for (const auto& row : rows)
    {
        ASSERT_TRUE (ids.contains (row.theme)) << "the resources must list " << row.theme;

        auto request = juce::String ("{\"command\": \"set_theme\", \"style\": \"") + row.style + "\", \"brightness\": \""
                       + row.brightness + "\"";
        // A null accent leaves the key out altogether, so an absent and an empty accent are two
        // different requests.
        if (row.accent != nullptr)
            request << ", \"accent\": \"" << row.accent << "\"";
        request << "}";

        // A new counter for each row, so the expected count is 1 for one switch and not a running
        // total.
        ReloadCounter reloads (processor);
        // A juce::String made from a null pointer is empty, so rows without an accent need no case
        // of their own.
        const auto accent = juce::String (row.accent).toLowerCase();
        const auto expected = "{\"success\": true, \"style\": \"" + juce::String (row.style).toLowerCase()
                              + "\", \"brightness\": \"" + juce::String (row.brightness).toLowerCase() + "\", "
                              + (accent.isNotEmpty() ? "\"accent\": \"" + accent + "\", " : juce::String())
                              + "\"theme\": \"" + row.theme + "\"}";

        EXPECT_EQ (send (request), expected);
        EXPECT_EQ (resources->getCurrentThemeId(), row.theme);
        EXPECT_EQ (themeChoice(), ids.indexOf (row.theme)) << row.theme;
        EXPECT_EQ (reloads.count.load(), 1) << "the editor, toolbar and tabs take the new resources up";
        EXPECT_EQ (editor->getProgressDialog(), nullptr) << "no dialog, unlike the toolbar's switch";
    }

    // The last row leaves one namespace: a switch replaces the former namespaces and does not add
    // to them.
    EXPECT_EQ (resources->getActiveNamespaces(), juce::StringArray ({ "accessible-dark" }));
}

// A host records and saves a change from the plug-in only inside a gesture, as the toolbar
// menu's choice comes; the pipe's choice must come the same way.
TEST_F (AppearanceTools, SetThemeTellsTheHostOfTheChoiceInsideOneGesture)
{
    // Neither row asks for the theme that is current at that point, so the host has a real change
    // to hear of.
    const struct { const char* style; const char* brightness; } rows[] = {
        { "accessible", "dark" },
        { "neumorphic", "light" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.style + juce::String (" ") + row.brightness);
        // A new recorder for each row. The whole list is compared, so a second gesture or a change
        // to another parameter would fail too.
        editortest::HostRecorder host (processor);
        send (juce::String ("{\"command\": \"set_theme\", \"style\": \"") + row.style + "\", \"brightness\": \""
              + row.brightness + "\"}");

        EXPECT_EQ (host.events, juce::StringArray ({ "begin app_theme", "change app_theme", "end app_theme" }))
            << host.events.joinIntoString (", ");
    }
}

TEST_F (AppearanceTools, GetThemeReadsTheActiveNamespaceNames)
{
    // A name containing "accessible" sets the style and one containing "dark" the brightness;
    // without them the answer is neumorphic and light. In the last case "Accessible-Dark" fails
    // both tests because of its capitals. The style then comes from "my-accessible-wasp", which
    // has no "dark" in it and is not the exact name that gives the accent.
    const struct { juce::StringArray namespaces; const char* reply; } cases[] = {
        { { "neumorphic-dark", "neumorphic-dark-desaturated" },
          R"({"success": true, "style": "neumorphic", "brightness": "dark", "active_namespaces": ["neumorphic-dark", "neumorphic-dark-desaturated"]})" },
        { { "accessible-dark", "accessible-wasp" },
          R"({"success": true, "style": "accessible", "brightness": "dark", "accent": "wasp", "active_namespaces": ["accessible-dark", "accessible-wasp"]})" },
        { {}, R"({"success": true, "style": "neumorphic", "brightness": "light", "active_namespaces": []})" },
        // Substring tests, case-sensitive; the accent only for the exact name.
        { { "Accessible-Dark", "my-accessible-wasp" },
          R"({"success": true, "style": "accessible", "brightness": "light", "active_namespaces": ["Accessible-Dark", "my-accessible-wasp"]})" },
    };

    for (const auto& c : cases)
    {
        // Set directly and not through a theme, so that combinations of names can be tried that no
        // theme needs to have.
        resources->setActiveNamespaces (c.namespaces);
        EXPECT_EQ (send (R"({"command": "get_theme"})"), c.reply);
    }

    // A theme id without "dark" in any of its namespaces reads as light, whatever its name.
    resources->setActiveNamespaces ({ "neumorphic-dark" });
    // Selecting this theme drops the dark namespace set just before and leaves the list empty, so
    // both words of the reply are the defaults.
    ASSERT_TRUE (resources->selectTheme ("neumorphic-light"));
    EXPECT_EQ (send (R"({"command": "get_theme"})"),
               R"({"success": true, "style": "neumorphic", "brightness": "light", "active_namespaces": []})");
}

TEST_F (AppearanceTools, AFailedActivationKeepsThePreviousTheme)
{
    // True means the test was run in a copy of the resources, so this run must stop before it
    // overwrites a file. The empty lambda leaves the copy intact, because the first load has to
    // succeed and the damage comes later.
    if (testsupport::ranInCopyWithResources ([] (const juce::File&) {}))
        return;

    const auto before = resources->getActiveNamespaces();
    const auto themeBefore = resources->getCurrentThemeId();
    // Fixes the starting point on which the choice index 1 and the last reply below rely.
    ASSERT_EQ (themeBefore, "neumorphic-dark");

    // The copy's own resources: the next load cannot parse them.
    ASSERT_TRUE (resources->getResourcesFolder().getChildFile ("components.yaml").replaceWithText ("a: [unclosed"));

    ReloadCounter reloads (processor);
    EXPECT_EQ (send (R"({"command": "set_theme", "style": "accessible", "brightness": "light"})"),
               error ("Failed to activate theme: accessible-light"));

    // The failure must leave no half-made switch: namespaces, theme id and parameter stay as they
    // were, and no reload is announced.
    EXPECT_EQ (resources->getActiveNamespaces(), before);
    EXPECT_EQ (resources->getCurrentThemeId(), themeBefore);
    EXPECT_EQ (themeChoice(), 1);
    EXPECT_EQ (reloads.count.load(), 0);
    EXPECT_EQ (send (R"({"command": "get_theme"})"),
               R"({"success": true, "style": "neumorphic", "brightness": "dark", "active_namespaces": ["neumorphic-dark", "neumorphic-dark-desaturated"]})");
}

TEST_F (AppearanceTools, TintColoursAreCheckedAndTakenUpOneMessageLater)
{
    EXPECT_EQ (send (R"({"command": "get_tint_colour"})"), R"({"success": true, "colour": "ffffffff"})")
        << "the tint is off by default";

    // Leading # signs do not count towards the length. The requests leave 5, 0, 0 and 10
    // characters, where only 6 or 8 are accepted.
    const struct { const char* request; const char* reply; } refused[] = {
        { R"({"command": "set_tint_colour", "colour": "12345"})", nullptr },
        { R"({"command": "set_tint_colour"})", nullptr },
        { R"({"command": "set_tint_colour", "colour": "#"})", nullptr },
        { R"({"command": "set_tint_colour", "colour": "ff00ff00ff"})", nullptr },
    };
    for (const auto& c : refused)
        EXPECT_EQ (send (c.request), error ("colour must be RRGGBB or AARRGGBB hex")) << c.request;

    // The tint must be on for get_tint_colour to answer with its colour; while it is off the
    // answer is white.
    processor.setTintEnabled (true);

    // Green first: its hue is what a grey must leave in place.
    EXPECT_EQ (send (R"({"command": "set_tint_colour", "colour": "##00ff00"})"), R"({"success": true, "colour": "ff00ff00"})");
    // Both leading # signs were dropped above, and ff was put in front of the six digits as a full
    // alpha.
    EXPECT_NE (parameterValue ("tint_saturation"), 1.0f) << "nothing changes before the message runs";
    // Pure green has full saturation and a hue of 120 of 360 degrees, which is one third.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return parameterValue ("tint_saturation") == 1.0f; }, 2000));
    EXPECT_NEAR (parameterValue ("tint_hue"), 1.0f / 3.0f, 1.0e-4f);

    // Equal channels mean a saturation of 0. A grey has no hue of its own and would read as 0,
    // which is red, so the one third from green must survive.
    EXPECT_EQ (send (R"({"command": "set_tint_colour", "colour": "#808080"})"), R"({"success": true, "colour": "ff808080"})");
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return parameterValue ("tint_saturation") == 0.0f; }, 2000));
    EXPECT_NEAR (parameterValue ("tint_hue"), 1.0f / 3.0f, 1.0e-4f) << "a grey shifts no hue";

    // Letters that are no hex digits pass the length test and are skipped: 00ff0000 is red.
    EXPECT_EQ (send (R"({"command": "set_tint_colour", "colour": "zz0000"})"), R"({"success": true, "colour": "ffzz0000"})");
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return parameterValue ("tint_saturation") == 1.0f; }, 2000));
    EXPECT_EQ (parameterValue ("tint_hue"), 0.0f);
    // The brightness limit gives 0.9 * 255 = 229.5, rounded to 230, which is e6. The alpha is full
    // again, although the text sent was read with an alpha of 00.
    EXPECT_EQ (send (R"({"command": "get_tint_colour"})"), R"({"success": true, "colour": "ffe60000"})");

    // The letter case the client sent; the brightness is held to 0.9.
    EXPECT_EQ (send (R"({"command": "set_tint_colour", "colour": "#0000FF"})"), R"({"success": true, "colour": "ff0000FF"})");
    // Sent before any message has run, so blue and red are both waiting. Red must win because it
    // was posted last.
    EXPECT_EQ (send (R"({"command": "set_tint_colour", "colour": "#FF0000"})"), R"({"success": true, "colour": "ffFF0000"})");
    bool bothApplied = false; // a message posted after the two tints runs after them
    // Waiting for the saturation would not do here: it is 1 before, between and after the two
    // tints, so the wait would end before either had run.
    juce::MessageManager::callAsync ([&bothApplied] { bothApplied = true; });
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&bothApplied] { return bothApplied; }, 5000));
    EXPECT_EQ (send (R"({"command": "get_tint_colour"})"), R"({"success": true, "colour": "ffe60000"})");

    // Switched off, the answer is white again, whatever tint was set before.
    processor.setTintEnabled (false);
    EXPECT_EQ (send (R"({"command": "get_tint_colour"})"), R"({"success": true, "colour": "ffffffff"})");
}

TEST (AppearanceToolsLifetime, ATintMessageOutlivingItsProcessorDoesNothing)
{
    pipetestsupport::ScopedSocketFolder sockets;
    editortest::ScopedPlainTabs tabs;
    // Held by a pointer so that the processor can be destroyed in the middle of the test, while
    // the message is still waiting.
    auto fixture = std::make_unique<editortest::ProcessorInFreshHome>();
    auto editor = fixture->openEditor();

    int replies = 0;
    // Only a success is counted. It shows that the colour was accepted, so that there is a message
    // left to outlive the processor.
    themetools::handleSetTintColour (*editor->getCommandInterface(), juce::JSON::parse (R"({"colour": "ff0000"})"),
                                     [&] (const juce::var& reply) { replies += (bool) reply["success"] ? 1 : 0; });
    EXPECT_EQ (replies, 1);

    // The editor works on the processor and must go first. The pumping afterwards lets the waiting
    // message run with both gone; nothing is asserted after it, and the test passes if that run
    // does no harm.
    editor.reset();
    fixture.reset();
    testsupport::pumpMessagesFor (50);
}

TEST_F (AppearanceTools, SetLocaleMatchesTheCodeExactlyAndSavesIt)
{
    auto& settings = fixture.settings();
    // A marker value: if a refused request saved anything, it would be overwritten.
    settings.setValue (settingskeys::selectedLocale, "kept");

    EXPECT_EQ (send (R"({"command": "set_locale"})"), error ("Missing 'locale' parameter"));
    // No letter case is ignored here, unlike the words of set_theme: EN-UK is refused while en-uk
    // is accepted below.
    EXPECT_EQ (send (R"({"command": "set_locale", "locale": "EN-UK"})"), error ("Failed to switch to locale: EN-UK"));
    EXPECT_EQ (send (R"({"command": "set_locale", "locale": "xx-xx"})"), error ("Failed to switch to locale: xx-xx"));
    EXPECT_EQ (settings.getValue (settingskeys::selectedLocale), "kept");

    ReloadCounter reloads (processor);
    EXPECT_EQ (send (R"({"command": "set_locale", "locale": "en-uk"})"), R"({"success": true, "locale": "en-uk"})");
    // One reload for the accepted locale. The counter was made after the refused requests, so it
    // covers this switch alone.
    EXPECT_EQ (reloads.count.load(), 1);
    EXPECT_EQ (resources->getCurrentLocale(), "en-uk");

    // Saved at once: the file on disk holds it.
    juce::PropertiesFile::Options xml;
    xml.storageFormat = juce::PropertiesFile::storeAsXML;
    // A second PropertiesFile loads from disk when it is made, so it sees only what was written
    // out and not the value that settings still holds in memory.
    juce::PropertiesFile reread (settings.getFile(), xml);
    EXPECT_EQ (reread.getValue (settingskeys::selectedLocale), "en-uk");
}
// Counts the pixels that are not exactly equal, without a tolerance for small differences in
// colour.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    // Images of different size count as different in every pixel of the first. This also keeps the
    // loops below from reading outside the second image.
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();

    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return different;
}

TEST (AppearanceToolsPicture, ANewThemeRepaintsTheWholeEditor)
{
    pipetestsupport::ScopedSocketFolder sockets;
    // Plain tabs: an editor that is not on screen leaves its tabs' rebuild for when they show.
    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    auto& ci = *editor->getCommandInterface();

    // Drawing over black gives both pictures the same ground, so transparent places do not differ
    // by chance.
    const auto before = testsupport::renderOver (*editor, juce::Colours::black);

    juce::var result;
    ci.executeCommand (R"({"command": "set_theme", "style": "accessible", "brightness": "dark", "accent": "wasp"})",
                       [&] (const juce::var& value) { result = value; });
    // Stops here if the switch failed, as comparing the pictures would then say nothing about
    // repainting.
    ASSERT_EQ (result["theme"].toString(), "accessible-wasp") << juce::JSON::toString (result);
    // Lets the messages that follow the switch run before the second picture is taken.
    testsupport::pumpMessagesFor (100);

    const auto after = testsupport::renderOver (*editor, juce::Colours::black);
    // Saved before the comparison, so the pictures are there to look at when it fails. More than
    // one pixel in twenty must differ: for an editor of 1000 by 600 that is over 30000 pixels, far
    // more than one repainted control would give.
    testsupport::savePng (before, "set-theme-before.png");
    testsupport::savePng (after, "set-theme-after.png");

    // The toolbar, the tab bar and the background behind the (plain) tabs take the new colours.
    EXPECT_GT (countDifferentPixels (before, after), before.getWidth() * before.getHeight() / 20);
}
} // namespace themetoolstest
