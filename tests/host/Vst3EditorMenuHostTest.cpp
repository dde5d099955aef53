// The hosted editor's toolbar menu, driven as a user drives it: a click on the menu button and
// keys through the X server. What it chooses must reach the host as parameter values.

#include "HostedEditor.h"
#include "HostedInstrument.h"
#include "XScreen.h"
#include "standalone/RealXInput.h"
#include "support/MessagePump.h"
#include "support/OwnDisplay.h"
#include "support/TestSupport.h"

#include "ui/resources/ResourceManager.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vst3editormenuhosttest
{
using hostedinstrument::HostedInstrument;
using hostedinstrument::LocalInstrument;

/** What the host hears of one parameter, in order: "begin", "change", "end". */
struct ParameterEvents : juce::AudioProcessorListener
{
    explicit ParameterEvents (int indexToWatch) : index (indexToWatch) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { add (i, "change"); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { add (i, "begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { add (i, "end"); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void add (int i, const char* what)
    {
        if (i == index)
            heard.add (what);
    }

    int index;
    juce::StringArray heard;
};

juce::AudioProcessorParameter* hostedParameter (HostedInstrument& instrument, const char* id)
{
    const auto found = instrument.byId.find (juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu));
    return found != instrument.byId.end() ? found->second : nullptr;
}

TEST (Vst3EditorMenu, AThemeChosenFromTheToolbarMenuIsTheHostsThemeParameter)
{
    testsupport::ScopedUserDataFolder home;
    xscreen::Screen screen;
    ASSERT_TRUE (screen.isOpen()) << "no X display";

    LocalInstrument local;
    ASSERT_TRUE (local.ok);
    const auto places = hostededitor::toolbarPlaces (*local.processor);
    ASSERT_FALSE (places.menu.isEmpty());
    const auto themeIds = local.processor->getEditorSide().getResourceManager()->getThemeIds();
    ASSERT_GE (themeIds.size(), 4);
    ASSERT_EQ (themeIds[3], "accessible-dark");

    juce::VST3PluginFormat format;
    HostedInstrument hosted (format, juce::AudioChannelSet::stereo());
    ASSERT_TRUE (hosted.ready());
    auto* theme = hostedParameter (hosted, "app_theme");
    ASSERT_NE (theme, nullptr);
    ASSERT_EQ (theme->getCurrentValueAsText(), "Neumorphic Dark");

    auto editor = hostededitor::openEditor (hosted, { 0, 0 });
    ASSERT_NE (editor, nullptr);
    auto* window = editor->getPeer()->getNativeHandle();
    screen.keepContents (window);
    ASSERT_TRUE (hostededitor::settledPicture (screen, window, places.play).isValid()) << "the editor never drew its toolbar";

    // The menu's windows are the module's own; keys typed into the editor go to the open menu.
    const auto before = screen.windowsOfThisProcess();
    const auto newWindows = [&]
    {
        auto now = screen.windowsOfThisProcess();
        return (int) std::count_if (now.begin(), now.end(), [&] (void* w) { return std::find (before.begin(), before.end(), w) == before.end(); });
    };
    const auto type = [&] (unsigned long key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            screen.pressKey (window, places.menu.getCentre(), key);
        testsupport::pumpMessagesFor (20);
    };

    ParameterEvents events (theme->getParameterIndex());
    hosted.plugin->addListener (&events);

    screen.click (window, places.menu.getCentre());
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return newWindows() == 1; }, 3000)) << "the menu did not open";

    // "Theme" is the fifth item from the end: About, Check For Updates, Help, UI Zoom, Theme.
    type (XK_Up, 5);
    type (XK_Right);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return newWindows() == 2; }, 3000)) << "the theme menu did not open";
    type (XK_Down, 3);
    type (XK_Return);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return newWindows() == 0; }, 3000)) << "the menu did not close";

    const auto chosen = theme->getValueForText ("Accessible Dark");
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return theme->getValue() == chosen; }, 3000))
        << "the host reads " << theme->getCurrentValueAsText();
    EXPECT_EQ (theme->getCurrentValueAsText(), "Accessible Dark");

    // The edit comes as one gesture, as the interface asks; a host that records automation
    // takes no change outside one.
    hosted.plugin->removeListener (&events);
    EXPECT_EQ (events.heard.joinIntoString (" ").toStdString(), "begin change end");

    // The host's audio goes on, and the choice stays.
    hosted.render (4);
    testsupport::pumpMessagesFor (100);
    EXPECT_EQ (theme->getCurrentValueAsText(), "Accessible Dark");

    // What the host saves brings the choice back in another instance.
    juce::MemoryBlock saved;
    hosted.plugin->getStateInformation (saved);
    hostededitor::closeEditor (editor);

    HostedInstrument restored (format, juce::AudioChannelSet::stereo());
    ASSERT_TRUE (restored.ready());
    restored.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    restored.render (1);
    testsupport::pumpMessagesFor (200);
    auto* restoredTheme = hostedParameter (restored, "app_theme");
    ASSERT_NE (restoredTheme, nullptr);
    EXPECT_EQ (restoredTheme->getCurrentValueAsText(), "Accessible Dark");
}

// The module's About, chosen with clicks through the X server while the server's focus was
// elsewhere: each click moves the X focus (to the editor, then to the menu's window), and it
// comes back to the editor as the panel shows. The first key after that is the panel's. The
// panel is seen in the pixels: its scrim dims the toolbar.
TEST (Vst3EditorMenu, TheAboutChosenWithTheMouseTakesTheKeysAtOnce)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();
    testsupport::ScopedUserDataFolder home;
    xscreen::Screen screen;
    realxinput::Input input;
    ASSERT_TRUE (screen.isOpen() && input.isOpen()) << "no X display with XTest";

    LocalInstrument local;
    ASSERT_TRUE (local.ok);
    const auto places = hostededitor::toolbarPlaces (*local.processor);
    ASSERT_FALSE (places.menu.isEmpty());

    juce::VST3PluginFormat format;
    HostedInstrument hosted (format, juce::AudioChannelSet::stereo());
    ASSERT_TRUE (hosted.ready());
    auto editor = hostededitor::openEditor (hosted, { 0, 0 });
    ASSERT_NE (editor, nullptr);
    auto* window = editor->getPeer()->getNativeHandle();
    screen.keepContents (window);
    const auto settled = hostededitor::settledPicture (screen, window, places.play);
    ASSERT_TRUE (settled.isValid()) << "the editor never drew its toolbar";
    const auto origin = screen.screenBounds (window).getPosition();

    // Only the Play button's area is read, so the key follows the panel's first picture closely.
    const auto play = settled.getClippedImage (places.play);
    const auto dimmed = [&] { return hostededitor::largestDifference (screen.capture (window, places.play), play, play.getBounds()) > 24; };
    const auto clickAt = [&] (juce::Point<int> at)
    {
        input.movePointer (at);
        testsupport::pumpMessagesFor (50);
        input.pressButton();
        testsupport::pumpMessagesFor (50);
        input.releaseButton();
    };

    const struct
    {
        const char* name;
        unsigned long key;
    } cases[] = { { "Return", XK_Return }, { "Escape", XK_Escape } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        input.focusRoot();
        const auto before = screen.windowsOfThisProcess();
        clickAt (origin + places.menu.getCentre());

        void* menu = nullptr;
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
        {
            for (auto* w : screen.windowsOfThisProcess())
                if (std::find (before.begin(), before.end(), w) == before.end())
                    menu = w;
            return menu != nullptr;
        }, 3000)) << "the menu did not open";
        const auto shownAt = juce::Time::getMillisecondCounter();

        // About is the menu's last item. The framework's menu takes no release in its first
        // 250 ms as a choice.
        const auto menuBounds = screen.screenBounds (menu);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounter() > shownAt + 300; }, 3000));
        clickAt ({ menuBounds.getCentreX(), menuBounds.getBottom() - 12 });

        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return screen.windowsOfThisProcess().size() == before.size() && dimmed(); }, 3000))
            << "the About did not appear";
        // The server queues the editor's focus-in before this key: both reach it in one pass.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
        {
            const auto focused = screen.screenBounds ((void*) (juce::pointer_sized_uint) input.focusedWindow());
            return ! focused.isEmpty() && screen.screenBounds (window).contains (focused);
        }, 3000)) << "the X focus did not come back to the editor";
        input.pressKey (c.key);
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! dimmed(); }, 3000)) << "the key right after the panel appears";

        if (dimmed()) // leaves the next case a closed panel
        {
            clickAt (origin + places.play.getCentre());
            input.pressKey (XK_Escape);
            testsupport::pumpMessagesUntil ([&] { return ! dimmed(); }, 3000);
        }
    }

    hostededitor::closeEditor (editor);
}
} // namespace vst3editormenuhosttest
