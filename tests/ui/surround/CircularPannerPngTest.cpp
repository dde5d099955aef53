/*
 * Drives a 160 x 160 panner with a real processor and controller, and checks pixels, parameters
 * and the live scene together. Mouse events on the panner go through the controller to the
 * parameters and the engine, and processPendingRefreshes or refreshLivePositions bring changes
 * back the other way. Two tests pin down who wins when the engine is prepared again: a placement
 * made by the user beats the defaults, but a restored state beats that placement. Two pictures are
 * also saved for viewing.
 */
#include "SurroundTestSupport.h"
#include "support/PaintRecorder.h"
#include "processor/SurroundScene.h"

#include <gtest/gtest.h>

namespace circularpannerpngtest
{
using namespace surroundtest;

// Paints the component and its children at once, with no window needed. The opaque black ground
// gives the colour comparisons a known value wherever nothing is drawn.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    c.paintEntireComponent (g, true);
    return image;
}

// The old file is deleted first because FileOutputStream appends to an existing one, which would
// leave the old picture at the front. A failed ASSERT leaves only this function, and the calling
// test goes on.
void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "saved " << file.getFullPathName() << std::endl;
}

/** The disc around the point is the colour: four points 4 pixels off the diagonals lie
    inside its ring and clear of its label and the handle's cross. */
bool filledWith (const juce::Image& image, int x, int y, juce::Colour colour)
{
    const int offsets[4][2] = { { -4, -4 }, { 4, -4 }, { -4, 4 }, { 4, 4 } };
    for (const auto& o : offsets)
    {
        // Each channel may differ by up to 8 from the wanted colour, and a single point outside
        // that is enough to fail.
        const auto p = image.getPixelAt (x + o[0], y + o[1]);
        if (std::abs (p.getRed() - colour.getRed()) > 8 || std::abs (p.getGreen() - colour.getGreen()) > 8
            || std::abs (p.getBlue() - colour.getBlue()) > 8)
            return false;
    }
    return true;
}

/** The handle is a ring with a cross: some pixel within its radius is drawn in the colour. */
bool drawnNear (const juce::Image& image, int x, int y, int radius, juce::Colour colour)
{
    // Scans the whole square around the point, corners included, and stops at the first pixel that
    // matches.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const auto p = image.getPixelAt (x + dx, y + dy);
            if (std::abs (p.getRed() - colour.getRed()) <= 8 && std::abs (p.getGreen() - colour.getGreen()) <= 8
                && std::abs (p.getBlue() - colour.getBlue()) <= 8)
                return true;
        }
    return false;
}

struct DelayRowsPanner : testing::Test
{
    DelayRowsPanner()
    {
        controller = real.makeController (SurroundUIController::makeDelayRowsControllerConfig());
        panner = real.makePanner (delayPadNode);
        panner->setBounds (0, 0, 160, 160);
        real.attach (*controller, *panner, 0);
        controller->setRootWidget (panner.get());
        window.setSize (160, 160);
        window.addAndMakeVisible (*panner);
    }

    // The controller goes first, while the panner it was attached to still exists. The members'
    // own order would destroy the panner first, as it is declared last.
    ~DelayRowsPanner() override
    {
        controller.reset();
        panner.reset();
    }

    RealProcessor real;
    juce::Component window;
    std::unique_ptr<SurroundUIController> controller;
    std::unique_ptr<CircularPannerWidget> panner;
};

TEST_F (DelayRowsPanner, DrawsTheStereoFieldAndEditsMasterAndSpeakersWithTheMouse)
{
    ASSERT_NE (panner, nullptr);
    // Half of 160 less a margin of 14 on each side gives 66.
    EXPECT_EQ (panner->getRadius(), 66.0f);
    const auto enabled = real.resolver->resolveColour ("$semantics.speaker.enabled");
    const auto handle = real.resolver->resolveColour ("$semantics.surround.handle.color");
    const auto delayDot = real.resolver->resolveColour ("$semantics.surround.delayDot.color");

    auto image = render (*panner);
    savePng (image, "circular_panner_delay_a.png");
    // L stands at x -0.5 on the unit circle: 80 - 0.5 * 66 = 47 across, and 80 - 0.866 * 66 = 23
    // down, since y grows upwards in panner units. R mirrors it at 113.
    EXPECT_TRUE (filledWith (image, 47, 23, enabled)) << "L";
    EXPECT_TRUE (filledWith (image, 113, 23, enabled)) << "R";
    EXPECT_TRUE (drawnNear (image, 80, 80, 12, handle)) << "master handle";
    EXPECT_TRUE (filledWith (image, 54, 120, delayDot)) << "delay a";

    // The handle dragged past the right edge: one gesture per axis, the point on the circle.
    {
        HostView x (real.parameter ("master_panner_x")), y (real.parameter ("master_panner_y"));
        panner->mouseDown (mouseAt (*panner, { 80, 80 }));
        panner->mouseDrag (mouseAt (*panner, { 120, 80 }, leftButton, { 80, 80 }));
        // The pointer is now 120 pixels from the centre, far beyond the radius of 66, so x is held
        // at 1. The y parameter stays at 0.5, which stands for 0.
        panner->mouseDrag (mouseAt (*panner, { 200, 80 }, leftButton, { 80, 80 }));
        panner->mouseUp (mouseAt (*panner, { 200, 80 }));

        EXPECT_FLOAT_EQ (real.value ("master_panner_x"), 1.0f);
        EXPECT_FLOAT_EQ (real.value ("master_panner_y"), 0.5f);
        EXPECT_EQ (x.begins, 1);
        EXPECT_EQ (x.ends, 1);
        EXPECT_EQ (y.begins, 1);
        EXPECT_EQ (y.ends, 1);
        EXPECT_EQ (x.changes, x.changesInGesture) << "every write inside the gesture";
        EXPECT_FLOAT_EQ (controller->getRowState (0).masterX, 1.0f);
    }

    // Shift-click on L: speaker 0 off for every layer and delay, drawn as a ring.
    click (*panner, { 47, 23 }, shift);
    // One click must reach speaker 0 in eight layers and four delays, because each keeps its own
    // enable parameter.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ (real.value ("spk_en_" + juce::String (n) + "_0"), 0.0f) << n;
    for (const char* d : { "a", "b", "c", "d" })
        EXPECT_EQ (real.value ("delay_spk_en_" + juce::String (d) + "_0"), 0.0f) << d;
    EXPECT_EQ (real.value ("spk_en_1_1"), 1.0f) << "R stays on";

    controller->processPendingRefreshes();
    EXPECT_EQ (panner->getSpeakerMask() & 1, 0);
    image = render (*panner);
    savePng (image, "circular_panner_delay_a_L_off.png");
    EXPECT_FALSE (filledWith (image, 47, 23, enabled)) << "L is a ring now";
    EXPECT_TRUE (filledWith (image, 113, 23, enabled));
    // Seven pixels left of the centre is where the outline of the switched-off speaker runs. On
    // the black ground any clear green must come from it.
    const auto ring = image.getPixelAt (47 - 7, 23);
    EXPECT_GT (ring.getGreen(), 60) << "the ring's outline";
}

TEST_F (DelayRowsPanner, APlacementSurvivesASampleRateChange)
{
    ASSERT_NE (panner, nullptr);
    const auto& dots = controller->getRowState (0).dots;
    ASSERT_EQ (dots.size(), 1u);
    // The engine's input index is not the dot's index in the row, so it is taken from the dot. The
    // last check of this test uses input 0 as one that was not moved.
    const int input = dots[0].input;

    // Drag delay a's dot to a place of the user's own.
    const auto from = panner->pannerToPixel (dots[0].x, dots[0].y);
    // This is pixel (96.5, 47): 80 + 0.25 * 66 and 80 - 0.5 * 66.
    const auto to = panner->pannerToPixel (0.25f, 0.5f);
    panner->mouseDown (mouseAt (*panner, from));
    panner->mouseDrag (mouseAt (*panner, to, leftButton, from));
    panner->mouseUp (mouseAt (*panner, to));
    // Switching the dot off as well shows that the refresh restores the enabled state along with
    // the position.
    controller->setDotEnabled (0, 0, false);
    ASSERT_NEAR (real.live().inputs[input].x, 0.25f, 1e-4f);

    real.processor.prepareToPlay (44100.0, 512);
    ASSERT_NEAR (real.live().inputs[input].x, -0.39f, 1e-4f) << "the preparation put the defaults in";

    // This call writes the placement back into the engine. Before it the live scene holds the
    // defaults, as the assertion above has just shown.
    controller->refreshLivePositions();
    EXPECT_NEAR (real.live().inputs[input].x, 0.25f, 1e-4f);
    EXPECT_NEAR (real.live().inputs[input].y, 0.5f, 1e-4f);
    EXPECT_FALSE (real.live().inputs[input].enabled);
    EXPECT_NEAR (controller->getRowState (0).dots[0].x, 0.25f, 1e-4f);
    EXPECT_NEAR (real.live().inputs[0].x, -0.7f, 1e-4f) << "inputs nobody moved keep their places";
}

TEST_F (DelayRowsPanner, ASavedSceneWaitingForThePreparationWinsOverThePlacement)
{
    ASSERT_NE (panner, nullptr);
    // The controller now remembers a placement that the next refresh could write back. The
    // restored state must keep it from doing so.
    controller->setDotPosition (0, 0, 0.25f, 0.5f);
    const int input = controller->getRowState (0).dots[0].input;

    // Another instance's state, with delay a elsewhere, restored before the next preparation.
    RealProcessor other;
    other.processor.getSurroundScene().getPanner()->setInputPosition (other.processor.getSurroundScene().getScene(), input, -0.1f, 0.2f, 0.0f);
    other.processor.getSurroundScene().getPanner()->commitInputs (other.processor.getSurroundScene().getScene());
    juce::MemoryBlock state;
    other.processor.getStateInformation (state);

    // The order matters: the state arrives while the processor is released, takes effect with the
    // preparation, and only then does the controller look at the live scene.
    real.processor.releaseResources();
    real.processor.setStateInformation (state.getData(), (int) state.getSize());
    real.processor.prepareToPlay (44100.0, 512);
    controller->refreshLivePositions();
    EXPECT_NEAR (real.live().inputs[input].x, -0.1f, 1e-4f);
    EXPECT_NEAR (real.live().inputs[input].y, 0.2f, 1e-4f);
}

TEST_F (DelayRowsPanner, ALiveFrameRepaintsThePannerOnlyWhenADotMoved)
{
    ASSERT_NE (panner, nullptr);
    // This local window hides the fixture's member of the same name. Adding the panner here takes
    // it out of the fixture's window, as a component has only one parent.
    testsupport::PaintRecorder window (260, 160, { 200, 0, 20, 20 });
    window.addAndMakeVisible (*panner);
    ASSERT_TRUE (window.show());

    const auto frame = [&]
    {
        // Clearing the recorded areas first limits the checks to what this one refresh causes to
        // be painted.
        window.clips.clear();
        controller->refreshLivePositions();
        EXPECT_TRUE (window.drawQueued());
    };

    frame(); // the first takes the live scene in
    frame();
    EXPECT_TRUE (window.nothingDrawnBut ({})) << "nothing moved: " << window.describe();

    auto& scene = real.processor.getSurroundScene().getScene();
    const int input = controller->getRowState (0).dots[0].input;
    // Moves the input in the engine without telling the controller, so the repaint can only come
    // from the refresh noticing a new live position.
    real.processor.getSurroundScene().getPanner()->setInputPosition (scene, input, 0.25f, 0.5f, 0.0f);
    real.processor.getSurroundScene().getPanner()->commitInputs (scene);
    frame();
    EXPECT_TRUE (window.anyDrawnWithin (panner->getBounds())) << "the dot moved";
    frame();
    EXPECT_TRUE (window.nothingDrawnBut ({})) << "and stays: " << window.describe();
    // The recorder ends with this test body but the panner lives on in the fixture, so the panner
    // is taken out first.
    window.removeChildComponent (panner.get());
}
} // namespace
