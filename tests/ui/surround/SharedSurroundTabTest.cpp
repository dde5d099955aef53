/*
 * Runs the surround tab against a real processor, alone in a fixture or inside a whole editor, and
 * checks what comes out: the selected dot, the visible host, parameter values and rendered pixels.
 * A test acts on one side, such as a dot, a widget or a host parameter, and reads the result on
 * the other. Parameter changes made directly are followed by refreshNow where the widgets are
 * checked next, and work posted from another thread needs the message queue to be pumped. The
 * fixture must prepare the resources before it builds the tab, because a tab without its container
 * shows an error label in place of the page.
 */
#include "SurroundTestSupport.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/editor/OverviewTabComponent.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/ToggleWidget.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace sharedsurroundtabtest
{
// The whole editor is expected at 1130 by 683 further down, so the tab takes its full width and 72
// pixels less than its height.
constexpr int tabWidth = 1130;
constexpr int tabHeight = 611;

// Paints the component and its visible children into a transparent image, so no window is needed.
// The image has the component's own size, which means its pixel coordinates are the component's
// local coordinates.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// ASSERT_TRUE needs a void function and returns from this one alone: if the file can't be opened
// the test is marked failed, but the caller carries on with its remaining checks.
void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
    // A FileOutputStream writes at the end of an existing file, so without the delete a second run
    // would append its PNG after the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "saved " << file.getFullPathName() << std::endl;
}

// Allows a difference of 10 per channel for antialiasing and rounding: 200 against 210 matches,
// 200 against 211 does not. Alpha is ignored, so a fully transparent black pixel counts as near to
// a very dark colour.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 10 && std::abs (a.getGreen() - b.getGreen()) <= 10
        && std::abs (a.getBlue() - b.getBlue()) <= 10;
}

/** Some pixel within the radius is the colour. */
bool drawnNear (const juce::Image& image, juce::Point<int> p, int radius, juce::Colour colour)
{
    // The search area is a square, corners included: radius 3 looks at 7 by 7 pixels. Positions
    // outside the image read as transparent black.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (near (image.getPixelAt (p.x + dx, p.y + dy), colour))
                return true;
    return false;
}

/** The tab over a prepared processor with the shipped resources, at the editor's tab size. */
struct Tab : testing::Test
{
    // The default argument makes this a default constructor, which TEST_F requires of a fixture.
    explicit Tab (bool prepareContainer = true)
    {
        if (prepareContainer)
        {
            // Has to happen before the tab is constructed below; TabWithoutContainer skips it to
            // get the error label.
            auto& resources = testsupport::resourcesOf (real.processor);
            resources.setComponentsToPrepare (CorvaneAudioProcessorEditor::getReloadContainerNames());
            resources.reloadNow();
        }
        tab = std::make_unique<SharedSurroundTabComponent> (real.processor, &real.wires);
        tab->setBounds (0, 0, tabWidth, tabHeight);
    }

    // The tab was given the processor and the wires of real, so it has to go before them.
    // Declaring tab after real gives the same order; keep it that way if members are added.
    ~Tab() override { tab.reset(); }

    // Looked up on each call and not kept, because tests rebuild the page or remove the wire. The
    // result is null when the wire is not registered or belongs to another widget type.
    CircularPannerWidget* pad() { return dynamic_cast<CircularPannerWidget*> (real.wires.find ("ss_main_xy_pad")); }
    Widget* widget (const char* wire) { return real.wires.find (wire); }
    ButtonWidget* button (const char* wire) { return dynamic_cast<ButtonWidget*> (widget (wire)); }
    SurroundUIController& main() { return *tab->getMainController(); }

    // Finds a dot by what it stands for and not by its position in the row. Kind 1 is a layer and
    // kind 2 a delay, with keys counted from 0, so (2, 1) is delay b. Returns -1 when there is no
    // such dot.
    int dotOf (uint8_t kind, int key)
    {
        const auto& dots = main().getRowState (0).dots;
        for (size_t i = 0; i < dots.size(); ++i)
            if (dots[i].source.kind == kind && dots[i].source.key == key)
                return (int) i;
        return -1;
    }

    // Goes through the controller as a user's selection would, so the tab learns of it by the
    // selection callback. An unknown delay gives dot -1, which clears the selection instead of
    // failing.
    void selectDelay (int d) { main().selectDot (0, dotOf (2, d)); }

    // Presses and releases at one point near the top left corner, so the pair is a click without a
    // drag. The button must be larger than 4 pixels each way for the point to lie inside it.
    void click (ButtonWidget& b)
    {
        const juce::Point<float> p (4.0f, 4.0f);
        b.mouseDown (surroundtest::mouseAt (b, p));
        b.mouseUp (surroundtest::mouseAt (b, p));
    }

    surroundtest::RealProcessor real;
    std::unique_ptr<SharedSurroundTabComponent> tab;
};

// TEST_F can't pass constructor arguments, so the choice to leave the container out needs a type
// of its own.
struct TabWithoutContainer : Tab
{
    TabWithoutContainer() : Tab (false) {}
};

//==============================================================================
TEST (EditorTab, TheFirstEditorOfAProcessorHasItsPadsFollowTheLivePositions)
{
    // Declared first so that it is destroyed last: the processor and the editor live entirely
    // within the temporary user folder. The editor in turn is declared after the processor it
    // belongs to.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> owned (createPluginFilter());
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*owned);
    std::unique_ptr<CorvaneAudioProcessorEditor> editor (dynamic_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getSurroundTab(), nullptr);
    ASSERT_NE (editor->getOverviewTab(), nullptr);

    const auto& registry = processor.getEditorSide().getDisplayConsumerRegistry();
    // Asks by kind and by the controller's address, so the check needs no moving source and no
    // timer.
    const auto followed = [&] (SurroundUIController* controller)
    { return registry.hasConsumer (DisplayConsumerRegistry::Kind::surroundController, controller); };

    EXPECT_TRUE (followed (editor->getSurroundTab()->getMainController()));
    EXPECT_TRUE (followed (editor->getSurroundTab()->getDelayRowsController()));
    EXPECT_TRUE (followed (editor->getOverviewTab()->getLayerController()));
}

TEST (EditorTab, TheEditorShowsThePadWithItsSpeakersAndDotsAndSwitchesToTheDelayHost)
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> owned (createPluginFilter());
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*owned);
    processor.prepareToPlay (48000.0, 256);
    std::unique_ptr<CorvaneAudioProcessorEditor> editor (dynamic_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getWidth(), 1130);
    ASSERT_EQ (editor->getHeight(), 683);

    auto* tab = editor->getSurroundTab();
    ASSERT_NE (tab, nullptr);
    // The tab has to be the current page, otherwise it is not visible and the size and pixel
    // checks below would mean nothing.
    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex ((int) MainTabId::editor));
    ASSERT_TRUE (tab->isVisible());
    ASSERT_GT (tab->getWidth(), 1000);
    ASSERT_GT (tab->getHeight(), 550);
    ASSERT_NE (tab->getRootBox(), nullptr);

    auto& wires = editor->getWireRegistry();
    auto* pad = dynamic_cast<CircularPannerWidget*> (wires.find ("ss_main_xy_pad"));
    ASSERT_NE (pad, nullptr);
    ASSERT_GT (pad->getRadius(), 100.0f);
    auto* controller = tab->getMainController();
    // Eight layers and four delays make the 12 dots.
    ASSERT_EQ (controller->getRowState (0).dots.size(), 12u);

    // The expected colours come from the same resources the tab draws with, so a changed theme
    // does not break the pixel checks.
    auto& resolver = *testsupport::resourcesOf (processor).getPropertyResolver();
    const auto speakerOn = resolver.resolveColour ("$semantics.speaker.enabled");
    const auto layerDot = resolver.resolveColour ("$semantics.surround.channelDot.color");
    const auto delayDot = resolver.resolveColour ("$semantics.surround.delayDot.color");
    // The pad reports positions in its own coordinates while the image covers the whole tab, so
    // each point is converted before it is looked up.
    const auto inTab = [&] (juce::Point<float> p) { return tab->getLocalPoint (pad, p).roundToInt(); };

    auto image = render (*tab);
    savePng (image, "editor_tab_layer_host.png");

    EXPECT_EQ (pad->getChannelLayout().numChannels, 2);
    EXPECT_TRUE (drawnNear (image, inTab (pad->speakerToPixel (0)), 3, speakerOn)) << "L";
    EXPECT_TRUE (drawnNear (image, inTab (pad->speakerToPixel (1)), 3, speakerOn)) << "R";
    for (const auto& dot : controller->getRowState (0).dots)
        EXPECT_TRUE (drawnNear (image, inTab (pad->pannerToPixel (dot.liveX, dot.liveY)), 6,
                                dot.source.kind == 2 ? delayDot : layerDot))
            << dot.label.toStdString();

    // Every dial and slider of the page shows its modulated value.
    for (auto* wire : { "ss_main_pan_x", "ss_main_width_z", "ss_main_height_slider", "ss_delay_time_dial" })
        EXPECT_TRUE (tab->isModulationDisplayBound (wires.find (wire))) << wire;

    auto* layerHost = wires.find ("ss_layer_editor_host");
    auto* delayHost = wires.find ("ss_delay_editor_host");
    ASSERT_NE (layerHost, nullptr);
    ASSERT_NE (delayHost, nullptr);
    EXPECT_TRUE (layerHost->isVisible());
    EXPECT_FALSE (delayHost->isVisible());

    // Delay b's dot: the delay host in front, enabled; the layer host hidden.
    const auto& dots = controller->getRowState (0).dots;
    int delayB = -1;
    for (size_t i = 0; i < dots.size(); ++i)
        if (dots[i].source.kind == 2 && dots[i].source.key == 1)
            delayB = (int) i;
    ASSERT_GE (delayB, 0);
    controller->selectDot (0, delayB);
    EXPECT_EQ (tab->getSelectedDelay(), 1);

    image = render (*tab);
    savePng (image, "editor_tab_delay_b.png");
    EXPECT_TRUE (delayHost->isVisible());
    EXPECT_FALSE (delayHost->isDisabled());
    // The last child is painted last and therefore lies on top, so being in front means having the
    // highest child index.
    EXPECT_EQ (delayHost->getParentComponent()->getIndexOfChildComponent (delayHost),
               delayHost->getParentComponent()->getNumChildComponents() - 1);
    EXPECT_FALSE (layerHost->isVisible());
    EXPECT_TRUE (layerHost->isDisabled());

    // A state save ends the pad's speaker preview first: the saved enables are the real ones.
    pad->setSpeakerMask (0x7FF, 2);
    // Solo on speaker 1 switches speaker 0 off, which shows in the parameter of layer 4. Without
    // this step the value of 1 after the save would prove nothing.
    pad->toggleSpeakerSolo (1);
    ASSERT_FLOAT_EQ (processor.getParameters().getParameter ("spk_en_4_0")->getValue(), 0.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_FALSE (pad->isSoloActive());
    EXPECT_FLOAT_EQ (processor.getParameters().getParameter ("spk_en_4_0")->getValue(), 1.0f);
    EXPECT_TRUE (tab->getMainController()->onEdited != nullptr);
    EXPECT_TRUE (tab->getDelayRowsController()->onEdited != nullptr);

    // The standalone program's output indicator reaches both controllers.
    {
        // The query is reached by reference and shared by the whole process, so the old one is put
        // back at the end of the block. Keep the checks in between as EXPECT: an ASSERT would
        // return early and leave the fake query to later tests.
        auto& query = CorvaneAudioProcessorEditor::audioOutputQuery();
        const auto previous = query;
        query = [] { return false; };
        editor->refreshAudioOutputIndicators();
        EXPECT_FALSE (tab->getMainController()->isAudioDeviceAvailable());
        EXPECT_FALSE (tab->getDelayRowsController()->isAudioDeviceAvailable());
        query = [] { return true; };
        editor->refreshAudioOutputIndicators();
        EXPECT_TRUE (tab->getMainController()->isAudioDeviceAvailable());
        query = previous;
    }

    // The editor hands its dot keys to the tab while it shows.
    editor->setVisible (true);
    // A component counts as showing only when it is visible and belongs to a window on the
    // desktop, so both calls are needed before the key is sent.
    editor->addToDesktop (0);
    // Labels count from 1 and layers from 0, so key 3 selects layer 2. Delay b was selected until
    // now, hence the layer host has to come back.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('3'), nullptr));
    EXPECT_EQ (tab->getSelectedLayer(), 2);
    EXPECT_TRUE (layerHost->isVisible());
    editor->removeFromDesktop();
    editor.reset();
}

//==============================================================================
TEST_F (Tab, DotSelectionFollowsTheKindAndKeyOfTheDot)
{
    ASSERT_EQ (main().getRowState (0).dots.size(), 12u);
    // The row is edited in place, so a dot can be given sources that the tab itself would not
    // produce, such as a key past the end.
    auto& dots = main().editRowState (0)->dots;

    struct Case
    {
        SurroundSourceId source;
        int expectLayer, expectDelay;
    };
    // Before each case delay a is selected.
    const Case cases[] = {
        { { 1, 4 }, 4, -1 },
        { { 2, 5 }, -1, 3 }, // a delay key past the end is clamped to delay d
        { { 2, 1 }, -1, 1 },
        { { 1, 9 }, -1, 0 }, // a channel key outside the layers leaves the selection
        { { 0, 0 }, -1, 0 }, // a dot of no kind leaves it too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source.kind) + "/" + juce::String (c.source.key));
        // Starting from delay a tells the two outcomes apart: a selection left alone reads 0, a
        // cleared one reads -1.
        dots[0].source = { 2, 0 };
        main().onSelectionChanged (0, 0);
        ASSERT_EQ (tab->getSelectedDelay(), 0);

        dots[1].source = c.source;
        // Calls the callback directly with row 0 and the dot's index, so the mapping from dot to
        // layer or delay is tested without selectDot.
        main().onSelectionChanged (0, 1);
        EXPECT_EQ (tab->getSelectedLayer(), c.expectLayer);
        EXPECT_EQ (tab->getSelectedDelay(), c.expectDelay);
    }

    // The row has 12 dots, so 99 is out of range. The last case left delay a selected, and that is
    // what must remain.
    main().onSelectionChanged (0, 99);
    EXPECT_EQ (tab->getSelectedDelay(), 0) << "an index past the end keeps the selection";
    // Minus one is the explicit way to select nothing, and the parameter source of the delay
    // controls has to follow it.
    main().onSelectionChanged (0, -1);
    EXPECT_EQ (tab->getSelectedLayer(), -1);
    EXPECT_EQ (tab->getSelectedDelay(), -1);
    EXPECT_EQ (tab->getDelayParameterSource()->getSelected(), -1);
}

TEST_F (Tab, DotKeysSelectByLabelAndZeroClearsThePad)
{
    EXPECT_TRUE (tab->handleDotSelectionKey ('1'));
    EXPECT_EQ (tab->getSelectedLayer(), 0);
    EXPECT_TRUE (tab->handleDotSelectionKey ('A'));
    EXPECT_EQ (tab->getSelectedDelay(), 0);
    EXPECT_EQ (tab->getSelectedLayer(), -1);

    // There are eight layers and four delays, so 9 and E have no dot. The result is false, which
    // tells the caller that the key was not used.
    EXPECT_FALSE (tab->handleDotSelectionKey ('9'));
    EXPECT_FALSE (tab->handleDotSelectionKey ('E'));
    EXPECT_FALSE (tab->handleDotSelectionKey ('e'));
    EXPECT_TRUE (tab->handleDotSelectionKey ('c')) << "a letter typed without Shift, as Linux reports it";
    EXPECT_EQ (tab->getSelectedDelay(), 2);
    EXPECT_TRUE (tab->handleDotSelectionKey ('A'));
    EXPECT_EQ (tab->getSelectedDelay(), 0);

    EXPECT_TRUE (tab->handleDotSelectionKey ('0'));
    EXPECT_EQ (main().getRowState (0).selectedDot, -1);
    EXPECT_EQ (tab->getSelectedDelay(), -1);

    // The Dashboard's jump: the first dot of that kind and number.
    tab->selectSurroundDot (true, 2);
    EXPECT_EQ (tab->getSelectedDelay(), 2);
    tab->selectSurroundDot (false, 7);
    EXPECT_EQ (tab->getSelectedLayer(), 7);
    // Delay index 6 lies past the four delays, so the layer chosen just before stays selected.
    tab->selectSurroundDot (true, 6);
    EXPECT_EQ (tab->getSelectedLayer(), 7) << "no such dot: nothing selected";

    // Without the pad '0' is not used.
    real.wires.remove ("ss_main_xy_pad", pad());
    EXPECT_FALSE (tab->handleDotSelectionKey ('0'));
}

TEST_F (Tab, TheMainPadsSpeakerEditsReachAllTwelveSourcesAndTheSoloPreviewWritesWithoutGestures)
{
    ASSERT_NE (pad(), nullptr);
    // Puts the pad and the parameters in agreement first: 0x7FF has bits 0 to 10 set, so those
    // speakers are on for all sources. The counts below depend on this start, as a parameter
    // already at its target is not written.
    pad()->setSpeakerMask (0x7FF, 2);
    tab->speakerMaskChanged (pad(), 0x7FF);

    // Gives one view for each of the 12 sources, all watching the same speaker. Each block makes
    // its own views just before the edit, so the counts cover that edit alone.
    const auto viewsOf = [this] (int speaker)
    {
        std::vector<std::unique_ptr<surroundtest::HostView>> views;
        const auto s = "_" + juce::String (speaker);
        for (int n = 1; n <= 8; ++n)
            views.push_back (std::make_unique<surroundtest::HostView> (real.parameter ("spk_en_" + juce::String (n) + s)));
        for (const char* d : { "a", "b", "c", "d" })
            views.push_back (std::make_unique<surroundtest::HostView> (real.parameter ("delay_spk_en_" + juce::String (d) + s)));
        return views;
    };

    // What a Shift-click on speaker 3 sends: 12 sources, each in a gesture of its own.
    {
        auto views = viewsOf (3);
        surroundtest::HostView untouched (real.parameter ("spk_en_1_2"));
        pad()->toggleSpeakerEnabled (3);
        // Speaker 3 is bit 3, worth 8: 0x7FF less 0x008 is 0x7F7.
        EXPECT_EQ (pad()->getSpeakerMask(), 0x7F7);
        for (auto& v : views)
        {
            EXPECT_EQ (v->last, 0.0f);
            EXPECT_EQ (v->changes, 1);
            EXPECT_EQ (v->begins, 1);
            EXPECT_EQ (v->ends, 1);
            // The single change must fall between the begin and the end of the gesture; counting
            // begins and ends alone would not show that.
            EXPECT_EQ (v->changesInGesture, 1);
        }
        EXPECT_EQ (untouched.changes, 0) << "a parameter already at its target is left alone";
    }

    // The Alt-click preview of speaker 2: the others go off for every source, without gestures.
    {
        // Speaker 0 stands for the ones that the solo of speaker 2 silences. It is on beforehand,
        // so each source must report exactly one change to 0.
        auto views = viewsOf (0);
        pad()->toggleSpeakerSolo (2);
        ASSERT_TRUE (pad()->isSoloActive());
        for (auto& v : views)
        {
            EXPECT_EQ (v->last, 0.0f);
            EXPECT_EQ (v->changes, 1);
            EXPECT_EQ (v->begins, 0);
        }
        EXPECT_FLOAT_EQ (real.value ("spk_en_5_2"), 1.0f);
    }

    // Hiding the tab ends the preview with the mask from before.
    tab->setVisible (true);
    tab->setVisible (false);
    EXPECT_FALSE (pad()->isSoloActive());
    // The mask from before the solo was 0x7F7: speaker 0 comes back on, while speaker 3 stays off
    // because it had been disabled before the preview.
    EXPECT_FLOAT_EQ (real.value ("delay_spk_en_c_0"), 1.0f);
    EXPECT_FLOAT_EQ (real.value ("spk_en_8_3"), 0.0f);
}

TEST (EditorTabSpeakers, ThePadsMaskReadsLayerOneElseDelayA)
{
    // Atomics can't be copied or moved, but a map builds them in place and keeps their addresses,
    // so the pointers returned by the lookup stay valid.
    std::map<juce::String, std::atomic<float>> values;
    values["spk_en_1_0"] = 1.0f;
    values["spk_en_1_1"] = 0.0f;
    values["delay_spk_en_a_1"] = 1.0f; // layer 1 has the speaker: delay a is not asked
    values["delay_spk_en_a_4"] = 1.0f; // layer 1 lacks it
    values["delay_spk_en_a_5"] = 0.2f;
    const auto raw = [&values] (const juce::String& id) -> const std::atomic<float>*
    {
        const auto it = values.find (id);
        // A missing id gives null, which is how a source without that speaker looks to the mask
        // function.
        return it != values.end() ? &it->second : nullptr;
    };
    // Speaker 0 is on by layer 1, and speaker 1 is off by layer 1 although delay a has it on.
    // Speakers 4 and 5 fall back to delay a, where 1.0 counts as on and 0.2 as off. Bits 0 and 4
    // give 17.
    EXPECT_EQ (SharedSurroundTabComponent::mainPadSpeakerMask (raw), (1u << 0) | (1u << 4));
}

TEST_F (Tab, AReloadWhileHiddenRebuildsOnceWhenShownAndTheTimerTicksAtOnce)
{
    tab->setVisible (true);
    tab->setVisible (false);
    // The count is taken after the first show and hide, so builds made up to then don't enter the
    // comparison.
    const auto builds = tab->getBuildCount();

    // Two notices in a row may only mark the page stale; together they must cost one rebuild, and
    // not before the tab is shown.
    real.processor.notifyUiReloadListeners();
    real.processor.notifyUiReloadListeners();
    EXPECT_TRUE (tab->isUiStale());
    EXPECT_EQ (tab->getBuildCount(), builds);

    selectDelay (1);
    tab->parameterChanged ("delay_c_time_ms", 0.0f);
    EXPECT_FALSE (tab->isDelayRefreshPending()) << "another delay's change is not for the shown editor";
    tab->parameterChanged ("delay_b_time_ms", 0.0f);
    EXPECT_TRUE (tab->isDelayRefreshPending());

    // Showing the tab has to do the waiting work within this call: no messages are pumped before
    // the checks, so a timer could not have done it.
    tab->setVisible (true);
    EXPECT_EQ (tab->getBuildCount(), builds + 1);
    EXPECT_FALSE (tab->isUiStale());
    EXPECT_FALSE (tab->isDelayRefreshPending());
    EXPECT_NE (pad(), nullptr);
    EXPECT_NE (tab->getRootBox(), nullptr);
    // The bounds are not set again after the rebuild, so the new page must take its size from the
    // tab.
    EXPECT_EQ (tab->getRootBox()->getWidth(), tabWidth);
    EXPECT_TRUE (tab->isModulationDisplayBound (widget ("ss_main_pan_y"))) << "the rebuilt page is bound again";
}

TEST_F (Tab, HidingOrLosingFocusEndsOnlyUnlatchedRecordings)
{
    auto& processor = real.processor;
    tab->setVisible (true);

    for (auto event : { 0, 1 })
    {
        SCOPED_TRACE (event == 0 ? "hidden" : "focus lost");
        // Both layers record and layer 1 alone is latched, so each event must stop layer 0 and
        // spare layer 1.
        processor.setLayerRecording (0, true);
        processor.setLayerRecording (1, true);
        tab->setRecordLatched (1, true);
        ASSERT_TRUE (processor.isLayerRecording (0));

        if (event == 0)
            tab->setVisible (false);
        else
            tab->focusLost (juce::Component::focusChangedDirectly);

        EXPECT_FALSE (processor.isLayerRecording (0));
        EXPECT_TRUE (processor.isLayerRecording (1));
        // Ends the spared recording, drops the latch and shows the tab again, so the second round
        // starts from the same state as the first.
        processor.setLayerRecording (1, false);
        tab->setRecordLatched (1, false);
        tab->setVisible (true);
    }
}

TEST_F (TabWithoutContainer, TheErrorLabelStandsInsetSixteenPixels)
{
    // Checks the premise: with the container prepared, the tab would build its page and there
    // would be no error label to look at.
    ASSERT_EQ (real.processor.getEditorSide().getResourceManager()->findPreparedComponent ("shared_surround_ui_container"), nullptr);
    auto* label = tab->getErrorLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (tab->getRootBox(), nullptr);
    EXPECT_EQ (label->getText(), "Failed to load shared surround UI");
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (16, 16, tabWidth - 32, tabHeight - 32));

    // A width of 30 less 32 would be -2 and has to stop at 0, while the height gives 100 - 32 =
    // 68.
    tab->setBounds (0, 0, 30, 100);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (16, 16, 0, 68));
    EXPECT_FALSE (tab->handleDotSelectionKey ('0'));
    EXPECT_EQ (tab->getMainController()->getRowState (0).dots.size(), 12u) << "the controllers still work";
}

TEST_F (Tab, ARestoreReportedOnAWorkerThreadIsPostedWhole)
{
    ASSERT_NE (pad(), nullptr);
    // Turning speaker 1 of layer 1 off makes bit 1 of the expected mask 0, which the assertion
    // below confirms before the mask is used.
    real.parameter ("spk_en_1_1").setValueNotifyingHost (0.0f);
    auto& tree = real.processor.getParameters();
    const auto expected = SharedSurroundTabComponent::mainPadSpeakerMask (
        [&tree] (const juce::String& id) -> const std::atomic<float>* { return tree.getRawParameterValue (id); });
    ASSERT_EQ (expected & 2u, 0u);
    // Bit 14 alone serves as a marker: as long as the pad still reports it, the restore has not
    // reached the pad.
    pad()->setSpeakerMask (0x4000, 2);

    std::thread worker ([this] { real.processor.notifyStateRestored(); });
    // The join makes sure the notice has been given, and since no messages run before the next
    // check, the pad must still hold the marker.
    worker.join();
    EXPECT_EQ (pad()->getSpeakerMask(), 0x4000) << "nothing touched on the worker thread";

    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this, expected] { return pad()->getSpeakerMask() == expected; }, 2000));

    // A restore posted for a tab that is gone by delivery does nothing.
    std::thread late ([this] { real.processor.notifyStateRestored(); });
    // Joining before the reset puts the post ahead of the tab's destruction, and the pump
    // afterwards delivers it. There is nothing to compare: the test passes if delivery does not
    // touch the destroyed tab.
    late.join();
    tab.reset();
    testsupport::pumpMessagesFor (50);
}

//==============================================================================
TEST_F (Tab, TheDivisionButtonsAreARadioGroupOfTheSelectedDelay)
{
    auto* eighth = button ("ss_delay_eighth_note");
    auto* quarter = button ("ss_delay_quarter_note");
    ASSERT_NE (eighth, nullptr);
    ASSERT_NE (quarter, nullptr);
    auto& division = real.parameter ("delay_b_sync_division");

    // Nothing selected: a click writes nothing and the handler leaves the latches alone.
    {
        surroundtest::HostView view (division);
        tab->onDivisionLatchChanged (3, true);
        EXPECT_EQ (view.changes, 0);
    }

    selectDelay (1);
    // Sync has to be on, as the note controls are disabled without it.
    real.parameter ("delay_b_sync").setValueNotifyingHost (1.0f);
    tab->refreshNow();
    EXPECT_TRUE (quarter->isLatched()) << "the default 1/4";

    surroundtest::HostView view (division);
    click (*eighth);
    // The eighth note is choice 3 of the division parameter. The click writes it once, without a
    // gesture.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (division).getIndex(), 3);
    EXPECT_EQ (view.changes, 1);
    EXPECT_EQ (view.begins, 0);
    EXPECT_TRUE (eighth->isLatched());
    for (auto* wire : { "ss_delay_whole_note", "ss_delay_half_note", "ss_delay_quarter_note", "ss_delay_sixteenth_note",
                        "ss_delay_thirtysecond_note" })
        EXPECT_FALSE (button (wire)->isLatched()) << wire;

    // A plain latching button would switch off on a second click. In this group one button must
    // stay latched, so the click may change neither the latch nor the parameter.
    click (*eighth);
    EXPECT_TRUE (eighth->isLatched()) << "the latched button stays latched";
    EXPECT_EQ (view.changes, 1) << "and writes nothing";

    // The filter type, likewise.
    auto* hpf = button ("ss_delay_hpf_btn");
    ASSERT_NE (hpf, nullptr);
    click (*hpf);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (real.parameter ("delay_b_filter_type")).getIndex(), 1);
    EXPECT_TRUE (hpf->isLatched());
    EXPECT_FALSE (button ("ss_delay_lpf_btn")->isLatched());
    // The button keeps a generic id that names no particular delay; the parameter source turns it
    // into that of the selected one, here delay b.
    EXPECT_EQ (hpf->getParameterId(), "selected_delay_filter_type");
}

TEST_F (Tab, SyncSwapsTheNoteControlsAndTheTimeDialAndDottedWinsOverTriplet)
{
    selectDelay (0);
    auto* grid = widget ("ss_delay_note_grid");
    auto* dotted = widget ("ss_delay_dotted_toggle");
    auto* triplet = widget ("ss_delay_triplet_toggle");
    auto* time = widget ("ss_delay_time_dial");
    ASSERT_TRUE (grid != nullptr && dotted != nullptr && triplet != nullptr && time != nullptr);

    real.parameter ("delay_a_sync").setValueNotifyingHost (0.0f);
    // Setting the parameter alone is not enough for an immediate check: the refresh carries its
    // value over to the enabled state of the widgets.
    tab->refreshNow();
    EXPECT_TRUE (grid->isDisabled());
    EXPECT_TRUE (dotted->isDisabled());
    EXPECT_TRUE (triplet->isDisabled());
    EXPECT_FALSE (time->isDisabled());

    real.parameter ("delay_a_sync").setValueNotifyingHost (1.0f);
    tab->refreshNow();
    EXPECT_FALSE (grid->isDisabled());
    EXPECT_FALSE (dotted->isDisabled());
    EXPECT_FALSE (triplet->isDisabled());
    EXPECT_TRUE (time->isDisabled());

    // Both flags are set at once, a state in which the refresh must decide. It clears the triplet
    // parameter itself, not just its display.
    real.parameter ("delay_a_note_dotted").setValueNotifyingHost (1.0f);
    real.parameter ("delay_a_note_triplet").setValueNotifyingHost (1.0f);
    tab->refreshNow();
    EXPECT_FLOAT_EQ (real.value ("delay_a_note_dotted"), 1.0f);
    EXPECT_FLOAT_EQ (real.value ("delay_a_note_triplet"), 0.0f);

    for (auto* wire : { "ss_delay_filter_panel", "ss_delay_delay_panel", "ss_delay_notes_panel" })
        EXPECT_FALSE (widget (wire)->isDisabled()) << wire;
}

TEST_F (Tab, DelayCsControlsEditDelayCsParameters)
{
    // Set before delay c is selected, so the latches below show that selecting a delay loads its
    // current values.
    dynamic_cast<juce::AudioParameterChoice&> (real.parameter ("delay_c_filter_type")) = 1;
    selectDelay (2);
    EXPECT_EQ (tab->getDelayParameterSource()->getSelected(), 2);
    EXPECT_TRUE (button ("ss_delay_hpf_btn")->isLatched());
    EXPECT_FALSE (button ("ss_delay_lpf_btn")->isLatched());

    auto* time = dynamic_cast<DialWidget*> (widget ("ss_delay_time_dial"));
    auto* postFilter = dynamic_cast<ToggleWidget*> (widget ("ss_delay_send_b_post_filter_toggle"));
    auto* enable = button ("ss_delay_filter_enable_btn");
    ASSERT_TRUE (time != nullptr && postFilter != nullptr && enable != nullptr);

    const std::pair<Widget*, const char*> controls[] = {
        { time, "delay_c_time_ms" },
        { postFilter, "delay_c_send_b_post_filter" },
        { enable, "delay_c_filter_enabled" },
    };
    for (const auto& [w, concrete] : controls)
    {
        SCOPED_TRACE (concrete);
        auto* source = w->getParameterSource();
        ASSERT_EQ (source, tab->getDelayParameterSource());
        const auto* toggle = dynamic_cast<ToggleWidget*> (w);
        // A toggle gives its id through a different getter than the dial and the button, so the
        // loop has to tell them apart.
        const auto generic = toggle != nullptr ? toggle->getBoundParameterId() : w->getParameterId();
        EXPECT_EQ (source->resolveParameterId (generic), concrete);
        // Writes through the shared source with the generic id, as the widget would, and then
        // reads the concrete parameter of delay c.
        source->setValue (generic, 1.0f);
        EXPECT_FLOAT_EQ (real.value (concrete), 1.0f);
    }
    // Delay a must still have its default time, so the write did not spill over to the first
    // delay.
    EXPECT_FLOAT_EQ (real.value ("delay_a_time_ms"), real.parameter ("delay_a_time_ms").getDefaultValue());
}
} // namespace sharedsurroundtabtest
