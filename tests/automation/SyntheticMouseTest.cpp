/*
 * Checks simulated mouse input by sending it to a component that records each event it receives.
 * It covers a one-call click and a Sequence, which carries one gesture through down, drag, up and
 * double click. The last test has the target delete itself inside a handler, after which delivery
 * must stop.
 */
#include "automation/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace syntheticmousetest
{
/** What one handler call saw. */
struct SeenEvent
{
    juce::String kind;
    juce::Point<float> position, mouseDownPosition;
    int modifiers = 0, clicks = 0;
    juce::Component* eventComponent = nullptr;
    juce::Component* originator = nullptr;
    bool dragged = true;
    juce::MouseInputSource::InputSourceType sourceType {};
};

/** Records every handler call; onEvent runs after the record is kept. */
class Probe : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent& e) override { note ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { note ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { note ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { note ("double", e); }
    void mouseMove (const juce::MouseEvent& e) override { note ("move", e); }
    void mouseEnter (const juce::MouseEvent& e) override { note ("enter", e); }

    void note (const char* kind, const juce::MouseEvent& e)
    {
        // The values are matched to SeenEvent by position, so both lists must keep the same order.
        seen.push_back ({ kind, e.position, e.mouseDownPosition, e.mods.getRawFlags(), e.getNumberOfClicks(),
                          e.eventComponent, e.originalComponent, e.mouseWasDraggedSinceMouseDown(), e.source.getType() });
        // This stays last: the callback may delete the probe, and no member may be touched after
        // that.
        if (onEvent)
            onEvent (kind);
    }

    std::vector<SeenEvent> seen;
    std::function<void (const juce::String&)> onEvent;
};

TEST (SyntheticMouseTest, ClickReachesTheCentreAsIfTheTopLevelAncestorHadReceivedIt)
{
    juce::Component top, middle;
    Probe probe;
    top.setBounds (0, 0, 400, 300);
    middle.setBounds (30, 40, 200, 200);
    // The odd width shows that the centre is not rounded: 51 / 2 = 25.5, and 40 / 2 = 20.
    probe.setBounds (10, 20, 51, 40);
    top.addAndMakeVisible (middle);
    middle.addAndMakeVisible (probe);
    // Neither a disabled target nor one that is not showing stops direct delivery.
    probe.setEnabled (false);
    middle.setVisible (false);

    simulateClick (probe);

    ASSERT_EQ (probe.seen.size(), 2u);
    EXPECT_EQ (probe.seen[0].kind, "down");
    EXPECT_EQ (probe.seen[0].modifiers, 16);
    EXPECT_EQ (probe.seen[1].kind, "up");
    // On release the button no longer counts as held, so the flags drop from 16 to 0.
    EXPECT_EQ (probe.seen[1].modifiers, 0);

    for (const auto& e : probe.seen)
    {
        EXPECT_EQ (e.position, juce::Point<float> (25.5f, 20.0f));
        EXPECT_EQ (e.mouseDownPosition, juce::Point<float> (25.5f, 20.0f));
        EXPECT_EQ (e.clicks, 1);
        EXPECT_EQ (e.eventComponent, &probe);
        // The originator is the outermost parent, while the positions are already in the probe's
        // own coordinates.
        EXPECT_EQ (e.originator, &top);
        EXPECT_FALSE (e.dragged);
        EXPECT_EQ (e.sourceType, juce::MouseInputSource::InputSourceType::mouse);
    }
}

TEST (SyntheticMouseTest, SequenceKeepsItsMouseDownPositionAndSendsDoubleClicksWithTwoClicks)
{
    Probe probe;
    probe.setBounds (0, 0, 100, 100);

    syntheticmouse::Sequence gesture (probe);
    // Left button 16 and alt 4 combine to 20, the number passed directly to the drag below.
    EXPECT_TRUE (gesture.down ({ 10.0f, 20.0f }, syntheticmouse::leftButton | syntheticmouse::alt));
    EXPECT_TRUE (gesture.drag ({ 10.0f, 30.0f }, 20));
    EXPECT_TRUE (gesture.up ({ 10.0f, 40.0f }, syntheticmouse::alt));
    EXPECT_TRUE (gesture.doubleClick ({ 10.0f, 40.0f }, syntheticmouse::leftButton));

    ASSERT_EQ (probe.seen.size(), 4u);
    const int modifiers[] = { 20, 20, 4, 16 };
    const int clicks[] = { 1, 1, 1, 2 };
    const char* kinds[] = { "down", "drag", "up", "double" };
    for (size_t i = 0; i < probe.seen.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (probe.seen[i].kind, kinds[i]);
        EXPECT_EQ (probe.seen[i].modifiers, modifiers[i]);
        EXPECT_EQ (probe.seen[i].clicks, clicks[i]);
        // The press point stays where down put it, even for the double click sent at y = 40.
        EXPECT_EQ (probe.seen[i].mouseDownPosition, juce::Point<float> (10.0f, 20.0f));
        // A probe without a parent is its own top level.
        EXPECT_EQ (probe.seen[i].originator, &probe);
        // The dragged flag stays false although the pointer moved 20 pixels; it is not worked out
        // from the distance.
        EXPECT_FALSE (probe.seen[i].dragged);
    }
    EXPECT_EQ (probe.seen[2].position, juce::Point<float> (10.0f, 40.0f));
}

TEST (SyntheticMouseTest, ATargetDeletedByItsOwnHandlerGetsNoFurtherEvents)
{
    juce::Component top;
    top.setBounds (0, 0, 100, 100);
    auto probe = std::make_unique<Probe>();
    probe->setBounds (0, 0, 50, 50);
    // JUCE parents do not own their children, so the unique_ptr can delete the probe, which then
    // leaves its parent by itself.
    top.addAndMakeVisible (*probe);

    int calls = 0;
    probe->onEvent = [&] (const juce::String&) { ++calls; probe.reset(); };

    // Under AddressSanitizer a second delivery to the freed component would be reported.
    simulateClick (*probe);
    // The press deletes the probe, so the release is never delivered.
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (probe, nullptr);

    probe = std::make_unique<Probe>();
    probe->onEvent = [&] (const juce::String& kind) { if (kind == "drag") probe.reset(); };
    syntheticmouse::Sequence gesture (*probe);
    EXPECT_TRUE (gesture.down ({}, 16));
    // The result tells whether the target still exists after delivery: the drag that deletes it
    // already returns false, and so do the later calls, which have no target left.
    EXPECT_FALSE (gesture.drag ({}, 16));
    EXPECT_FALSE (gesture.drag ({}, 16));
    EXPECT_FALSE (gesture.up ({}, 0));
    EXPECT_EQ (gesture.getTarget(), nullptr);
}
} // namespace syntheticmousetest
