/*
 * Checks the panner's geometry, hit areas, mouse gestures, speaker masks, read-only form and
 * status text. The panner turns pixels into points on a unit disc and hands edits to the
 * controller, whose row state holds the dots, the selection and the master position that the tests
 * read back. Presses go to the topmost item under the pointer, in a draw order that the user can
 * change. Time comes from a variable of the fixture, so tests with several clicks must advance it
 * to decide which of them form a pair.
 */
#include "SurroundTestSupport.h"
#include "../widgets/FakeParameterSource.h"
#include "processor/SurroundScene.h"

#include <gtest/gtest.h>

namespace circularpannerwidgettest
{
using namespace surroundtest;

// The image starts out transparent and is not filled, so a pixel with any alpha at all was painted
// by the component.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** A delay-rows controller on a real processor, with delay a's panner 160 x 160. */
struct Panner : testing::Test
{
    Panner()
    {
        controller = real.makeController (SurroundUIController::makeDelayRowsControllerConfig());
        panner = real.makePanner (delayPadNode);
        panner->setBounds (0, 0, 160, 160);
        real.attach (*controller, *panner, 0);
        controller->setRootWidget (panner.get());
        // Replaces the panner's clock with the fixture's variable. The lambda holds a pointer to
        // the fixture, which outlives the panner because the destructor resets it.
        panner->clockMs = [this] { return now; };
    }

    // The controller is destroyed before the panner, the reverse of what the members' declaration
    // order would give.
    ~Panner() override
    {
        controller.reset();
        panner.reset();
    }

    // Uses the edit position of the dot and not its live one; the two can differ while the engine
    // moves a dot.
    juce::Point<float> dotPixel (int dot)
    {
        const auto& d = controller->getRowState (0).dots[(size_t) dot];
        return panner->pannerToPixel (d.x, d.y);
    }

    juce::int64 now = 10000;
    RealProcessor real;
    std::unique_ptr<SurroundUIController> controller;
    std::unique_ptr<CircularPannerWidget> panner;
};

TEST_F (Panner, GeometryFollowsTheSizeAndKeepsPointsOnTheUnitCircle)
{
    struct Case
    {
        int w, h;
        float radius, cx, cy;
    };
    // The radius is half the shorter side less 14, and not below 0: 60 / 2 - 14 = 16 and 29 / 2 -
    // 14 = 0.5. At 20 x 20 no room is left, and the centre stays at the margin, 14, instead of the
    // middle, 10.
    const Case cases[] = { { 100, 60, 16, 50, 30 }, { 160, 160, 66, 80, 80 }, { 20, 20, 0, 14, 14 }, { 29, 200, 0.5f, 14, 100 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        panner->setSize (c.w, c.h);
        EXPECT_EQ (panner->getRadius(), c.radius);
        EXPECT_EQ (panner->getCentreX(), c.cx);
        EXPECT_EQ (panner->getCentreY(), c.cy);
    }

    panner->setSize (20, 20);
    EXPECT_TRUE (isBlank (render (*panner))) << "no grid, letters, dots or speakers";
    // With a radius of 0 there is nothing to divide by, so each pixel must map to the centre.
    EXPECT_EQ (panner->pixelToPanner (3, 17), juce::Point<float> (0, 0));

    panner->setSize (160, 160);
    // (113 - 80) / 66 = 0.5. Points outside the disc are pulled back to the circle along their
    // direction, so the pixel at 500 gives exactly 1.
    EXPECT_EQ (panner->pixelToPanner (113, 80), juce::Point<float> (0.5f, 0));
    EXPECT_EQ (panner->pixelToPanner (500, 80), juce::Point<float> (1, 0));
    const auto diagonal = panner->pixelToPanner (0, 0);
    EXPECT_NEAR (std::hypot (diagonal.x, diagonal.y), 1.0f, 1e-6f);
    EXPECT_NEAR (diagonal.x, -diagonal.y, 1e-6f);
    // Panner y points up while pixel y points down: 0.5 * 66 = 33 is added to 80 across and taken
    // from 80 down.
    EXPECT_EQ (panner->pannerToPixel (0.5f, 0.5f), juce::Point<float> (113, 47));
}

TEST_F (Panner, HitRadiiAreTwelveForDotsAndHandleAndTenForSpeakers)
{
    const auto dot = dotPixel (0);
    // The limit itself still counts as a hit: 12 pixels away is inside, 12.5 is not.
    EXPECT_TRUE (panner->hitTestDot (0, dot + juce::Point<float> (12, 0)));
    EXPECT_FALSE (panner->hitTestDot (0, dot + juce::Point<float> (12.5f, 0)));
    // This row has a single dot, so index 1 must simply miss, even at a place where dot 0 lies.
    EXPECT_FALSE (panner->hitTestDot (1, dot));

    // The live position counts too.
    controller->editRowState (0)->dots[0].liveX = 0.0f;
    controller->editRowState (0)->dots[0].liveY = 0.5f;
    // The live position (0, 0.5) is pixel (80, 47), and the test point lies 11.9 above it, far
    // from the edit position.
    EXPECT_TRUE (panner->hitTestDot (0, { 80, 47 - 11.9f }));

    const auto left = panner->speakerToPixel (0);
    EXPECT_TRUE (panner->hitTestSpeaker (0, left + juce::Point<float> (0, 10)));
    EXPECT_FALSE (panner->hitTestSpeaker (0, left + juce::Point<float> (0, 10.5f)));
    EXPECT_TRUE (panner->hitTestHandle ({ 80, 92 }));
    EXPECT_FALSE (panner->hitTestHandle ({ 80, 92.5f }));

    // Height speakers sit 8 pixels inside their place.
    auto layout = sablor::makeChannelLayoutInfo (sablor::ChannelLayoutType::surround714);
    panner->setChannelLayout (layout);
    for (int ch = 0; ch < layout.numChannels; ++ch)
        if (layout.speakers[ch].z > 0.5f)
        {
            // Comparing the distances to the centre shows that a height speaker is drawn inwards
            // along its own direction, whatever its angle.
            const auto place = panner->pannerToPixel (layout.speakers[ch].x, layout.speakers[ch].y);
            const auto drawn = panner->speakerToPixel (ch);
            EXPECT_NEAR (place.getDistanceFrom ({ 80, 80 }) - drawn.getDistanceFrom ({ 80, 80 }), 8.0f, 1e-3f);
        }
}

TEST_F (Panner, TheTopmostItemTakesAPressAndShiftAltSendsItBelow)
{
    // Delay a's dot on the master handle: the handle lies on top by default.
    controller->setDotPosition (0, 0, 0.0f, 0.0f);
    // The live position is moved along with the edit position, since both take hits and the dot
    // must lie under the handle with each of them.
    controller->editRowState (0)->dots[0].liveX = 0.0f;
    controller->editRowState (0)->dots[0].liveY = 0.0f;

    click (*panner, { 80, 80 });
    // The handle took the press, so no dot was selected.
    EXPECT_EQ (controller->getRowState (0).selectedDot, -1);

    // One second between clicks keeps them from counting as a pair, which would reset the master
    // instead.
    now += 1000;
    click (*panner, { 80, 80 }, shiftAlt);
    // The front of the draw order is painted first and so lies lowest. Sending the handle there
    // leaves the dot on top for the next press.
    EXPECT_EQ (controller->getDrawOrder (0).front(), SurroundDrawItem::makeHandle());

    now += 1000;
    panner->mouseDown (mouseAt (*panner, { 80, 80 }));
    EXPECT_EQ (controller->getRowState (0).selectedDot, 0) << "the dot that lay below";
    EXPECT_EQ (panner->getDraggedDot(), 0);
    EXPECT_FALSE (panner->isHandleGestureActive());
    panner->mouseUp (mouseAt (*panner, { 80, 80 }));

    // Speakers at or past the mask's count are not taken; the press goes on below them.
    const auto right = panner->speakerToPixel (1);
    // Both speakers are on in the mask, but with a count of 1 only speaker 0 can be clicked. The
    // shift-click on speaker 1 must therefore leave mask and parameter alone.
    panner->setSpeakerMask (0x0003, 1);
    HostView enable (real.parameter ("spk_en_1_1"));
    click (*panner, right, shift);
    EXPECT_EQ (panner->getSpeakerMask(), 0x0003);
    EXPECT_EQ (enable.changes, 0);
    EXPECT_EQ (controller->getRowState (0).selectedDot, -1) << "nothing hit: empty disc area";
}

TEST_F (Panner, ADragStartsAtThreePixelsAndMovesTheDotInTheEngine)
{
    const auto start = dotPixel (0);
    const int input = controller->getRowState (0).dots[0].input;
    const float x0 = real.live().inputs[input].x;
    int edits = 0;
    controller->onEdited = [&edits] { ++edits; };

    panner->mouseDown (mouseAt (*panner, start));
    // At 2.4 pixels the press is still a click: neither the engine nor the edit callback hears of
    // it.
    panner->mouseDrag (mouseAt (*panner, start + juce::Point<float> (2.4f, 0), leftButton, start));
    EXPECT_FALSE (panner->isDragging());
    EXPECT_EQ (real.live().inputs[input].x, x0);
    EXPECT_EQ (edits, 0);

    panner->mouseDrag (mouseAt (*panner, start + juce::Point<float> (3, 0), leftButton, start));
    EXPECT_TRUE (panner->isDragging());
    // Once the drag starts the dot follows the whole way from the press, 3 / 66 = 0.045, so the
    // first pixels are not lost.
    EXPECT_NEAR (real.live().inputs[input].x, x0 + 3.0f / 66.0f, 1e-4f);
    EXPECT_EQ (edits, 1);

    // The pointer is 120 pixels below the centre, which would be y = -1.82, and lands on the
    // circle at (0, -1).
    panner->mouseDrag (mouseAt (*panner, { 80, 200 }, leftButton, start));
    EXPECT_NEAR (real.live().inputs[input].y, -1.0f, 1e-5f) << "outside the disc: onto the circle";
    panner->mouseUp (mouseAt (*panner, { 80, 200 }));
    EXPECT_EQ (panner->getDraggedDot(), -1);
}

TEST_F (Panner, TwoHandleClicksWithinHalfASecondResetTheMaster)
{
    auto& x = real.parameter ("master_panner_x");
    auto& y = real.parameter ("master_panner_y");
    x.setValueNotifyingHost (0.8f);
    y.setValueNotifyingHost (0.3f);
    // The parameters were set from the host's side. The controller must take them in before the
    // handle stands where the next line expects it.
    controller->processPendingRefreshes();
    // A parameter runs from 0 to 1 and the panner from -1 to 1, so 0.8 becomes 0.6 and 0.3 becomes
    // -0.4.
    const auto handle = panner->pannerToPixel (0.6f, -0.4f);
    ASSERT_TRUE (panner->hitTestHandle (handle));

    HostView hx (x);
    click (*panner, handle);
    EXPECT_EQ (hx.begins, 1) << "the first click opens a gesture";
    now += 500;
    click (*panner, handle);
    EXPECT_EQ (hx.begins, 2) << "500 ms apart: another gesture";
    EXPECT_FLOAT_EQ (x.getValue(), 0.8f);

    // Counted from the second click, 499 ms is just inside the limit, while 500 ms above was just
    // outside.
    now += 499;
    panner->mouseDown (mouseAt (*panner, handle));
    // The reset happens on the press and leaves no gesture open, so a drag that followed would not
    // move the handle. The host still sees one complete gesture for the write.
    EXPECT_FALSE (panner->isHandleGestureActive());
    panner->mouseUp (mouseAt (*panner, handle));
    EXPECT_FLOAT_EQ (x.getValue(), x.getDefaultValue());
    EXPECT_FLOAT_EQ (y.getValue(), y.getDefaultValue());
    EXPECT_EQ (hx.begins, 3) << "the reset writes inside a gesture";
    EXPECT_EQ (controller->getRowState (0).masterX, 0.0f);
    EXPECT_EQ (controller->getHoldOff (0), 2);
    EXPECT_EQ (real.processor.getSurroundScene().getScene().displayOffsetX.load(), 0.0f);

    now += 100;
    // The reset put the handle back at the centre, so it is pressed there. The click that caused
    // the reset must not serve as the first half of a new pair.
    panner->mouseDown (mouseAt (*panner, { 80, 80 }));
    EXPECT_TRUE (panner->isHandleGestureActive()) << "a third quick click after a reset opens a gesture";
    panner->mouseUp (mouseAt (*panner, { 80, 80 }));
    // However the clicks were taken, each gesture that was opened has been closed.
    EXPECT_EQ (hx.ends, hx.begins);
}

TEST_F (Panner, SpeakerSoloPreviewsAndEndsWithTheMaskFromBefore)
{
    // Speaker 6 off as a mask edit leaves it: on every layer and delay. The delay rows hear
    // the delays' enables, and their echoes bring the mask to the panner.
    controller->setChannelLayout (sablor::makeChannelLayoutInfo (sablor::ChannelLayoutType::surround71));
    // 0x07BF is 0x07FF without bit 6, the bit of speaker 6.
    controller->speakerMaskChanged (panner.get(), 0x07BF);
    panner->setSpeakerMask (0x07FF, 7); // stale until the refresh
    controller->processPendingRefreshes();
    ASSERT_EQ (panner->getMaskSpeakerCount(), 7);
    ASSERT_EQ (panner->getSpeakerMask(), 0x07BF);

    // Both callbacks write into one list, which shows their order and would also reveal an
    // ordinary mask change sent during the preview.
    struct Recorder : CircularPannerWidget::SpeakerMaskListener
    {
        void speakerMaskChanged (CircularPannerWidget*, uint16_t m) override { masks.add ("set " + juce::String (m)); }
        void speakerSoloMaskChanged (CircularPannerWidget*, uint16_t m) override { masks.add ("solo " + juce::String (m)); }
        juce::StringArray masks;
    } recorder;
    panner->addSpeakerMaskListener (&recorder);

    click (*panner, panner->speakerToPixel (2), alt);
    panner->toggleSpeakerSolo (5);
    // Solos add up: speaker 2 gives 4 and speaker 5 gives 32, together 36.
    EXPECT_EQ (panner->getSpeakerMask(), (1 << 2) | (1 << 5));
    EXPECT_EQ (real.value ("spk_en_4_5"), 1.0f);
    EXPECT_EQ (real.value ("spk_en_4_0"), 0.0f) << "the preview is heard on every layer";
    panner->toggleSpeakerSolo (2);
    panner->toggleSpeakerSolo (5);
    EXPECT_FALSE (panner->isSoloActive());
    EXPECT_EQ (panner->getSpeakerMask(), 0x07BF);
    // Dropping speaker 2 leaves 32. Dropping the last one brings back 1983, which is 0x07BF, so
    // speaker 6 is still off and not switched on with the rest.
    EXPECT_EQ (recorder.masks.joinIntoString (","), "solo 4,solo 36,solo 32,solo 1983");
    EXPECT_EQ (real.value ("spk_en_4_0"), 1.0f);

    // A click on empty disc area ends a running preview too.
    panner->toggleSpeakerSolo (3);
    click (*panner, { 80, 40 });
    EXPECT_FALSE (panner->isSoloActive());
    EXPECT_EQ (recorder.masks[recorder.masks.size() - 1], "solo 1983");
    // The recorder is a local and the panner outlives it, so the listener must be removed before
    // the test ends.
    panner->removeSpeakerMaskListener (&recorder);
}

TEST_F (Panner, AnExpiredSourceWritesNothingButTheHandleStillMoves)
{
    testsupport::FakeParameterSource fake;
    fake.values = { { "master_panner_x", 0.5f }, { "master_panner_y", 0.5f } };
    auto context = real.context();
    context.parameterSource = &fake;
    context.lifetimeToken = fake.token;
    auto own = WidgetFactory::create (testsupport::yamlTree (delayPadNode), *real.resolver, *real.templates, context);
    auto* other = dynamic_cast<CircularPannerWidget*> (own.get());
    ASSERT_NE (other, nullptr);
    other->setBounds (0, 0, 160, 160);
    other->setController (controller.get());
    controller->attachPanner (1, other);
    EXPECT_EQ (fake.listeners["master_panner_x"].size(), 1u);

    // From here on the source counts as gone. The call count is taken afterwards, so even a read
    // from the source during the drag would be noticed.
    fake.token.reset();
    const int calls = fake.calls;
    other->mouseDown (mouseAt (*other, { 80, 80 }));
    other->mouseDrag (mouseAt (*other, { 113, 80 }, leftButton, { 80, 80 }));
    other->mouseUp (mouseAt (*other, { 113, 80 }));
    EXPECT_EQ (fake.calls, calls);
    // 33 pixels to the right are 33 / 66 = 0.5. The position on the screen follows the mouse
    // although no parameter can be written.
    EXPECT_FLOAT_EQ (controller->getRowState (1).masterX, 0.5f);
    own.reset();
    EXPECT_EQ (controller->getPannerList (1)->editablePanner, nullptr) << "a destroyed panner detaches itself";
}

TEST_F (Panner, AReadOnlyPannerOnlyShowsAndPassesItsDoubleClickOn)
{
    auto thumb = real.makePanner (R"(
template: circular_panner
read_only: true
param_x: master_panner_x
param_y: master_panner_y
)");
    thumb->setBounds (0, 0, 160, 160);
    thumb->setController (controller.get());
    controller->attachPanner (0, thumb.get());
    // Read-only panners are kept in a list beside the row's one editable panner, so several can
    // show the same row.
    EXPECT_EQ (controller->getPannerList (0)->readOnlyPanners.size(), 1u);
    controller->attachPanner (0, thumb.get());
    EXPECT_EQ (controller->getPannerList (0)->readOnlyPanners.size(), 1u) << "no duplicates";
    // The node names two parameters, but a read-only panner reports none as its own.
    EXPECT_TRUE (thumb->getParameterIds().isEmpty());
    EXPECT_EQ (panner->getParameterIds(), juce::StringArray ("master_panner_x", "master_panner_y"));

    int doubles = 0, rights = 0;
    thumb->onReadOnlyDoubleClick = [&doubles] { ++doubles; };
    thumb->onRightClick = [&rights] { ++rights; };
    panner->onRightClick = [&rights] { ++rights; };
    HostView x (real.parameter ("master_panner_x"));
    thumb->mouseDown (mouseAt (*thumb, { 80, 80 }));
    thumb->mouseDrag (mouseAt (*thumb, { 140, 80 }, leftButton, { 80, 80 }));
    thumb->mouseUp (mouseAt (*thumb, { 140, 80 }));
    thumb->mouseDown (mouseAt (*thumb, { 80, 80 }, juce::ModifierKeys::rightButtonModifier));
    thumb->mouseDoubleClick (mouseAt (*thumb, { 80, 80 }));
    panner->mouseDoubleClick (mouseAt (*panner, { 80, 80 }));
    panner->mouseDown (mouseAt (*panner, { 80, 80 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (x.changes, 0);
    EXPECT_EQ (doubles, 1);
    EXPECT_EQ (rights, 1) << "only the editable panner's right-click";
    // The right-click landed on the master handle and must not start a drag there.
    EXPECT_FALSE (panner->isHandleGestureActive());

    // No letters: the read-only panner's left margin stays empty where "L" stands.
    const auto image = render (*thumb);
    const auto editable = render (*panner);
    bool letterDrawn = false, letterOnThumb = false;
    // The area covers the 14 pixels of margin left of the disc and 8 rows on either side of the
    // centre line. The editable panner is checked as well, to prove that a letter would be found
    // here.
    for (int y = 72; y < 88; ++y)
        for (int x = 0; x < 14; ++x)
        {
            letterDrawn |= editable.getPixelAt (x, y).getAlpha() > 0;
            letterOnThumb |= image.getPixelAt (x, y).getAlpha() > 0;
        }
    EXPECT_TRUE (letterDrawn);
    EXPECT_FALSE (letterOnThumb);
    controller->detachPanner (thumb.get());
}

TEST_F (Panner, TheStatusLineNamesTheSelectionInTheLocalesWords)
{
    EXPECT_EQ (panner->getStatusText(), "Select a dot to edit");
    auto main = real.makeController (SurroundUIController::makeMainControllerConfig());
    // The fixture's panner is moved to a second controller whose row has channels as well as
    // delays, because the delay row has no channel to name.
    panner->setController (main.get());
    main->attachPanner (0, panner.get());
    main->refreshPanners();
    main->selectDot (0, 0);
    EXPECT_EQ (panner->getStatusText(), "Channel 1 selected");
    // Dots 0 to 7 are channels, counted from 1 in the text, and dots 8 to 11 are delays A to D.
    main->selectDot (0, 11);
    EXPECT_EQ (panner->getStatusText(), "Delay D selected");
    main->setAudioDeviceAvailable (false);
    EXPECT_EQ (panner->getStatusText(), "No audio device selected.");
    main->setAudioDeviceAvailable (true);

    // Another locale's words, and the built-in ones where it has none.
    PropertyResolver german (testsupport::yamlTree ("{}"), testsupport::yamlTree ("{}"), testsupport::yamlTree (R"yaml(
shared_surround:
  panner_status_channel_selected: "Kanal {channel} gewaehlt ({channel})"
  panner_status_delay_selected: ""
)yaml"));
    auto context = real.context();
    auto widget = WidgetFactory::create (testsupport::yamlTree ("{template: circular_panner, show_selection_status: true}"),
                                         german, *real.templates, context);
    auto* localised = dynamic_cast<CircularPannerWidget*> (widget.get());
    ASSERT_NE (localised, nullptr);
    localised->setController (main.get());
    main->attachPanner (0, localised);
    main->selectDot (0, 2);
    // The placeholder occurs twice in the pattern and both places are filled, with 3 for dot 2.
    EXPECT_EQ (localised->getStatusText(), juce::String ("Kanal 3 gewaehlt (3)"));
    main->selectDot (0, 8);
    EXPECT_EQ (localised->getStatusText(), "Delay A selected");
    main->selectDot (0, -1);
    EXPECT_EQ (localised->getStatusText(), "Select a dot to edit");
    localised->setController (nullptr);
    // Without a controller there is no selection to ask for, and the prompt is shown.
    EXPECT_EQ (localised->getStatusText(), "Select a dot to edit");

    localised->setBounds (0, 0, 160, 160);
    main->selectDot (0, 2);
    localised->setController (main.get());
    EXPECT_FALSE (isBlank (render (*localised)));
    widget.reset();
    main.reset();
    // The panner outlives the local controller, so it goes back to the one that the fixture owns.
    panner->setController (controller.get());
}

TEST_F (Panner, AThumbnailOfRadius37HalvesTheBezelShadowsAndShowsLiveDotsOnly)
{
    auto thumb = real.makePanner (R"(
template: circular_panner
read_only: true
thumbnail_mode: true
components:
  default:
    - {template: circle, id: bezel_recess, x: 0, y: 0, width: 10, height: 10, fill: "#ff202020",
       shadow_offset_x: 4, shadow_offset_y: 4, shadow_blur: 6, shadow_color: "#80000000"}
)");
    ASSERT_NE (thumb, nullptr);
    thumb->setBounds (0, 0, 102, 102);
    // 102 / 2 - 14 = 37.
    ASSERT_EQ (thumb->getRadius(), 37.0f);
    thumb->setController (controller.get());
    controller->attachPanner (0, thumb.get());
    auto* bezel = thumb->findShape ("bezel_recess");
    ASSERT_NE (bezel, nullptr);
    render (*thumb);
    EXPECT_FLOAT_EQ (bezel->shadowScale, 0.5f);
    // The shape fills the disc, from the margin at 14 over the diameter 2 * 37 = 74, whatever
    // position and size its node gives. The shadow's offset of 4 is halved to 2.
    EXPECT_EQ (bezel->getBounds(), juce::Rectangle<float> (14, 14, 74, 74));
    EXPECT_EQ (bezel->scaledShadow (bezel->shadows[0]).offsetX, 2.0f);

    // The dot's edit position and live position apart: only the live one is drawn.
    controller->selectDot (0, 0);
    // Writing to the row state directly pulls the two positions apart without moving anything in
    // the engine.
    auto& dot = controller->editRowState (0)->dots[0];
    dot.x = -0.5f;
    dot.y = 0.0f;
    dot.liveX = 0.5f;
    dot.liveY = 0.0f;
    const auto image = render (*thumb);
    const auto live = real.resolver->resolveColour ("$semantics.surround.delayModulationDot.color");
    const auto edit = thumb->pannerToPixel (-0.5f, 0.0f).roundToInt();
    const auto at = thumb->pannerToPixel (0.5f, 0.0f).roundToInt();
    const auto bezelColour = image.getPixelAt (30, 51);
    EXPECT_EQ (image.getPixelAt (edit.x + 4, edit.y), bezelColour) << "nothing at the edit position";
    // The sample is taken 4 pixels beside the centre of the live dot, where its colour must differ
    // from the plain bezel.
    EXPECT_NE (image.getPixelAt (at.x + 4, at.y), bezelColour);
    EXPECT_NE (live.getAlpha(), 0);
    controller->detachPanner (thumb.get());
}

TEST (CircularPannerFactory, TheTypeIsRegisteredAndTheIconMustLieInItsFolder)
{
    RealProcessor real;
    testsupport::TempFolder folder;
    const auto icons = folder.get().getChildFile ("icons");
    icons.createDirectory();
    const auto svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>)";
    icons.getChildFile ("disc.svg").replaceWithText (svg);
    // The same valid drawing is stored one level above the icon folder, so only its location can
    // be the reason for refusing it.
    folder.get().getChildFile ("outside.svg").replaceWithText (svg);
    icons.getChildFile ("not.svg").replaceWithText ("<html/>");

    struct Case
    {
        const char* file;
        bool loaded;
    };
    const Case cases[] = { { "disc.svg", true }, { "../outside.svg", false }, { "not.svg", false },
                           { "missing.svg", false }, { "", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto context = real.context();
        context.iconFolder = icons.getFullPathName();
        auto node = testsupport::yamlTree ("{template: circular_panner, background_icon_opacity: 0.5}");
        // The name is set on the tree and not written into the YAML text, so it needs no quoting.
        node.getDynamicObject()->setProperty ("background_icon_file", c.file);
        auto widget = WidgetFactory::create (node, *real.resolver, *real.templates, context);
        auto* panner = dynamic_cast<CircularPannerWidget*> (widget.get());
        // An icon that is refused does not stop the widget from being created; it only goes
        // without a background.
        ASSERT_NE (panner, nullptr);
        EXPECT_EQ (panner->hasBackgroundIcon(), c.loaded);
        EXPECT_EQ (panner->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 160, 160));
    }
}
} // namespace
