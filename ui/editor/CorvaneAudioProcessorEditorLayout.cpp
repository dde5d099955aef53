// The editor's layout, zoom, size limits, painting, messages and notifications.

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/ColourTint.h"

#include <cmath>

namespace
{
constexpr int toolbarHeight = 42;
constexpr int toolbarGap = 1;
constexpr float keyboardShare = 0.125f;
constexpr int keyboardMinimum = 60;
constexpr int smallContentHeight = 480;
} // namespace

// Children of contentComponent are laid out in unzoomed units and then scaled as a whole. A window
// 1000 wide at zoom 1.25 gives content 800 wide, which the transform draws across the full 1000.
void CorvaneAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    layoutOutputLayoutPrompt();

    if (contentComponent != nullptr)
    {
        const auto z = zoomFactor;
        contentComponent->setBounds (0, 0, (int) ((float) width / z), (int) ((float) height / z));
        contentComponent->setTransform (juce::AffineTransform::scale (z));

        const auto w = contentComponent->getWidth();
        const auto h = contentComponent->getHeight();

        // The keyboard takes an eighth of the content height, but at least 60 when the content is
        // lower than 480, the height at which an eighth is 60. So 640 gives 80, while 400 gives 60
        // instead of 50. A hidden keyboard takes nothing.
        int k = 0;
        if (keyboardComponent != nullptr && keyboardComponent->isVisible())
        {
            k = (int) ((float) h * keyboardShare);
            if (h < smallContentHeight)
                k = juce::jmax (k, keyboardMinimum);
        }
        // A very low window could otherwise give the keyboard more height than there is.
        k = juce::jmin (k, h);

        if (keyboardComponent != nullptr)
            keyboardComponent->setBounds (0, h - k, w, k);

        // The toolbar takes its share first, then the gap, and the tabs get what is left, so no
        // height goes negative. With h 640 and k 80, rest is 560 and the tabs start at 43 with
        // height 517.
        const auto rest = juce::jmax (h - k, 0);
        const auto t = juce::jmin (rest, toolbarHeight);
        const auto g = juce::jmin (rest - t, toolbarGap);

        if (toolbar != nullptr)
            toolbar->setBounds (0, 0, w, t);

        if (mainTabs != nullptr)
            mainTabs->setBounds (0, t + g, w, rest - t - g);
    }

    // Overlays take the real window size, not the zoomed content's.
    for (auto* overlay : { static_cast<juce::Component*> (valueDisplayOverlay.get()),
                           static_cast<juce::Component*> (notificationOverlay.get()),
                           static_cast<juce::Component*> (persistentNotification.get()) })
        if (overlay != nullptr)
            overlay->setBounds (0, 0, width, height);

    audioProcessor.setWindowSize (width, height);
}

void CorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    auto tinted = [this] (juce::Colour c)
    {
        return tintState != nullptr ? tintColour (c, juce::Colour (tintState->colour), tintState->amount) : c;
    };

    g.fillAll (tinted (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)));

    if (contentComponent != nullptr && mainTabs != nullptr)
    {
        juce::Graphics::ScopedSaveState state (g);
        // mainTabs' bounds are in content units, so the band is drawn under the content's
        // transform to line up with the tabs at any zoom. The saved state undoes the transform
        // afterwards.
        g.addTransform (contentComponent->getTransform());

        // Behind the tab bar, one pixel above and below it (the main tabs draw the row below
        // over their page).
        const auto tabs = mainTabs->getBounds();
        g.setColour (tabBarBandColour());
        g.fillRect (tabs.getX(), tabs.getY() - 1, tabs.getWidth(), mainTabs->getTabBarDepth() + 2);
    }
}

// Uses the same tint as the window background; without a tint state the plain colour is returned.
juce::Colour CorvaneAudioProcessorEditor::tabBarBandColour() const
{
    const auto c = tabBarBackgroundColour;
    return tintState != nullptr ? tintColour (c, juce::Colour (tintState->colour), tintState->amount) : c;
}

// The factor is stored first because updateSizeLimits and resized both read it. resized is called
// directly, since a new zoom changes the content's size even when the window's stays the same.
void CorvaneAudioProcessorEditor::setUiZoom (float zoom)
{
    zoomFactor = zoom;

    if (valueDisplayOverlay != nullptr)
        valueDisplayOverlay->setUiScale (zoom);

    updateSizeLimits();
    resized();
}

void CorvaneAudioProcessorEditor::applyZoomFromSettings() { setUiZoom (audioProcessor.getUiZoomFactor()); }

// Works out the minimum height in content units and scales it by the zoom at the end. With depth
// 30 the result is the floor of 354, so zoom 2 gives a minimum window of 1370 by 708.
void CorvaneAudioProcessorEditor::updateSizeLimits()
{
    const auto z = zoomFactor;
    const auto depth = mainTabs != nullptr ? mainTabs->getTabBarDepth() : 30;

    auto minimumHeight = depth + 46;
    if (keyboardComponent != nullptr && keyboardComponent->isVisible())
    {
        // The keyboard leaves 7/8 of the height, hence the division. Below 480 its fixed minimum
        // of 60 applies instead: depth 30 gives 87, so 30 + 106 = 136 is used.
        const auto c = (int) std::ceil ((double) (depth + 46) / 0.875);
        minimumHeight = c >= 480 ? c : depth + 106;
    }
    minimumHeight = juce::jmax (minimumHeight, 300);
    minimumHeight = juce::jmax (minimumHeight, 354);

    // A constrainer other than the editor's default keeps its own limits.
    auto* constrainer = getConstrainer();
    if (constrainer != nullptr && constrainer != defaultConstrainer)
        return;

    setResizeLimits ((int) (685.0f * z), (int) ((float) minimumHeight * z), (int) (2825.0 * (double) z),
                     (int) (1707.5 * (double) z));
}

//==============================================================================
void CorvaneAudioProcessorEditor::showMessage (const juce::String& title, const juce::String& message)
{
    // A new message replaces the dialog held before, so one message dialog exists at a time.
    messageDialog = std::make_unique<MessageDialog> (audioProcessor, title, message, "OK");
    messageDialog->onClose = [] {};
    messageDialog->show (this);
}

void CorvaneAudioProcessorEditor::showResourceError (const juce::String& text)
{
    showMessage ("Resource Loading Error", text);
}

void CorvaneAudioProcessorEditor::showPersistentNotification (const juce::String& text)
{
    if (persistentNotification != nullptr)
        persistentNotification->show (text);
}

void CorvaneAudioProcessorEditor::showStartupNotification (const juce::String& text)
{
    showPersistentNotification (text);
}

// The tab is told in a later message, and notifyCurrentTabShown checks again by then, as the
// editor may have been hidden or deleted meanwhile.
void CorvaneAudioProcessorEditor::visibilityChanged()
{
    if (! isShowing())
        return;

    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->notifyCurrentTabShown();
    });
}

void CorvaneAudioProcessorEditor::notifyCurrentTabShown()
{
    if (! isShowing() || mainTabs == nullptr)
        return;

    auto* current = mainTabs->getCurrentContentComponent();
    if (current == nullptr)
        return;

    // Finds which listed tab is the current page and runs its resume hook, if it has one. A page
    // not in this list gets no call.
    for (auto id : { MainTabId::dashboard, MainTabId::editor, MainTabId::modulators, MainTabId::controllers })
    {
        if (current == getTab ((int) id))
        {
            if (auto& resume = tabSeams()[(size_t) id].resumeRefresh)
                resume (*current);
            return;
        }
    }
}
