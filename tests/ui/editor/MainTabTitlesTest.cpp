/*
 * Checks that the main tab bar shows the titles of the enabled tabs, both when an editor opens and
 * after a UI reload.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace maintabtitlestest
{
TEST (MainTabTitles, AMissingTabShiftsNoOtherTitleOnAReload)
{
    struct Case
    {
        // Bit n enables the tab at index n of the full list in the last case: 0x12 has bits 1 and
        // 4 set, which gives Presets and Controllers.
        unsigned mask;
        juce::StringArray titles;
    };

    const Case cases[] = {
        { 0x10, { "Controllers" } },
        { 0x12, { "Presets", "Controllers" } },
        { 0x31, { "Dashboard", "Controllers", "Settings" } },
        { 0x28, { "Modulators", "Settings" } },
        { 0x3f, { "Dashboard", "Presets", "Editor", "Modulators", "Controllers", "Settings" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.mask).toStdString());
        editortest::ScopedPlainTabs tabs (c.mask);
        editortest::ProcessorInFreshHome fixture;
        auto editor = fixture.openEditor();
        EXPECT_EQ (editor->getMainTabs()->getTabNames(), c.titles);

        fixture.processor.notifyUiReloadListeners();
        EXPECT_EQ (editor->getMainTabs()->getTabNames(), c.titles);
    }
}
} // namespace maintabtitlestest
