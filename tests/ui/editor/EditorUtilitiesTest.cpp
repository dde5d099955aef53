/*
 * Checks the small helpers that editor windows and dialogs share: metrics scaled to the host
 * width, panel placement, controller source names, the search for the enclosing editor, popup
 * options, button fonts and owned-pointer clean-up. Most tests call a plain function over a table
 * of inputs and expected results. Panel placement builds on the metrics, so its test first makes
 * them at the reference width, where the scale is 1. Only the ancestor search needs a real editor,
 * opened on a processor with plain tabs.
 */
#include "EditorTestSupport.h"

#include "ui/editor/EditorUtilities.h"
#include "ui/resources/ApplicationFonts.h"

#include <gtest/gtest.h>

namespace editorutilitiestest
{
TEST (DialogMetrics, ScaleWithTheHostWidth)
{
    struct Case
    {
        int width;
        float scale;
        int inset, gap, titleHeight, largeSpacing, buttonHeight, buttonWidth, margin, minimumWidth, minimumHeight;
    };

    // The scale is width / 1695 and does not fall below 0.4: 677 / 1695 is 0.3994, so it gives the
    // same metrics as width 0. Each size is rounded after scaling, such as a gap of 8 x 0.4 = 3.2,
    // which becomes 3.
    const Case cases[] = {
        { 1695, 1.0f, 24, 8, 40, 52, 42, 120, 24, 380, 200 },
        { 677, 0.4f, 10, 3, 16, 21, 17, 48, 10, 152, 80 },
        { 0, 0.4f, 10, 3, 16, 21, 17, 48, 10, 152, 80 },
        { 3390, 2.0f, 48, 16, 80, 104, 84, 240, 48, 760, 400 },
        // Just below 0.75: 42 x 0.74985 = 31.49 rounds down.
        { 1271, 1271.0f / 1695.0f, 18, 6, 30, 39, 31, 90, 18, 285, 150 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto m = makeDialogMetrics (c.width);
        EXPECT_FLOAT_EQ (m.scale, c.scale);
        EXPECT_EQ (m.inset, c.inset);
        EXPECT_EQ (m.gap, c.gap);
        EXPECT_EQ (m.smallGap, c.gap);
        EXPECT_EQ (m.titleHeight, c.titleHeight);
        EXPECT_EQ (m.largeSpacing, c.largeSpacing);
        EXPECT_EQ (m.buttonHeight, c.buttonHeight);
        EXPECT_EQ (m.buttonWidth, c.buttonWidth);
        EXPECT_EQ (m.margin, c.margin);
        EXPECT_EQ (m.minimumWidth, c.minimumWidth);
        EXPECT_EQ (m.minimumHeight, c.minimumHeight);
    }
}

TEST (DialogPanelBounds, CentreThePreferredSizeWithinTheMargin)
{
    const auto m = makeDialogMetrics (1695);

    struct Case
    {
        juce::Rectangle<int> area;
        juce::Rectangle<int> expected;
    };

    // At scale 1 the margin is 24 on each side, so an area 300 wide leaves 300 - 48 = 252 for the
    // panel. An area 40 wide would leave less than nothing, so the panel takes all 40, and an
    // empty area keeps the preferred size.
    const Case cases[] = {
        { { 0, 0, 800, 600 }, { 120, 160, 560, 280 } },
        { { 0, 0, 300, 200 }, { 24, 24, 252, 152 } },
        { { 0, 0, 0, 0 }, { 0, 0, 560, 280 } },
        { { 0, 0, 40, 600 }, { 0, 160, 40, 280 } },         // the margin would leave nothing
        { { 10, 20, 1000, 700 }, { 230, 230, 560, 280 } },  // the area's own position counts
        { { 0, 0, 5000, 100 }, { 2220, 24, 560, 52 } },     // the height is cut to the inset area
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        EXPECT_EQ (computeDialogPanelBounds (c.area, 560, 280, m), c.expected);
    }

    // The minimum panel wins over a small preferred size.
    EXPECT_EQ (computeDialogPanelBounds ({ 0, 0, 800, 600 }, 100, 100, m), juce::Rectangle<int> (210, 200, 380, 200));
}

TEST (MidiControllerSourceNames, NameEveryInputSourceType)
{
    struct Case
    {
        int type;
        const char* name;
    };

    // Types 0 to 7 have fixed names and 100 to 227 are controllers numbered from type - 100, so
    // 227 is CC 127. The values on either side of both ranges must read as unknown.
    const Case cases[] = {
        { 0, "None" }, { 1, "Modwheel" }, { 2, "Velocity (Note On)" }, { 3, "Channel Aftertouch" },
        { 4, "Poly Aftertouch" }, { 5, "Pitchbend" }, { 6, "Velocity (Note Off)" }, { 7, "Note" },
        { 8, "Unknown" }, { 99, "Unknown" }, { 100, "CC 0" }, { 101, "CC 1" }, { 227, "CC 127" },
        { 228, "Unknown" }, { -1, "Unknown" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (midiControllerSourceName (c.type), juce::String (c.name)) << c.type;
}

TEST (EditorAncestor, IsFoundFromAnyDescendantButNotFromTheEditorItself)
{
    // Declared before the editor so that it is destroyed after it: the tab callbacks point back
    // into this object.
    editortest::ScopedPlainTabs tabs;
    editortest::ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();

    // Only the current tab (the Editor tab of a fresh start) sits in the tree.
    EXPECT_EQ (findEditorAncestor (editor->getTab (2)), editor.get());
    EXPECT_EQ (findEditorAncestor (editor->getContentComponent()), editor.get());
    EXPECT_EQ (findEditorAncestor (editor.get()), nullptr);
    EXPECT_EQ (findEditorAncestor (nullptr), nullptr);

    juce::Component unrelated;
    EXPECT_EQ (findEditorAncestor (&unrelated), nullptr);
}

TEST (PopupMenuOptionsAt, UseTheGivenScreenAreaAndTheScaledRowHeight)
{
    juce::Component target;
    const auto options = makePopupMenuOptionsAt (&target, { 100, 200, 30, 10 });
    EXPECT_EQ (options.getTargetComponent(), &target);
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (100, 200, 30, 10));
    EXPECT_EQ (options.getStandardItemHeight(), juce::roundToInt (28.0f * getFontScale()));
}

TEST (ZoomTextButton, TextHeightIsFontScaleTimesBaseTimesZoom)
{
    ZoomTextButton button ("OK");
    EXPECT_EQ (button.baseFontHeight, 14.0f);
    EXPECT_EQ (button.zoom, 1.0f);

    button.baseFontHeight = 20.0f;
    button.zoom = 0.5f;
    EXPECT_FLOAT_EQ (button.getButtonFont().getHeight(), getFontScale() * 10.0f);
}

TEST (DeleteAllAndClear, DeletesEveryElementAndEmptiesTheVector)
{
    int deleted = 0;
    struct Counted
    {
        explicit Counted (int& c) : count (c) {}
        ~Counted() { ++count; }
        int& count;
    };

    // The null entry must be accepted but not counted, hence two deletions from three elements.
    std::vector<Counted*> owned { new Counted (deleted), new Counted (deleted), nullptr };
    deleteAllAndClear (owned);
    EXPECT_EQ (deleted, 2);
    EXPECT_TRUE (owned.empty());
}
} // namespace
