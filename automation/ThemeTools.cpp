/*
 * Turns pipe requests for theme, tint and locale into calls on the processor and its resource
 * manager, and reports the current look back. A theme or locale change runs in a fixed order:
 * check the words, switch the resources, store the choice, then notify the UI-reload listeners, so
 * a refused or failed switch stores and announces nothing. The tint differs, being applied by a
 * message posted to the message thread after the request is answered. The getters keep no state of
 * their own and derive their answer from the active namespaces and the effective tint.
 */
#include "automation/ThemeTools.h"

#include "automation/RequestValues.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ThemeTint.h"
#include "ui/editor/ThemeChoice.h"
#include "ui/resources/ResourceManager.h"

namespace themetools
{
namespace
{
    // The new object is handed to a var, which owns it by reference count. The keys are set after
    // "success", so a key of that name would replace the true.
    juce::var makeObjectReply (std::initializer_list<std::pair<const char*, juce::var>> keys)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        for (const auto& [key, value] : keys)
            object->setProperty (key, value);
        return juce::var (object);
    }

    /** The reply's first error for the request's words, or empty when they are valid. */
    juce::String themeRequestError (const juce::String& style, const juce::String& brightness, const juce::String& accent)
    {
        // Absence is tested before the values, so an empty word gets the message listing the
        // choices instead of "Invalid style: " with nothing behind it. The comparisons are
        // case-sensitive, so callers lower the words first.
        if (style.isEmpty() || brightness.isEmpty())
            return "Missing 'style' (neumorphic|accessible) and/or 'brightness' (light|dark) parameters";
        if (style != "neumorphic" && style != "accessible")
            return "Invalid style: " + style + ". Must be 'neumorphic' or 'accessible'";
        if (brightness != "light" && brightness != "dark")
            return "Invalid brightness: " + brightness + ". Must be 'light' or 'dark'";
        if (accent.isNotEmpty() && accent != "wasp")
            return "Invalid accent: " + accent + ". Must be 'wasp' or omitted";
        // Reached with each word valid by itself, so only the combination is judged here:
        // "neumorphic", "dark" and "wasp" fail at this point.
        if (accent == "wasp" && (style != "accessible" || brightness != "dark"))
            return "Accent 'wasp' is only valid with style 'accessible' and brightness 'dark'";
        return {};
    }
}

juce::String themeIdFor (const juce::String& style, const juce::String& brightness, const juce::String& accent)
{
    // The check runs again here so that a direct caller cannot get an id for a bad combination.
    // "accessible", "dark" and an empty accent give "accessible-dark".
    if (themeRequestError (style, brightness, accent).isNotEmpty())
        return {};

    // The brightness can be left out of this id because the check lets "wasp" through with dark
    // only.
    if (accent == "wasp")
        return "accessible-wasp";

    return style + "-" + brightness;
}

juce::String normaliseTintText (const juce::String& colourText)
{
    auto text = colourText;
    // Removes every leading '#', so "##12AB34" goes on as "12AB34" and leaves as "ff12AB34".
    while (text.startsWithChar ('#'))
        text = text.substring (1);

    // Six characters carry no alpha, so full opacity is put in front to reach the AARRGGBB form.
    if (text.length() == 6)
        return "ff" + text;

    // Only the length is judged: "#FFF" leaves three characters and gives the empty string that
    // the caller answers as an error.
    return text.length() == 8 ? text : juce::String();
}

void handleSetTheme (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto style = requestvalues::readText (request, "style").toLowerCase();
    const auto brightness = requestvalues::readText (request, "brightness").toLowerCase();
    const auto accent = requestvalues::readText (request, "accent").toLowerCase();

    if (const auto error = themeRequestError (style, brightness, accent); error.isNotEmpty())
    {
        reply (CommandInterface::makeResponse (false, error));
        return;
    }

    const auto resources = ci.processor.getEditorSide().getResourceManager();
    if (resources == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "ResourceManager not available"));
        return;
    }

    const auto themeId = themeIdFor (style, brightness, accent);
    // The id cannot be empty here, since the same three words passed the check above. Activation
    // comes before the parameter is written, so a failure leaves the stored choice as it was.
    if (! resources->activateTheme (themeId))
    {
        reply (CommandInterface::makeResponse (false, "Failed to activate theme: " + themeId));
        return;
    }

    // The choice is stored as the theme's position in the manager's id list, so the order of that
    // list gives the number its meaning. Listeners are notified last and find both the resources
    // and the parameter already changed.
    writeThemeChoice (ci.processor.getParameters(), resources->getThemeIds().indexOf (themeId));
    ci.processor.notifyUiReloadListeners();

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("style", style);
    object->setProperty ("brightness", brightness);
    if (accent.isNotEmpty())
        object->setProperty ("accent", accent);
    object->setProperty ("theme", themeId);
    reply (juce::var (object));
}

void handleGetTheme (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto resources = ci.processor.getEditorSide().getResourceManager();
    if (resources == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "ResourceManager not available"));
        return;
    }

    const auto namespaces = resources->getActiveNamespaces();
    bool accessible = false, dark = false, wasp = false;
    juce::Array<juce::var> names;

    // Several namespaces can be active at once, so each flag stays set once one name matches.
    // Without a match the reply reads neumorphic and light.
    for (const auto& name : namespaces)
    {
        accessible = accessible || name.contains ("accessible");
        dark = dark || name.contains ("dark");
        wasp = wasp || name == "accessible-wasp";
        names.add (name);
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("style", accessible ? "accessible" : "neumorphic");
    object->setProperty ("brightness", dark ? "dark" : "light");
    if (wasp)
        object->setProperty ("accent", "wasp");
    object->setProperty ("active_namespaces", names);
    reply (juce::var (object));
}

void handleSetTintColour (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto colourText = normaliseTintText (requestvalues::readText (request, "colour"));
    if (colourText.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "colour must be RRGGBB or AARRGGBB hex"));
        return;
    }

    // Characters that are no hex digits are skipped, as the parser does.
    const auto argb = (juce::uint32) colourText.getHexValue32();

    // The message may arrive after the editor, or in a plug-in the processor, has gone. Both
    // end on the message thread, where this runs too, so the lifetime check is the last word.
    auto* processor = &ci.processor;
    // The lambda captures the processor pointer, the lifetime and the colour by value, but not ci,
    // and touches the pointer only after the lifetime check.
    juce::MessageManager::callAsync ([processor, lifetime = ci.processor.getLifetime(), argb]
    {
        const auto owner = lifetime.lock();
        if (owner != nullptr && owner->isAlive())
            processor->applyTintPreset (juce::Colour (argb), true, true, true);
    });

    // Sent before the posted message has run, so it confirms the accepted text; a tint query right
    // after it may still give the old colour.
    reply (makeObjectReply ({ { "colour", colourText } }));
}

void handleGetTintColour (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto argb = ci.processor.getThemeTint().getEffectiveColour().getARGB();
    // Hex conversion drops leading zeros, so the padding restores them: 0x0012ab34 gives "12ab34"
    // and is sent as "0012ab34".
    reply (makeObjectReply ({ { "colour", juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8) } }));
}

void handleSetLocale (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto locale = requestvalues::readText (request, "locale");
    if (locale.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing 'locale' parameter"));
        return;
    }

    const auto resources = ci.processor.getEditorSide().getResourceManager();
    if (resources == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "ResourceManager not available"));
        return;
    }

    // The switch has to succeed before the locale is stored, so a name the manager refuses never
    // becomes the selected one.
    if (! resources->switchLocale (locale))
    {
        reply (CommandInterface::makeResponse (false, "Failed to switch to locale: " + locale));
        return;
    }

    ci.processor.setSelectedLocale (locale);
    ci.processor.notifyUiReloadListeners();
    reply (makeObjectReply ({ { "locale", locale } }));
}
}
