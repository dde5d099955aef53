// The toolbar's application menu.

#include "ui/editor/ApplicationToolbarComponent.h"
#include "ui/editor/ProductManualLink.h"
#include "ui/editor/ThemeChoice.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/PopupMenuOptions.h"

#include <cmath>

namespace
{
// Each submenu counts up from its base plus one: themes from 201, languages from 301, zoom steps
// from 401. A list longer than 100 entries would run into the next range, and handleMenuResult()
// tests languages before themes. The fixed ids stay below 200 and above 0, since JUCE reports 0
// for a menu closed without a choice.
constexpr int audioMidiId = 1, aboutId = 4, helpId = 5, audioOptionsId = 7;
constexpr int themeBase = 200, languageBase = 300, zoomBase = 400;
constexpr int zoomLevels = 11;

// The code is compared exactly, so it must have the same case and hyphen as the locale codes
// passed in. The name holds UTF-8 bytes and has to go through fromUTF8().
struct LanguageName
{
    const char* code;
    const char* name;
};

// Some literals are split because a hex escape takes in every hex digit after it: without the
// break, "\xa7" followed by "ais" would read the "a" as part of the number.
const LanguageName languageNames[] = {
    { "en-uk", "English" },
    { "de-de", "Deutsch" },
    { "es-es", "Espa\xc3\xb1ol" },
    { "fr-fr", "Fran\xc3\xa7" "ais" },
    { "it-it", "Italiano" },
    { "ja-jp", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" },
    { "nl-nl", "Nederlands" },
    { "ru-ru", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9" },
    { "zh-cn", "\xe4\xb8\xad\xe6\x96\x87" },
    { "pt-br", "Portugu\xc3\xaas (BR)" },
    { "ko-kr", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4" },
    { "pl-pl", "Polski" },
    { "tr-tr", "T\xc3\xbcrk\xc3\xa7" "e" },
    { "pt-pt", "Portugu\xc3\xaas (PT)" },
    { "sv-se", "Svenska" },
    { "da-dk", "Dansk" },
    { "nb-no", "Norsk" },
    { "cs-cz", "\xc4\x8c" "e\xc5\xa1tina" },
};

// Level 0 gives 0.5, level 5 gives 1.0 and level 10 gives 1.5, matching the 50% to 150% labels in
// buildMenu().
float zoomFactorOf (int level) { return 0.5f + 0.1f * (float) level; }

// The zoom the menu ticks: the stored one, 1.0 when it is unusable.
float storedZoom (CorvaneAudioProcessor& processor)
{
    // A stored 2.0 or NaN therefore ticks 100%, while the stored value itself is left alone.
    const auto zoom = processor.getUiZoomFactor();
    return std::isfinite (zoom) && zoom >= 0.5f && zoom <= 1.5f ? zoom : 1.0f;
}
} // namespace

juce::String getBuiltInLanguageName (const juce::String& localeCode)
{
    for (const auto& entry : languageNames)
        if (localeCode == entry.code)
            return juce::String::fromUTF8 (entry.name);

    return {};
}

juce::PopupMenu ApplicationToolbarComponent::buildMenu()
{
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;

    // Looks up a translation and falls back to the built-in English text. A result that is empty
    // or equal to the key counts as not found, so a raw key never reaches the menu.
    auto text = [resolver] (const char* key, const juce::String& builtIn)
    {
        if (resolver != nullptr)
        {
            const auto resolved = resolver->resolve (key);
            if (resolved.isNotEmpty() && resolved != key)
                return resolved;
        }
        return builtIn;
    };

    juce::PopupMenu menu;

    // At most one of the two audio items appears. The Audio/MIDI hook wins when both are set, and
    // with neither set the separator is left out too.
    if (onShowAudioMidiSettings)
    {
        menu.addItem (audioMidiId, text ("$locales.application_toolbar.menu_audio_midi",
                                         juce::String::fromUTF8 ("Audio/MIDI Options\xe2\x80\xa6")));
        menu.addSeparator();
    }
    else if (onShowAudioOptions)
    {
        menu.addItem (audioOptionsId, text ("$locales.application_toolbar.menu_audio_options",
                                            juce::String::fromUTF8 ("Audio Options\xe2\x80\xa6")));
        menu.addSeparator();
    }

    const auto currentLocale = resources != nullptr ? resources->getCurrentLocale() : juce::String();
    juce::PopupMenu languages;
    for (size_t i = 0; i < availableLocales.size(); ++i)
    {
        const auto& code = availableLocales[i];
        auto name = getBuiltInLanguageName (code);
        // The key uses an underscore where the code has a hyphen, so "pt-br" looks up
        // language_name_pt_br. A code without a built-in name is listed as the bare code.
        if (name.isNotEmpty())
            name = text (("$locales.application_toolbar.language_name_" + code.replaceCharacter ('-', '_')).toRawUTF8(), name);
        else
            name = code;

        // The id carries the position in availableLocales, which handleMenuResult() indexes again,
        // so the list must keep its order while the menu is open.
        languages.addItem (languageBase + 1 + (int) i, name, true, code == currentLocale);
    }
    menu.addSubMenu (text ("$locales.application_toolbar.menu_language", "Language"), languages);

    juce::PopupMenu themes;
    // Emptied first so that without resources no theme id from an earlier menu can still match.
    menuThemeIds.clear();
    if (resources != nullptr)
    {
        const auto ids = resources->getThemeIds();
        menuThemeIds = ids;
        const auto current = resources->getCurrentThemeId();
        for (int i = 0; i < ids.size(); ++i)
        {
            // The label may be a key or missing. When resolving it gives nothing new, the theme id
            // is shown instead.
            const auto label = resources->getThemeLabel (ids[i]);
            auto name = resolver != nullptr ? resolver->resolve (label) : juce::String();
            if (name.isEmpty() || name == label)
                name = ids[i];
            themes.addItem (themeBase + 1 + i, name, true, ids[i] == current);
        }
    }
    menu.addSubMenu (text ("$locales.application_toolbar.menu_theme", "Theme"), themes);

    juce::PopupMenu zoom;
    const auto currentZoom = storedZoom (processor);
    // Compared with a tolerance because the float steps are not exact. A stored zoom between two
    // steps, such as 0.55, leaves every entry unticked.
    for (int level = 0; level < zoomLevels; ++level)
        zoom.addItem (zoomBase + 1 + level, juce::String (50 + 10 * level) + "%", true,
                      std::abs (currentZoom - zoomFactorOf (level)) < 0.001f);
    menu.addSubMenu (text ("$locales.application_toolbar.menu_zoom", "UI Zoom"), zoom);
    menu.addSeparator();

    menu.addItem (helpId, text ("$locales.application_toolbar.menu_help", juce::String::fromUTF8 ("Help\xe2\x80\xa6")));
    menu.addItem (checkForUpdatesId, text ("$locales.application_toolbar.menu_check_for_updates",
                                           juce::String::fromUTF8 ("Check For Updates\xe2\x80\xa6")));
    menu.addItem (aboutId, text ("$locales.application_toolbar.menu_about", juce::String::fromUTF8 ("About\xe2\x80\xa6")));

    return menu;
}

void ApplicationToolbarComponent::showMenu()
{
    if (resources == nullptr)
        return;

    auto* target = burgerButton != nullptr ? static_cast<juce::Component*> (burgerButton) : this;
    // The menu answers asynchronously, possibly after the toolbar is gone. The weak reference
    // turns that late answer into a no-op.
    juce::WeakReference<ApplicationToolbarComponent> weak (this);

    buildMenu().showMenuAsync (makePopupMenuOptions (target), [weak] (int id)
    {
        if (auto* self = weak.get())
            self->handleMenuResult (id);
    });
}

void ApplicationToolbarComponent::handleMenuResult (int id)
{
    // Hooks are optional, and calling an empty std::function would throw.
    auto call = [] (const std::function<void()>& hook)
    {
        if (hook)
            hook();
    };

    switch (id)
    {
        case audioMidiId: call (onShowAudioMidiSettings); return;
        case audioOptionsId: call (onShowAudioOptions); return;
        case aboutId: call (onShowAbout); return;
        case checkForUpdatesId: call (onCheckForUpdates); return;
        default: break;
    }

    if (id == helpId)
    {
        if (resources != nullptr)
            openProductManual (*resources, openUrl);
        return;
    }

    // With two or more locales, id 302 becomes index 1. The upper bound rejects ids past the end
    // of the list.
    if (id > languageBase && id <= languageBase + (int) availableLocales.size())
    {
        if (onLanguageChanged)
            onLanguageChanged (availableLocales[(size_t) (id - languageBase - 1)]);
        return;
    }

    if (resources != nullptr)
    {
        // The themes as the menu listed them.
        const auto ids = menuThemeIds;
        if (id > themeBase && id <= themeBase + ids.size())
        {
            // The index is the position in the list the menu showed, and that number, not the
            // theme id, goes to writeThemeChoice(). The theme is selected and written before the
            // hook runs, so listeners already find the new one.
            const auto index = id - themeBase - 1;
            resources->selectTheme (ids[index]);
            writeThemeChoice (processor.getParameters(), index);

            call (onThemeChanged);
            return;
        }
    }

    // Id 403 is level 2 and stores 0.7. Storing comes before the hook so that a listener reads the
    // new factor. An id of 0 matches no branch and changes nothing.
    if (id > zoomBase && id <= zoomBase + zoomLevels)
    {
        processor.setUiZoomFactor (zoomFactorOf (id - zoomBase - 1));
        call (onZoomChanged);
    }
}
