/*
 * Tests the surround controller against a real processor: which dots and speakers its rows show,
 * in what order they are drawn, and how edits, previews, resets and restores reach parameters and
 * engine. Parameter changes are queued by the controller and applied when a test calls
 * processPendingRefreshes, so the tests decide when a batch ends. Engine changes are made on the
 * panner, published with commitInputs and picked up by refreshPanners. The last two tests run a
 * second thread against the controller, one during its destruction and one during its refreshes.
 */
#include "SurroundTestSupport.h"
#include "support/StubAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace surrounduicontrollertest
{
using namespace surroundtest;
using Item = SurroundDrawItem;

/** A parameter tree with only delay a's speaker enables. */
class DelayOnlyTree : public testsupport::ParameterTreeOwner
{
public:
    // makeLayout has to be static, since it runs before the base class is constructed.
    DelayOnlyTree() : ParameterTreeOwner (makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (int s = 0; s < 11; ++s)
        {
            // Even speakers start on and odd ones off. An alternating pattern cannot be confused
            // with a mask of all ones, so a test can tell that these values were really read.
            const auto id = "delay_spk_en_a_" + juce::String (s);
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, s % 2 == 0));
        }
        return layout;
    }
};

// Turns an order into short text so that a failure is readable: H is the handle, S1 speaker index
// 1, and dots are D for source kind 2 or C for the rest, followed by their key. A dot with source
// { 2, 1 } reads "D1".
juce::String describe (const std::vector<Item>& order)
{
    juce::StringArray parts;
    for (const auto& item : order)
        parts.add (item.type == Item::handleItem    ? juce::String ("H")
                   : item.type == Item::speakerItem ? "S" + juce::String (item.speaker)
                                                : (item.source.kind == 2 ? "D" : "C") + juce::String (item.source.key));
    return parts.joinIntoString (" ");
}

// Each test gets its own processor. Controllers are local to the test bodies, so they end before
// the fixture's processor does.
struct Controller : testing::Test
{
    std::unique_ptr<SurroundUIController> make (const SurroundUIController::Config& config)
    {
        auto c = real.makeController (config);
        // Sets the layout without attaching a panner, which is enough for the tests that read only
        // row state and draw order.
        c->setChannelLayout (real.processor.getOutputBusLayout().getCurrentLayout());
        return c;
    }

    RealProcessor real;
};

TEST_F (Controller, TheThreeConfigsShowTheirSources)
{
    struct Case
    {
        SurroundUIController::Config config;
        int rows;
        const char* firstRowDots;
    };
    const Case cases[] = {
        { SurroundUIController::makeMainControllerConfig(), 1, "C0 C1 C2 C3 C4 C5 C6 C7 D0 D1 D2 D3" },
        { SurroundUIController::makeDelayRowsControllerConfig(), 4, "D0" },
        { SurroundUIController::makeSurroundTabControllerConfig(), 8, "C0" },
    };
    for (const auto& c : cases)
    {
        auto controller = make (c.config);
        std::vector<Item> dots;
        // Dots are wrapped as draw items so that describe can print them; only their sources are
        // compared here.
        for (const auto& dot : controller->getRowState (0).dots)
            dots.push_back (Item::makeDot (dot.source));
        EXPECT_EQ (describe (dots), c.firstRowDots);
        EXPECT_EQ (controller->getConfig().rowCount, c.rows);
        // The row count itself is the first index past the end, 4 for the delay rows, and it has
        // to give an empty state instead of failing.
        EXPECT_TRUE (controller->getRowState (c.rows).dots.empty()) << "a row outside the range is empty";
    }

    auto delays = make (SurroundUIController::makeDelayRowsControllerConfig());
    EXPECT_EQ (delays->getRowState (3).dots[0].label, "D");
    // Delay inputs follow the eight layers, so the fourth delay, key 3, sits on input 8 + 3 = 11.
    EXPECT_EQ (delays->getRowState (3).dots[0].input, 11);
    // Layer labels count from one, so key 7 gives "8". Delay labels are letters, and key 9 is held
    // to the last one, "D". A source without a kind has an empty label.
    EXPECT_EQ (SurroundUIController::dotLabel ({ 1, 7 }), "8");
    EXPECT_EQ (SurroundUIController::dotLabel ({ 2, 9 }), "D") << "delay keys are clamped";
    EXPECT_EQ (SurroundUIController::dotLabel ({}), "");
}

// Stored items that exist on the row come first, in their stored order and once each. The others
// follow in the default order of speakers, dots and handle. With S1 and D0 stored, S0 and H are
// left over, which gives "S1 D0 S0 H".
TEST_F (Controller, DrawOrderMergesTheStoredOrderWithTheItemsThatExist)
{
    auto controller = make (SurroundUIController::makeDelayRowsControllerConfig()); // stereo: S0 S1, dot D0
    struct Case
    {
        std::vector<Item> stored;
        const char* expected;
    };
    const Case cases[] = {
        { {}, "S0 S1 D0 H" },
        { { Item::makeHandle() }, "H S0 S1 D0" },
        { { Item::makeSpeaker (1), Item::makeDot ({ 2, 0 }) }, "S1 D0 S0 H" },
        { { Item::makeSpeaker (7), Item::makeDot ({ 2, 3 }), Item::makeHandle() }, "H S0 S1 D0" },
        { { Item::makeHandle(), Item::makeHandle(), Item::makeSpeaker (0), Item::makeSpeaker (0) }, "H S0 S1 D0" },
    };
    for (const auto& c : cases)
    {
        auto* row = controller->editRowState (0);
        row->storedOrder = c.stored;
        // The order is written straight into the row, so the cached draw order has to be marked
        // stale by hand, or the previous case's result could be returned.
        row->drawOrderValid = false;
        EXPECT_EQ (describe (controller->getDrawOrder (0)), c.expected);
        // Merging must not prune the stored list: an item that is absent now may exist again under
        // another layout, and its place would be lost.
        EXPECT_EQ (row->storedOrder.size(), c.stored.size()) << "missing and duplicate items stay stored";
    }
    EXPECT_TRUE (controller->getDrawOrder (5).empty());
}

TEST_F (Controller, SendToBackStoresTheWholeOrderWithTheItemFirst)
{
    juce::ValueTree zOrder ("ZOrder");
    auto controller = make (SurroundUIController::makeMainControllerConfig());
    // The tree must be set before the edit, as the controller writes the new order into it.
    controller->setZOrderTree (&zOrder);
    int edits = 0;
    controller->onEdited = [&edits] { ++edits; };

    controller->sendToBack (0, Item::makeHandle());
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (describe (controller->getDrawOrder (0)), "H S0 S1 C0 C1 C2 C3 C4 C5 C6 C7 D0 D1 D2 D3");
    // One handle, two speakers, eight channels and four delays make 15 children. The handle is at
    // 0, speakers at 1 and 2, channels from 3 to 10 and delays from 11 to 14, which is where the
    // indices below come from.
    ASSERT_EQ (zOrder.getNumChildren(), 15);
    EXPECT_EQ (zOrder.getChild (0).getProperty ("kind").toString(), "handle");
    // There is a single handle, so its kind names it completely and no key is written.
    EXPECT_FALSE (zOrder.getChild (0).hasProperty ("key"));
    EXPECT_EQ (zOrder.getChild (1).getProperty ("kind").toString(), "speaker");
    EXPECT_EQ ((int) zOrder.getChild (2).getProperty ("key"), 1);
    EXPECT_EQ (zOrder.getChild (3).getProperty ("kind").toString(), "channel");
    EXPECT_EQ (zOrder.getChild (11).getProperty ("kind").toString(), "delay");
    EXPECT_EQ ((int) zOrder.getChild (14).getProperty ("key"), 3);

    // The processor keeps the order through its state.
    controller->sendToBack (0, Item::makeDot ({ 2, 1 }));
    // A ValueTree is a shared reference, so a copy is stored; otherwise the processor's state and
    // the local tree would be the same object.
    real.processor.getSurroundScene().getZOrderTree() = zOrder.createCopy();
    juce::MemoryBlock state;
    real.processor.getStateInformation (state);

    // A second processor starts without the order, so what it shows can only have come from the
    // saved state.
    RealProcessor restored;
    restored.processor.setStateInformation (state.getData(), (int) state.getSize());
    auto second = restored.makeController (SurroundUIController::makeMainControllerConfig());
    second->setChannelLayout (restored.processor.getOutputBusLayout().getCurrentLayout());
    // Setting the tree also loads the order it holds. D1 was sent back last and therefore stands
    // before the handle that was sent back first.
    second->setZOrderTree (&restored.processor.getSurroundScene().getZOrderTree());
    EXPECT_EQ (describe (second->getDrawOrder (0)), "D1 H S0 S1 C0 C1 C2 C3 C4 C5 C6 C7 D0 D2 D3");
}

TEST_F (Controller, AZOrderTreeLoadsOnlyTheItemsItCanName)
{
    auto controller = make (SurroundUIController::makeDelayRowsControllerConfig());
    // A null kind or a void key leaves the property out altogether, which is different from
    // storing an empty value.
    const auto item = [] (const char* kind, juce::var key)
    {
        juce::ValueTree t ("Item");
        if (kind != nullptr)
            t.setProperty ("kind", kind, nullptr);
        if (! key.isVoid())
            t.setProperty ("key", key, nullptr);
        return t;
    };

    juce::ValueTree tree ("ZOrder");
    tree.appendChild (item ("speaker", {}), nullptr);      // no key
    tree.appendChild (item ("lamp", 1), nullptr);          // unknown kind
    tree.appendChild (item ("delay", -1), nullptr);        // negative key
    tree.appendChild (item (nullptr, 0), nullptr);         // no kind
    // The kind is valid but the child's type is not Item, so the type has to be checked too.
    tree.appendChild (juce::ValueTree ("Other").setProperty ("kind", "handle", nullptr), nullptr);
    tree.appendChild (item ("speaker", 1), nullptr);
    tree.appendChild (item ("delay", 0), nullptr);
    tree.appendChild (item ("handle", {}), nullptr);
    controller->loadZOrder (0, tree);
    // Five of the eight children are dropped and the other three keep their relative order. S0 was
    // never stored, so the draw order adds it at the end, even after the handle.
    EXPECT_EQ (describe (controller->getRowState (0).storedOrder), "S1 D0 H");
    EXPECT_EQ (describe (controller->getDrawOrder (0)), "S1 D0 H S0");

    juce::ValueTree wrongType ("Order");
    wrongType.appendChild (item ("handle", {}), nullptr);
    // A tree of the wrong type clears the stored order instead of leaving the one loaded before,
    // so the row returns to its default order.
    controller->loadZOrder (0, wrongType);
    EXPECT_TRUE (controller->getRowState (0).storedOrder.empty());
    EXPECT_EQ (describe (controller->getDrawOrder (0)), "S0 S1 D0 H");
}

TEST_F (Controller, SpeakerMasksComeFromLayerOneElseDelayAElseAllOn)
{
    SurroundUIController bare (nullptr, SurroundUIController::makeDelayRowsControllerConfig());
    // With no parameters attached there is nothing to read, and all 16 bits are set. With
    // parameters the mask covers the 11 speakers, 0x07FF.
    EXPECT_EQ (bare.computeSpeakerMask(), 0xFFFF);

    auto controller = make (SurroundUIController::makeDelayRowsControllerConfig());
    EXPECT_EQ (controller->computeSpeakerMask(), 0x07FF);
    real.parameter ("spk_en_1_3").setValueNotifyingHost (0.0f);
    real.parameter ("delay_spk_en_a_4").setValueNotifyingHost (0.0f);
    // Bit 3, worth 8, is cleared by layer 1: 0x07FF - 0x0008 = 0x07F7. Bit 4 stays set although
    // delay a's enable for it is off.
    EXPECT_EQ (controller->computeSpeakerMask(), 0x07F7) << "layer 1's, whatever the delay's say";

    DelayOnlyTree delayOnly;
    SurroundUIController fallback (nullptr, SurroundUIController::makeDelayRowsControllerConfig());
    fallback.attachParameters (&delayOnly.tree);
    // The tree has no layer enables, so delay a's are used. Speakers 0, 2, 4, 6, 8 and 10 are on:
    // 1 + 4 + 16 + 64 + 256 + 1024 = 1365, or 0x0555.
    EXPECT_EQ (fallback.computeSpeakerMask(), 0x0555);
    fallback.attachParameters (nullptr);
}

// One mask stands for all eight layers and four delays, so an edit of one speaker reaches twelve
// parameters. Those that already hold the wanted value must stay untouched, or the host would
// record automation for no change.
TEST_F (Controller, AMaskEditWritesEveryLayerAndDelayOnceInAGestureThenReportsTheEdit)
{
    auto controller = make (SurroundUIController::makeDelayRowsControllerConfig());
    auto panner = real.makePanner (delayPadNode);
    real.attach (*controller, *panner, 0);

    std::vector<std::unique_ptr<HostView>> views;
    juce::StringArray ids;
    for (int n = 1; n <= 8; ++n)
        ids.add ("spk_en_" + juce::String (n) + "_2");
    for (const char* d : { "a", "b", "c", "d" })
        ids.add ("delay_spk_en_" + juce::String (d) + "_2");
    // Written before the views start listening, so this change is not in their counts.
    real.parameter ("spk_en_5_2").setValueNotifyingHost (0.0f); // already off: left alone
    for (const auto& id : ids)
        views.push_back (std::make_unique<HostView> (real.parameter (id)));
    HostView untouched (real.parameter ("spk_en_1_1"));

    int edits = 0;
    controller->onEdited = [&edits] { ++edits; };

    controller->speakerMaskChanged (panner.get(), 0x07FB);
    EXPECT_EQ (edits, 0) << "speaker editing needs the root widget";
    EXPECT_EQ (views[0]->changes, 0);

    controller->setRootWidget (panner.get());
    // 0x07FB is 0x07FF without bit 2, so speaker index 2 goes off and all the others stay as they
    // are.
    controller->speakerMaskChanged (panner.get(), 0x07FB);
    EXPECT_EQ (edits, 1);
    for (int i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE (ids[i]);
        EXPECT_EQ (real.value (ids[i]), 0.0f);
        // Exactly one gesture with one write inside it is expected, and neither for the enable
        // that was already off.
        const int expected = ids[i] == "spk_en_5_2" ? 0 : 1;
        EXPECT_EQ (views[(size_t) i]->begins, expected);
        EXPECT_EQ (views[(size_t) i]->changesInGesture, expected);
    }
    EXPECT_EQ (untouched.changes, 0) << "unchanged parameters are not written";

    // A solo preview writes without gestures and reports no edit.
    controller->speakerSoloMaskChanged (panner.get(), 0x0004);
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (real.value ("spk_en_3_2"), 1.0f);
    EXPECT_EQ (real.value ("delay_spk_en_d_0"), 0.0f);
    // This view watches spk_en_3_2. The edit switched it off inside a gesture and the solo
    // switched it on again without one, so it has one begin but two changes.
    EXPECT_EQ (views[2]->begins, 1);
    EXPECT_EQ (views[2]->changes, 2);

    // Without speaker editing nothing is written, and no enable is listened to.
    auto main = make (SurroundUIController::makeMainControllerConfig());
    main->setRootWidget (panner.get());
    main->speakerMaskChanged (panner.get(), 0x07FF);
    EXPECT_EQ (real.value ("spk_en_3_2"), 1.0f);
    EXPECT_EQ (real.value ("spk_en_3_0"), 0.0f);
    // Empties the queue first, so that the next batch holds nothing but the two changes made
    // below.
    main->processPendingRefreshes();
    real.parameter ("spk_en_2_0").setValueNotifyingHost (1.0f);
    real.parameter ("master_panner_x").setValueNotifyingHost (0.7f);
    main->processPendingRefreshes();
    // The normalised 0.7 maps to the row's -1 to 1 range as 2 * 0.7 - 1 = 0.4.
    EXPECT_FLOAT_EQ (main->getRowState (0).masterX, 0.4f) << "the master ids are heard";

    // The controller was declared before the panner and would outlive it at the end of the scope,
    // so it is ended here while the panner and the counter it refers to still exist.
    controller.reset();
    main.reset();
}

TEST_F (Controller, SpeakerRefreshesReachAttachedThumbnailsWithoutARootWidget)
{
    auto controller = make (SurroundUIController::makeSurroundTabControllerConfig());
    // The node names no master parameters, and no root widget is set, so the mask can only arrive
    // through the row attachment.
    auto thumb = real.makePanner ("{template: circular_panner, read_only: true, thumbnail_mode: true}");
    real.attach (*controller, *thumb, 4);
    EXPECT_EQ (thumb->getSpeakerMask(), 0x07FF);

    real.parameter ("spk_en_1_1").setValueNotifyingHost (0.0f);
    controller->processPendingRefreshes();
    // Bit 1 is cleared: 0x07FF - 0x0002 = 0x07FD. The mask covers all 11 speakers while the count
    // is that of the stereo layout, which is why it stays at 2 with one of them off.
    EXPECT_EQ (thumb->getSpeakerMask(), 0x07FD);
    EXPECT_EQ (thumb->getMaskSpeakerCount(), 2);
    controller.reset();
    EXPECT_EQ (thumb->getController(), nullptr) << "the controller's end leaves no dangling pointer";
}

TEST_F (Controller, ResetToDefaultsPlacesEverySourceAndReenablesLayerOneOnly)
{
    SurroundUIController::Config config; // every input, speaker editing on
    auto controller = make (config);
    auto& panner = *real.processor.getSurroundScene().getPanner();
    auto& scene = real.processor.getSurroundScene().getScene();
    // Every input is moved, raised and switched off first, so each field checked after the reset
    // must have been written by it.
    for (int i = 0; i < 12; ++i)
    {
        panner.setInputPosition (scene, i, 0.9f, 0.9f, 0.5f);
        panner.setInputEnabled (scene, i, false);
    }
    panner.commitInputs (scene);
    real.parameter ("spk_en_1_0").setValueNotifyingHost (0.0f);
    real.parameter ("spk_en_2_0").setValueNotifyingHost (0.0f);
    real.parameter ("delay_spk_en_b_3").setValueNotifyingHost (0.0f);
    real.parameter ("master_panner_x").setValueNotifyingHost (0.9f);
    real.parameter ("master_panner_extent_y").setValueNotifyingHost (0.3f);
    scene.offsetX = 0.4f;
    scene.extentY = 0.2f;
    controller->refreshPanners();
    controller->selectDot (0, 3);
    // Applies the changes queued by the setup, so they do not use up the hold-off that the reset
    // sets.
    controller->processPendingRefreshes();

    // One view watches an enable that is off and one an enable that is on, both from here on, so
    // they count the reset's writes alone.
    HostView layerOne (real.parameter ("spk_en_1_0")), layerOneOn (real.parameter ("spk_en_1_1"));
    int edits = 0;
    controller->onEdited = [&edits] { ++edits; };
    controller->resetToDefaults();

    // Layers stand 0.2 apart and delays 0.26 apart, both centred on zero. Input 9 is delay 1 and
    // takes delayX[9 - 8] = -0.13.
    const float layerX[] = { -0.7f, -0.5f, -0.3f, -0.1f, 0.1f, 0.3f, 0.5f, 0.7f };
    const float delayX[] = { -0.39f, -0.13f, 0.13f, 0.39f };
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        const auto& in = real.live().inputs[i];
        EXPECT_NEAR (in.x, i < 8 ? layerX[i] : delayX[i - 8], 1e-5f);
        EXPECT_NEAR (in.y, i < 8 ? -0.32f : -0.6f, 1e-5f);
        EXPECT_EQ (in.z, 0.0f);
        EXPECT_TRUE (in.enabled);
    }
    EXPECT_EQ (real.value ("spk_en_1_0"), 1.0f);
    EXPECT_EQ (layerOne.begins, 1);
    EXPECT_EQ (layerOneOn.changes, 0) << "an enable already on is not written";
    // Layer 2 and delay b keep their speakers off, which shows that the reset does not spread
    // layer 1's enables the way a mask edit does.
    EXPECT_EQ (real.value ("spk_en_2_0"), 0.0f);
    EXPECT_EQ (real.value ("delay_spk_en_b_3"), 0.0f);
    EXPECT_FLOAT_EQ (real.value ("master_panner_x"), real.parameter ("master_panner_x").getDefaultValue());
    EXPECT_FLOAT_EQ (real.value ("master_panner_extent_y"),
                     real.parameter ("master_panner_extent_y").getDefaultValue());
    EXPECT_EQ (scene.offsetX.load(), 0.0f);
    EXPECT_EQ (scene.extentY.load(), 1.0f);
    EXPECT_EQ (controller->getRowState (0).selectedDot, -1);
    EXPECT_EQ (controller->getHoldOff (0), 6);
    EXPECT_EQ (edits, 1);
}

// After its own write the controller lets a set number of master changes go by, since they may be
// echoes that would pull the row back to an older value. The count runs over changes, not batches,
// so several echoes in one batch use up several.
TEST_F (Controller, HoldOffPassesTheEchoesOfOwnWritesAndAppliesWhatComesAfter)
{
    auto controller = make (SurroundUIController::makeMainControllerConfig());
    auto& x = real.parameter ("master_panner_x");

    struct Case
    {
        int echoesFirst;  // master changes in the first batch
        int echoesSecond; // and in the second
        bool applied;     // the row follows the parameter after the second batch
    };
    // Starting from 2: 1+1 and 2+0 use up the count exactly, so nothing is applied. With 1+2 the
    // first batch leaves 1, the second passes one change and has one to spare, so the row follows.
    // 3+0 has one to spare in the first batch, and 2+1 reaches 0 before the second.
    const Case cases[] = { { 1, 1, false }, { 2, 0, false }, { 1, 2, true }, { 3, 0, true }, { 2, 1, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.echoesFirst) + "+" + juce::String (c.echoesSecond));
        controller->processPendingRefreshes();
        controller->setRowMasterPosition (0, -0.5f, 0.25f);
        ASSERT_EQ (controller->getHoldOff (0), 2);
        // The values differ by 0.01, because writing an equal value again would not reach the
        // tree's listeners as a change.
        for (int i = 0; i < c.echoesFirst; ++i)
            x.setValueNotifyingHost (0.6f + 0.01f * (float) i);
        controller->processPendingRefreshes();
        for (int i = 0; i < c.echoesSecond; ++i)
            x.setValueNotifyingHost (0.7f + 0.01f * (float) i);
        controller->processPendingRefreshes();
        if (c.applied)
            EXPECT_NEAR (controller->getRowState (0).masterX, 2.0f * x.getValue() - 1.0f, 1e-5f);
        else
            EXPECT_FLOAT_EQ (controller->getRowState (0).masterX, -0.5f);
        // Some cases may leave a count behind; clearing it keeps them independent.
        controller->setHoldOff (0, 0);
    }

    // Position refreshes use the same counter: a change of a parameter that is neither a
    // master nor a speaker enable takes one of the two, the master echo the other.
    auto& tree = real.processor.getParameters();
    // The test registers the controller by hand so that a change to level_1 reaches it as an
    // ordinary position refresh.
    tree.addParameterListener ("level_1", controller.get());
    controller->setRowMasterPosition (0, -0.5f, 0.25f);
    auto& level = real.parameter ("level_1");
    // The target is chosen on the other side of 0.5 from the current value, so the write is a real
    // change whatever the default is.
    level.setValueNotifyingHost (level.getValue() > 0.5f ? 0.2f : 0.8f);
    controller->processPendingRefreshes();
    EXPECT_EQ (controller->getHoldOff (0), 1);
    x.setValueNotifyingHost (0.61f);
    controller->processPendingRefreshes();
    EXPECT_EQ (controller->getHoldOff (0), 0);
    EXPECT_FLOAT_EQ (controller->getRowState (0).masterX, -0.5f) << "the echo is passed by";
    x.setValueNotifyingHost (0.62f);
    controller->processPendingRefreshes();
    EXPECT_NEAR (controller->getRowState (0).masterX, 2.0f * x.getValue() - 1.0f, 1e-5f) << "the third applies";
    tree.removeParameterListener ("level_1", controller.get());

    // A reset holds off six master writes, or one without the master parameters.
    controller->resetToDefaults();
    EXPECT_EQ (controller->getHoldOff (0), 6);
    DelayOnlyTree noMaster;
    auto bare = real.makeController (SurroundUIController::makeMainControllerConfig());
    // The tree holds delay enables and no master ids, so the reset has no master writes whose
    // echoes could come back.
    bare->attachParameters (&noMaster.tree);
    bare->resetToDefaults();
    EXPECT_EQ (bare->getHoldOff (0), 1);
    bare->attachParameters (nullptr);
}

// A solo remembers the enables from before it began and gives them back at its end. Inputs 1 and
// 11 start off, so a restore that simply switched everything on would be noticed.
TEST_F (Controller, AnInputSoloRestoresTheEnablesOfTheInputsThatStillExist)
{
    auto controller = make (SurroundUIController::makeMainControllerConfig());
    auto& panner = *real.processor.getSurroundScene().getPanner();
    auto& scene = real.processor.getSurroundScene().getScene();
    panner.setInputEnabled (scene, 1, false);
    panner.setInputEnabled (scene, 11, false);
    panner.commitInputs (scene);
    controller->refreshPanners();

    controller->toggleInputSolo (0, 3);
    // A second input joins the running solo instead of replacing the first, and the enables saved
    // at the start must not be overwritten by the soloed ones.
    controller->toggleInputSolo (0, 9);
    EXPECT_TRUE (controller->getInputSolo().active);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (real.live().inputs[i].enabled, i == 3 || i == 9) << i;

    // Taking one input out leaves the solo active for the other; it ends when the last one is
    // toggled off.
    controller->toggleInputSolo (0, 9);
    EXPECT_TRUE (real.live().inputs[3].enabled);
    EXPECT_FALSE (real.live().inputs[9].enabled);

    // The engine loses two inputs meanwhile; ending the solo restores the ten that are left.
    panner.setActiveInputCount (scene, 10);
    panner.commitInputs (scene);
    controller->toggleInputSolo (0, 3);
    EXPECT_FALSE (controller->getInputSolo().active);
    EXPECT_TRUE (controller->getInputSolo().savedEnables.empty());
    // Input 1 was off before the solo and must come back off, while the other nine come back on.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (real.live().inputs[i].enabled, i != 1) << i;
    EXPECT_FALSE (real.live().inputs[11].enabled) << "untouched past the count";

    // Deselecting ends a solo even with nothing selected.
    panner.setActiveInputCount (scene, 12);
    panner.commitInputs (scene);
    controller->refreshPanners();
    controller->toggleInputSolo (0, 0);
    ASSERT_TRUE (controller->getInputSolo().active);
    // An index of -1 means no selection. Nothing was selected here, so the controller cannot skip
    // the call as unchanged before it has ended the solo.
    controller->selectDot (0, -1);
    EXPECT_FALSE (controller->getInputSolo().active);
    EXPECT_TRUE (real.live().inputs[5].enabled);
}

// A selection belongs to a source on an input, not to a dot index alone. If an index now shows
// another source, keeping it would let the user edit the wrong one.
TEST_F (Controller, ARebuildKeepsTheSelectionOnlyWhileItsSourceStaysOnItsInput)
{
    auto controller = make (SurroundUIController::makeMainControllerConfig());
    int calls = 0;
    controller->onSelectionChanged = [&calls] (int, int) { ++calls; };

    controller->selectDot (0, 9);
    EXPECT_EQ (calls, 1);
    controller->selectDot (0, 9);
    EXPECT_EQ (calls, 1) << "the same selection again changes nothing";
    // Dots 0 to 7 are the layers and 8 to 11 the delays, so dot 9 is the delay with key 1.
    EXPECT_EQ (controller->getRowState (0).selectedSource, (SurroundSourceId { 2, 1 }));

    controller->refreshPanners();
    EXPECT_EQ (controller->getRowState (0).selectedDot, 9);

    auto& panner = *real.processor.getSurroundScene().getPanner();
    auto& scene = real.processor.getSurroundScene().getScene();
    panner.setInputIdentity (scene, 9, sablor::packPannerInputIdentity (2, 3));
    // The selected source still exists but has moved from input 9 to input 11. The selection is
    // cleared and does not follow it.
    panner.setInputIdentity (scene, 11, sablor::packPannerInputIdentity (2, 1));
    panner.commitInputs (scene);
    controller->refreshPanners();
    EXPECT_EQ (controller->getRowState (0).selectedDot, -1);
    EXPECT_EQ (controller->getRowState (0).selectedSource, SurroundSourceId {});
    EXPECT_EQ (controller->getRowState (0).selectedInput, -1);
    EXPECT_EQ (calls, 1) << "cleared without a callback";

    controller->selectDot (0, 40);
    // An index beyond the dots is kept as given, but it has no source, so the kind stays 0.
    EXPECT_EQ (controller->getRowState (0).selectedDot, 40);
    EXPECT_EQ (controller->getRowState (0).selectedSource.kind, 0);
}

// Two ways to end a preview: a flush puts the user's enables back into the parameters, while a
// refresh after a restore must leave the parameters alone, because they already hold newer values.
TEST_F (Controller, AFlushBeforeSavingEndsASpeakerPreviewButARestoreDropsIt)
{
    auto controller = make (SurroundUIController::makeDelayRowsControllerConfig());
    auto panner = real.makePanner (delayPadNode);
    real.attach (*controller, *panner, 0);
    controller->setRootWidget (panner.get());

    panner->toggleSpeakerSolo (1);
    EXPECT_EQ (real.value ("spk_en_1_0"), 0.0f) << "the preview is heard";
    controller->flushSpeakerMask();
    EXPECT_FALSE (panner->isSoloActive());
    EXPECT_EQ (real.value ("spk_en_1_0"), 1.0f);
    EXPECT_EQ (real.value ("delay_spk_en_c_0"), 1.0f);

    // A restore brings speaker 1 off; the preview that ran before it writes nothing more.
    panner->toggleSpeakerSolo (0);
    EXPECT_EQ (real.value ("spk_en_1_1"), 0.0f);
    // Direct parameter writes play the part of the restore. They are the opposite of the running
    // preview, which has speaker index 0 on and 1 off, so any write by the preview's end would
    // show.
    real.parameter ("spk_en_1_0").setValueNotifyingHost (0.0f);
    real.parameter ("spk_en_1_1").setValueNotifyingHost (1.0f);
    controller->refreshAll();
    EXPECT_FALSE (panner->isSoloActive());
    EXPECT_EQ (real.value ("spk_en_1_0"), 0.0f);
    EXPECT_EQ (real.value ("spk_en_1_1"), 1.0f);
    // The lowest two bits are the stereo pair: a value of 2 means index 0 is off and index 1 on,
    // as restored.
    EXPECT_EQ (panner->getSpeakerMask() & 3, 2);
    controller.reset();
}

// A host saves on its own thread, where the preview cannot be ended first: the save holds the
// enables the user chose, and the preview goes on.
TEST_F (Controller, AHostSaveFromAnotherThreadDuringASpeakerPreviewKeepsTheUsersEnables)
{
    auto controller = make (SurroundUIController::makeDelayRowsControllerConfig());
    auto panner = real.makePanner (delayPadNode);
    real.attach (*controller, *panner, 0);
    controller->setRootWidget (panner.get());

    panner->toggleSpeakerSolo (1);
    ASSERT_EQ (real.value ("spk_en_1_0"), 0.0f) << "the preview is heard";
    juce::MemoryBlock chunk;
    std::thread host ([&] { real.processor.getStateInformation (chunk); });
    // The main thread waits here for the whole save, so the save cannot rely on it to end the
    // preview and has to finish by itself.
    host.join();
    EXPECT_TRUE (panner->isSoloActive());
    EXPECT_EQ (real.value ("spk_en_1_0"), 0.0f);

    // Once the preview has ended, saves hold the parameters' own values again.
    panner->endSpeakerSolo();
    // Makes the second save differ from the first: it holds speaker index 1 off, whereas the first
    // was taken with both enables on in the user's choice.
    real.parameter ("spk_en_1_1").setValueNotifyingHost (0.0f);
    juce::MemoryBlock later;
    std::thread again ([&] { real.processor.getStateInformation (later); });
    again.join();

    // Switched off so that the 1 expected after loading must come from the saved chunk. The first
    // chunk gives 1 and 1, although the preview had index 0 off when it was taken; the second
    // gives 1 and 0.
    real.parameter ("spk_en_1_0").setValueNotifyingHost (0.0f);
    real.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (real.value ("spk_en_1_0"), 1.0f);
    EXPECT_EQ (real.value ("spk_en_1_1"), 1.0f);
    real.processor.setStateInformation (later.getData(), (int) later.getSize());
    EXPECT_EQ (real.value ("spk_en_1_0"), 1.0f);
    EXPECT_EQ (real.value ("spk_en_1_1"), 0.0f);
    controller.reset();
}

// There is no expectation in the body; a race would show as a crash, a hang or a thread sanitizer
// report. Twenty rounds vary the moment at which the destruction meets a write.
TEST (SurroundControllerRaces, WorkerThreadChangesDuringDestructionDoNotRace)
{
    RealProcessor real;
    for (int round = 0; round < 20; ++round)
    {
        auto controller = real.makeController (SurroundUIController::makeSurroundTabControllerConfig());
        std::atomic<bool> stop { false };
        std::atomic<int> writes { 0 };
        std::thread worker (
            [&]
            {
                auto& master = real.parameter ("master_panner_x");
                auto& speaker = real.parameter ("spk_en_3_4");
                auto& level = real.parameter ("level_2");
                for (int i = 0; ! stop.load(); ++i)
                {
                    // The values cycle, so consecutive writes differ and keep the listeners
                    // called.
                    master.setValueNotifyingHost ((float) (i % 10) / 10.0f);
                    speaker.setValueNotifyingHost ((float) (i % 2));
                    level.setValueNotifyingHost ((float) (i % 7) / 7.0f);
                    writes.fetch_add (1);
                }
            });
        // Waiting for 50 writes makes sure that the worker is running before the controller is
        // refreshed and destroyed.
        while (writes.load() < 50)
            std::this_thread::yield();
        controller->processPendingRefreshes();
        // The controller goes while the worker is still writing. Setting stop first would let the
        // worker finish early and leave nothing to test.
        controller.reset();
        stop.store (true);
        worker.join();
    }
}

TEST (SurroundControllerRaces, ARefreshNeverShowsWhatAPreparationOnAnotherThreadWritesMidway)
{
    // The worker rewrites the scene as a preparation does, epoch odd meanwhile: every input
    // goes to a stray place and back. A refresh that kept any of it was read torn.
    RealProcessor real;
    auto controller = real.makeController (SurroundUIController::makeMainControllerConfig());
    controller->setChannelLayout (real.processor.getOutputBusLayout().getCurrentLayout());
    auto& panner = *real.processor.getSurroundScene().getPanner();
    auto& scene = real.processor.getSurroundScene().getScene();
    scene.preparationLeftDefaults.store (false); // nothing to place again: one editor only
    // Copied by value, so the positions to return to do not change while the worker rewrites the
    // live inputs.
    const auto placed = real.live();
    // Must not be a coordinate of any placed input, because the loop below takes an equal x or y
    // as a sign of a torn read.
    const float stray = 0.9f;

    std::atomic<bool> done { false };
    std::thread preparation (
        [&]
        {
            for (int round = 0; round < 20000; ++round)
            {
                // The epoch goes from even to odd here and back to even after the second commit. A
                // reader can discard a copy if the epoch was odd or changed while it read.
                scene.preparationEpoch.fetch_add (1, std::memory_order_acq_rel);
                for (int i = 0; i < 12; ++i)
                    panner.setInputPosition (scene, i, stray, stray, 0.0f);
                // The stray positions are committed too, so a refresh that ignored the epoch could
                // really pick them up.
                panner.commitInputs (scene);
                for (int i = 0; i < 12; ++i)
                    panner.setInputPosition (scene, i, placed.inputs[i].x, placed.inputs[i].y, placed.inputs[i].z);
                panner.commitInputs (scene);
                scene.preparationEpoch.fetch_add (1, std::memory_order_acq_rel);

                // A while between preparations, in which the refreshes read whole copies.
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (20);
                while (std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            }
            done.store (true);
        });

    int refreshes = 0, torn = 0;
    while (! done.load())
    {
        controller->refreshLivePositions();
        ++refreshes;
        // Dots are counted one by one, so a single torn refresh can add as many as the row has
        // dots; the test asks for none at all.
        for (const auto& dot : controller->getRowState (0).dots)
            torn += dot.x == stray || dot.y == stray ? 1 : 0;
    }
    preparation.join();
    EXPECT_EQ (torn, 0) << "in " << refreshes << " refreshes";
}
} // namespace
