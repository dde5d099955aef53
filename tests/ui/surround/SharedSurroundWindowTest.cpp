// The "Editor" tab of the real editor in a window of its own: keys and clicks go in through
// the window's peer, and what the tab shows is read from the editor's own drawing.

#include "SurroundTestSupport.h"
#include "support/PngCapture.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ToggleWidget.h"

#include <gtest/gtest.h>

namespace sharedsurroundwindowtest
{
// Writes a mono 16-bit file of 4800 samples at 48 kHz, a tenth of a second, and returns its path,
// or an empty juce::File when no writer can be made. The writer is a local, so it is destroyed and
// the file completed before the caller gets to load it.
juce::File writeWav (const juce::File& file)
{
    // A FileOutputStream on an existing file starts at its end, so the old file has to go first or
    // a second call with the same path would append to it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    juce::AudioBuffer<float> block (1, 4800);
    // The step of 0.13 radians gives a sine of about 48 samples per cycle, near 1 kHz, at half of
    // full scale. That makes the content clearly not silence.
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, 0.5f * std::sin ((float) i * 0.13f));
    writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    return file;
}

// Exact comparison with no tolerance: a size difference or a single differing pixel makes it
// false. Two images without any pixels count as the same, so callers need a real area to compare.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::String labelText (Widget* w)
{
    auto* text = w != nullptr ? dynamic_cast<TextShape*> (w->findShape ("label")) : nullptr;
    return text != nullptr ? text->getText() : juce::String ("<none>");
}

/** The program's editor on a prepared processor, on the desktop with the "Editor" tab shown. */
struct EditorTabInWindow : testing::Test
{
    EditorTabInWindow()
    {
        // The processor is prepared before the editor opens, so the editor is built on one that
        // already has a sample rate and block size.
        fixture.processor.prepareToPlay (48000.0, 256);
        editor = fixture.openEditor();
        // Being on the desktop gives the editor its own peer, which press() and click() send their
        // input through. The wait below lets the window really show before the tab is switched.
        editor->addToDesktop (0);
        editor->setVisible (true);
        testsupport::pumpMessagesUntil ([this] { return editor->isShowing(); }, 2000);
        editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::editor));
        tab = editor->getSurroundTab();
    }

    ~EditorTabInWindow() override
    {
        // The window is taken down while the editor and the processor behind it are both still
        // alive; the members are destroyed only after this body.
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    Widget* wired (const juce::String& wire) const { return editor->getWireRegistry().find (wire); }

    /** A key typed into the window. */
    bool press (const juce::KeyPress& key) const { return editor->getPeer()->handleKeyPress (key); }
    // The character serves as both key code and text character, with no modifiers. Shifted letters
    // need the KeyPress overload.
    bool press (juce::juce_wchar c) const { return press (juce::KeyPress ((int) c, {}, c)); }

    /** A left click at the centre of a component, through the window. */
    void click (juce::Component& c) const
    {
        auto* peer = editor->getPeer();
        // The editor is itself the desktop window, so the centre is converted to the editor's
        // coordinates before it goes to the peer.
        const auto p = editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
        const auto t = juce::Time::currentTimeMillis();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        // Button down, then up 5 ms later at the same point, makes the click. The last event, with
        // no button held, moves the pointer 400 pixels down so that later snapshots are not drawn
        // with the mouse over the component.
        peer->handleMouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, t);
        peer->handleMouseEvent (source, p, juce::ModifierKeys::noModifiers, juce::MouseInputSource::defaultPressure, 0.0f, t + 5);
        peer->handleMouseEvent (source, p + juce::Point<float> (0.0f, 400.0f), juce::ModifierKeys::noModifiers,
                                juce::MouseInputSource::defaultPressure, 0.0f, t + 1000);
    }

    /** What the editor draws of a component (or of an area inside it). */
    juce::Image drawn (juce::Component& c, juce::Rectangle<int> area = {}) const
    {
        // An empty area stands for the whole component, so a caller that computes an area must
        // check that it is not empty.
        if (area.isEmpty())
            area = c.getLocalBounds();
        // The snapshot is taken of the editor and cropped to the component, so whatever parents or
        // overlapping components paint there is included. Scale 1 gives one pixel per unit, which
        // keeps images comparable.
        return editor->createComponentSnapshot (editor->getLocalArea (&c, area), true, 1.0f);
    }

    /** Runs the tab's refresh ticks until the condition holds. */
    template <typename Condition>
    bool until (Condition&& done) const
    {
        return testsupport::pumpMessagesUntil (done, 3000);
    }

    // Takes a zero-based layer index, while the keys count from one: fill (3) goes with key '4'.
    void fill (int layer)
    {
        fixture.processor.loadAudioFileIntoLayer (layer, writeWav (folder.get().getChildFile ("take.wav")));
        ASSERT_TRUE (fixture.processor.layerHasContent (layer));
    }

    void setParameter (const juce::String& id, float value)
    {
        // The value is the normalised one from 0 to 1, not the parameter's own range, and the id
        // must name an existing parameter.
        fixture.processor.getParameters().getParameter (id)->setValueNotifyingHost (value);
    }

    // Members are destroyed in reverse order, so the editor goes before the folder and the
    // processor it was opened on. The tab pointer is only borrowed from the editor.
    editortest::ProcessorInFreshHome fixture;
    testsupport::TempFolder folder;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
    SharedSurroundTabComponent* tab = nullptr;
};

TEST_F (EditorTabInWindow, AControlDrawnGreyedIsDisabledAndIgnoresClicks)
{
    ASSERT_NE (tab, nullptr);
    auto* mode = dynamic_cast<ToggleWidget*> (wired ("ss_layer_editor_mode_btn"));
    ASSERT_NE (mode, nullptr);

    ASSERT_TRUE (press ('5'));
    ASSERT_TRUE (until ([&] { return mode->isEnabled(); }));
    const auto live = drawn (*mode);

    fill (3);
    ASSERT_TRUE (press ('4'));
    // Waiting for the dial's caption shows that the tab has refreshed for the filled layer,
    // without assuming the result that the next line checks.
    ASSERT_TRUE (until ([&] { return labelText (wired ("ss_layer_editor_length_dial")) == "Start Position"; }));
    EXPECT_FALSE (mode->isEnabled()) << "a layer with content has no mode to choose";
    const auto greyed = drawn (*mode);
    EXPECT_FALSE (samePixels (live, greyed));
    const auto modeBefore = fixture.processor.getLayer (3)->getLayerMode();
    click (*mode);
    EXPECT_FALSE (mode->getToggleState());
    EXPECT_EQ (fixture.processor.getLayer (3)->getLayerMode(), modeBefore);

    // The look follows the component's state, whoever set it.
    ASSERT_TRUE (press ('5'));
    ASSERT_TRUE (until ([&] { return mode->isEnabled(); }));
    ASSERT_TRUE (samePixels (live, drawn (*mode)));
    // Set directly on the widget, behind the tab's back. No messages are pumped before the
    // snapshot, so a refresh tick cannot put the state back first.
    mode->setEnabled (false);
    EXPECT_TRUE (samePixels (greyed, drawn (*mode)));
    mode->setEnabled (true);
    EXPECT_TRUE (samePixels (live, drawn (*mode)));
}

// The record buttons fade between latch colours of their own; a record button that cannot be
// used (an inactive layer's in the strip, or the shared one with no layer) is drawn greyed all
// the same, and one that can is not.
TEST_F (EditorTabInWindow, ARecordButtonThatCannotBeUsedIsDrawnGreyed)
{
    ASSERT_NE (tab, nullptr);
    struct Case
    {
        const char* wire;
        juce::juce_wchar usable, unusable;
    };
    // Each case pairs a button with a key that makes it usable and one that does not. Layer 1's
    // strip button works after '1' but not after '2'; the shared button works with layer 4
    // selected and not after '0'.
    for (const auto& c : { Case { "ss_layer_1_record_btn", '1', '2' }, Case { "ss_layer_8_record_btn", '8', '3' },
                           Case { "ss_layer_editor_record_btn", '4', '0' } })
    {
        SCOPED_TRACE (c.wire);
        auto* record = dynamic_cast<ButtonWidget*> (wired (c.wire));
        ASSERT_NE (record, nullptr);
        auto* label = dynamic_cast<TextShape*> (record->findShape ("label"));
        ASSERT_NE (label, nullptr);
        // The caption only: the pulsing dot beside it changes from frame to frame.
        const auto caption = label->getBounds().getSmallestIntegerContainer().getIntersection (
            record->getLocalBounds().withRight (juce::roundToInt (record->findShape ("icon")->getBounds().getX())));
        // An empty caption would make drawn() take the whole button, moving dot included.
        ASSERT_FALSE (caption.isEmpty());

        ASSERT_TRUE (press (c.usable));
        ASSERT_TRUE (until ([&] { return record->isEnabled(); }));
        const auto live = drawn (*record, caption);

        ASSERT_TRUE (press (c.unusable));
        ASSERT_TRUE (until ([&] { return ! record->isEnabled(); }));
        // The enabled flag can flip before the colours have caught up, so the button gets a little
        // time to redraw before the snapshot.
        testsupport::pumpMessagesFor (50);
        const auto greyed = drawn (*record, caption);
        EXPECT_FALSE (samePixels (live, greyed)) << "drawn as when it can be used";

        click (*record);
        EXPECT_FALSE (record->isLatched());
        // All eight layers are checked, so a click that started a different layer than the
        // button's own would show up too.
        for (int layer = 0; layer < 8; ++layer)
            EXPECT_FALSE (fixture.processor.isLayerRecording (layer)) << layer;

        ASSERT_TRUE (press (c.usable));
        ASSERT_TRUE (until ([&] { return record->isEnabled(); }));
        testsupport::pumpMessagesFor (50);
        EXPECT_TRUE (samePixels (live, drawn (*record, caption)));
    }
}

TEST_F (EditorTabInWindow, TheDelaySyncSwitchDisablesTheNotesOrTheTimeDial)
{
    ASSERT_NE (tab, nullptr);
    auto* grid = wired ("ss_delay_note_grid");
    auto* time = wired ("ss_delay_time_dial");
    auto* eighth = dynamic_cast<ButtonWidget*> (wired ("ss_delay_eighth_note"));
    ASSERT_NE (grid, nullptr);
    ASSERT_NE (time, nullptr);
    ASSERT_NE (eighth, nullptr);

    ASSERT_TRUE (press (juce::KeyPress ('B', juce::ModifierKeys::shiftModifier, 'B')));
    ASSERT_EQ (tab->getSelectedDelay(), 1);
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (fixture.processor.getParameters().getParameter ("delay_b_sync_division"));
    ASSERT_NE (division, nullptr);

    struct Case
    {
        float sync;
        bool notes, timeDial;
    };
    // The first state comes round again at the end, which covers switching sync off after it was
    // on as well as starting without it.
    for (const auto& c : { Case { 0.0f, false, true }, Case { 1.0f, true, false }, Case { 0.0f, false, true } })
    {
        SCOPED_TRACE (c.sync);
        setParameter ("delay_b_sync", c.sync);
        ASSERT_TRUE (until ([&] { return grid->isEnabled() == c.notes && time->isEnabled() == c.timeDial; }))
            << "note grid enabled " << (int) grid->isEnabled() << ", time dial enabled " << (int) time->isEnabled();
        EXPECT_EQ (eighth->isEnabled(), c.notes);
        const auto before = division->getIndex();
        click (*eighth);
        // The eighth note is index 3. With sync on, the click must lead there. With sync off the
        // index must stay put: starting from 0, both sides are false; starting from 3, both are
        // true.
        EXPECT_EQ (division->getIndex() == 3, c.notes || before == 3);
        // Puts the division back so the next case does not start from this click's result. The
        // index is converted because setParameter takes a normalised value.
        setParameter ("delay_b_sync_division", division->convertTo0to1 ((float) before));
    }
}

TEST_F (EditorTabInWindow, ZeroLeavesNoLiveLayerEditor)
{
    ASSERT_NE (tab, nullptr);
    auto* host = wired ("ss_layer_editor_host");
    auto* coarse = wired ("ss_layer_editor_coarse_dial");
    ASSERT_NE (host, nullptr);
    ASSERT_NE (coarse, nullptr);
    testsupport::pumpMessagesFor (50);
    ASSERT_FALSE (host->isEnabled()) << "nothing is selected at the start";
    // The reference picture of a dial with no layer selected; the end of the test has to come back
    // to it pixel for pixel.
    const auto none = drawn (*coarse);

    ASSERT_TRUE (press ('3'));
    ASSERT_EQ (tab->getSelectedLayer(), 2);
    // Checked with no pumping in between, so the key press itself must enable the host rather than
    // a later refresh tick.
    EXPECT_TRUE (host->isEnabled());
    EXPECT_FALSE (samePixels (none, drawn (*coarse)));

    ASSERT_TRUE (press ('0'));
    EXPECT_EQ (tab->getMainController()->getRowState (0).selectedDot, -1);
    EXPECT_EQ (tab->getSelectedLayer(), -1);
    // Several refresh ticks can run here, so the checks below also show that none of them brings
    // the layer editor back to life.
    testsupport::pumpMessagesFor (100);
    EXPECT_FALSE (host->isEnabled());
    EXPECT_FALSE (coarse->isEnabled());
    EXPECT_TRUE (samePixels (none, drawn (*coarse))) << "the dials are drawn as with nothing selected";
}

TEST_F (EditorTabInWindow, DelayLettersSelectWithAndWithoutShift)
{
    ASSERT_NE (tab, nullptr);
    struct Case
    {
        juce::KeyPress key;
        int delay;
    };
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    // Neighbouring cases expect different delays, so a key that did nothing would leave the
    // previous delay selected and fail.
    const Case cases[] = {
        { juce::KeyPress ('a', {}, 'a'), 0 },     { juce::KeyPress ('B', shift, 'B'), 1 },
        { juce::KeyPress ('c', {}, 'c'), 2 },     { juce::KeyPress ('d', {}, 'd'), 3 },
        { juce::KeyPress ('A', shift, 'A'), 0 },  { juce::KeyPress ('b', {}, 'b'), 1 },
        { juce::KeyPress ('C', shift, 'C'), 2 },  { juce::KeyPress ('D', shift, 'D'), 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // A layer is selected first so that the -1 expected below proves the letter cleared it:
        // choosing a delay drops the layer selection.
        ASSERT_TRUE (press ('1'));
        ASSERT_EQ (tab->getSelectedLayer(), 0);
        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (tab->getSelectedDelay(), c.delay);
        EXPECT_EQ (tab->getSelectedLayer(), -1);
    }

    // Other letters stay the keyboard's.
    ASSERT_TRUE (press ('1'));
    // The return value is left unchecked, since only the unchanged layer selection matters here.
    press ('e');
    EXPECT_EQ (tab->getSelectedLayer(), 0);
}

TEST_F (EditorTabInWindow, WithoutAnAudioDeviceEveryPannerSaysSo)
{
    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::dashboard));
    auto& query = CorvaneAudioProcessorEditor::audioOutputQuery();
    // This is a copy, while query is a reference to the editor's own hook, so it keeps the old
    // function when the next lines overwrite that.
    const auto previous = query;
    bool available = true;
    // The lambda reads the local flag by reference, so changing available is enough to change the
    // answer at the next refresh.
    query = [&available] { return available; };

    struct Shown
    {
        const char* wire;
        juce::Image withDevice;
    };
    Shown panners[] = { { "ov_surr_1", {} }, { "ov_surr_4", {} }, { "ov_dly_a", {} } };
    // Refreshed with the device reported as present, so the reference images do not depend on the
    // audio hardware of the machine running the test.
    editor->refreshAudioOutputIndicators();
    for (auto& p : panners)
    {
        auto* w = wired (p.wire);
        ASSERT_NE (w, nullptr) << p.wire;
        ASSERT_TRUE (w->isShowing()) << p.wire;
        p.withDevice = drawn (*w);
    }

    available = false;
    editor->refreshAudioOutputIndicators();
    for (auto& p : panners)
    {
        SCOPED_TRACE (p.wire);
        auto* panner = dynamic_cast<CircularPannerWidget*> (wired (p.wire));
        ASSERT_NE (panner, nullptr);
        EXPECT_EQ (panner->getStatusText(), "No audio device selected.");
        // Saved before the comparison, so the picture is there to look at even when the check
        // fails.
        testsupport::savePng (drawn (*panner), juce::String ("no-device-") + p.wire + ".png");
        EXPECT_FALSE (samePixels (p.withDevice, drawn (*panner))) << "the panner draws no indicator";
    }

    available = true;
    editor->refreshAudioOutputIndicators();
    // With the device back, each panner must match its first image exactly, so no trace of the
    // message may remain.
    for (auto& p : panners)
        EXPECT_TRUE (samePixels (p.withDevice, drawn (*wired (p.wire)))) << p.wire;
    query = previous;
}
} // namespace sharedsurroundwindowtest
