/*
 * Tests how the lookup helpers resolve a widget id, translate layout names, apply the layout rule
 * to width controls and search for tabs. GoogleTest builds a new fixture for each test, so a tab
 * switch or a disabled panel in one test does not reach the next. Many expectations depend on
 * which main tab is current: JUCE keeps only the current tab's content in the component tree, so
 * the same search gives different answers before and after setCurrentTabIndex.
 */
#include "automation/WidgetLookup.h"

#include "automation/WidgetToolFixture.h"
#include "processor/OutputBusLayout.h"

#include <gtest/gtest.h>

namespace widgetlookuptest
{
class WidgetLookup : public widgettoolfixture::WidgetToolFixture
{
protected:
    // The pointer is non-owning, since the fixture keeps the widgets, and it is null when no
    // lookup stage matches.
    Widget* find (const juce::String& id) { return widgetlookup::findWidget (*commands, id); }
};

TEST_F (WidgetLookup, WireNameWinsThenWiredSubtreesThenTheWholeTree)
{
    ASSERT_EQ (wiredPanel->getQualifiedId(), "panel");
    // Both asserts guard the setup: "clash" must be the id of the unwired panel and also the wire
    // name of the decoy inside the wired panel, or the next check would not show which stage wins.
    ASSERT_EQ (controls->getQualifiedId(), "clash");

    // The registry is asked first, so the decoy (child 1 of the wired panel) is returned and not
    // the controls panel with that qualified id.
    EXPECT_EQ (find ("clash"), wiredPanel->getChildWidgets()[1].get());
    EXPECT_EQ (find ("panel_wire"), wiredPanel.get());
    EXPECT_EQ (find ("panel"), wiredPanel.get());
    EXPECT_EQ (find ("panel.inner.deep"), wiredPanel->getChildWidgets()[0]->getChildWidgets()[0].get());
    // Unwired: found by the tree walk, by qualified id or by its (unregistered) wire name.
    EXPECT_EQ (find ("clash.loose"), &control (8));
    EXPECT_EQ (find ("unregistered_elsewhere"), &control (8));
    EXPECT_EQ (find ("clash.gain"), &control (0));
    EXPECT_EQ (find ("nothing"), nullptr);
    // Ids match by exact case, unlike the tab names in the tab searches below.
    EXPECT_EQ (find ("Panel"), nullptr);

    // A main tab not shown takes its content out of the tree: only the registry reaches it.
    mainTabs.setCurrentTabIndex (1);
    ASSERT_EQ (wiredPanel->getParentComponent(), nullptr);
    EXPECT_EQ (find ("panel.inner.deep"), wiredPanel->getChildWidgets()[0]->getChildWidgets()[0].get());
    EXPECT_EQ (find ("hidden_tabs"), hiddenToolkitTabs.get());
    mainTabs.setCurrentTabIndex (0);
    // The hidden container was made without a registry, so once Beta is left, neither the registry
    // nor the tree leads to it.
    EXPECT_EQ (find ("hidden_tabs"), nullptr);
}

TEST_F (WidgetLookup, ToolLayoutNamesAreExactText)
{
    const std::pair<const char*, sablor::ChannelLayoutType> known[] = {
        { "stereo", sablor::ChannelLayoutType::stereo },     { "quad", sablor::ChannelLayoutType::quad },
        { "5.1", sablor::ChannelLayoutType::surround51 },    { "7.1", sablor::ChannelLayoutType::surround71 },
        { "5.1.2", sablor::ChannelLayoutType::surround512 }, { "7.1.4", sablor::ChannelLayoutType::surround714 },
    };
    for (const auto& [name, type] : known)
    {
        const auto info = widgetlookup::layoutTypeFromToolName (name);
        ASSERT_TRUE (info.has_value()) << name;
        EXPECT_EQ (info->layoutType, (int32_t) type) << name;
    }
    // No trimming, case folding or fallback takes place: "5.1 " with its trailing space is as
    // unknown as "mono", and the result is an empty optional.
    for (const char* unknown : { "", "Stereo", "5.1 ", "mono", "7.0" })
        EXPECT_FALSE (widgetlookup::layoutTypeFromToolName (unknown).has_value()) << unknown;
    // The order of the names is part of the expectation, not just the set of them.
    EXPECT_EQ (widgetlookup::getToolLayoutNames().joinIntoString ("|"), "stereo|quad|5.1|7.1|5.1.2|7.1.4");
}

TEST_F (WidgetLookup, LayoutRuleGatesWidthYAndWidthZ)
{
    // An unknown name yields an empty optional, which the rule reads as "use the current layout".
    // A misspelled name in the table would therefore test the processor's stereo layout without an
    // error.
    const auto layout = [] (const char* name) { return widgetlookup::layoutTypeFromToolName (name); };

    struct Case { const char* id; const char* layout; bool disabled; };
    // The width_y control is disabled for stereo alone, while width_z also needs height speakers,
    // so quad enables the first and not the second. The last row shows that the id is matched by
    // case: "SS_WIDTH_Y" falls outside the rule.
    const Case cases[] = {
        { "ss_main_width_y", "stereo", true },  { "ss_main_width_y", "quad", false },
        { "ss_main_width_y", "5.1.2", false },  { "ss_main_width_y", "7.1.4", false },
        { "ss_main_width_z", "stereo", true },  { "ss_main_width_z", "quad", true },
        { "ss_main_width_z", "5.1.2", false },  { "ss_main_width_z", "7.1.4", false },
        { "ss_main_width_x", "stereo", false }, { "SS_WIDTH_Y", "stereo", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (widgetlookup::isLayoutDisabledForWidget (c.id, processor, layout (c.layout)), c.disabled)
            << c.id << " " << c.layout;

    // The current layout: a freshly made processor plays stereo.
    EXPECT_TRUE (widgetlookup::isLayoutDisabledForWidget ("ss_main_width_y", processor, std::nullopt));
    EXPECT_TRUE (widgetlookup::isLayoutDisabledForWidget ("ss_main_width_z", processor, std::nullopt));
    EXPECT_FALSE (widgetlookup::isLayoutDisabledForWidget ("ss_main_width", processor, std::nullopt));

    // A current layout with height speakers enables both.
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::create7point1point4());
    ASSERT_TRUE (processor.setBusesLayout (buses));
    processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor.getOutputBusLayout().getCurrentLayoutType(), sablor::ChannelLayoutType::surround714);
    EXPECT_FALSE (widgetlookup::isLayoutDisabledForWidget ("ss_main_width_y", processor, std::nullopt));
    EXPECT_FALSE (widgetlookup::isLayoutDisabledForWidget ("ss_main_width_z", processor, std::nullopt));
    // A layout given explicitly overrides the current one: the processor now runs 7.1.4, yet the
    // question about stereo still gets the stereo answer.
    EXPECT_TRUE (widgetlookup::isLayoutDisabledForWidget ("ss_main_width_y", processor, layout ("stereo")));
    processor.releaseResources();
}

TEST_F (WidgetLookup, EffectiveEnabledFollowsEveryAncestor)
{
    auto& deep = *find ("panel.inner.deep");
    EXPECT_TRUE (widgetlookup::isEffectivelyEnabled (deep));
    // The dial sits two levels below this panel (panel, inner, deep), so the check must climb past
    // its direct parent. The editor above the panel stays enabled, because disabling works
    // downwards only.
    wiredPanel->setEnabled (false);
    EXPECT_FALSE (widgetlookup::isEffectivelyEnabled (deep));
    EXPECT_FALSE (widgetlookup::isEffectivelyEnabled (*wiredPanel));
    EXPECT_TRUE (widgetlookup::isEffectivelyEnabled (*editor));
}

TEST_F (WidgetLookup, TabSearchesSkipTheRootAndHiddenContent)
{
    using namespace widgetlookup;

    EXPECT_EQ (findFirstTabbedComponent (*editor), &mainTabs);
    EXPECT_EQ (findFirstTabbedComponent (mainTabs), nullptr); // the root is never a hit
    EXPECT_EQ (findTabbedComponentWithTab (*editor, "beta"), &mainTabs);
    // The nested set lies in the tab not shown.
    EXPECT_EQ (findTabbedComponentWithTab (*editor, "inner"), nullptr);
    // Showing Beta puts its content into the tree, which makes the nested set reachable. The
    // search for "INNER" then finds the tab "Inner", so tab names are compared without regard to
    // case.
    mainTabs.setCurrentTabIndex (1);
    EXPECT_EQ (findTabbedComponentWithTab (*editor, "INNER"), &nestedTabs);
    EXPECT_EQ (findFirstTabbedComponent (betaContent), &nestedTabs);

    EXPECT_EQ (findTabContainerWithTab (*editor, "one"), shownToolkitTabs.get());
    // Toolkit containers keep every tab's content as a child, hidden or not.
    EXPECT_NE (findTabContainerWithTab (*editor, "UNDER"), nullptr);
    EXPECT_EQ (findTabContainerWithTab (*editor, "first"), hiddenToolkitTabs.get());
    // The tabs are Alpha, Beta, Beta, BETA. The first match ignoring case wins, so the result is 1
    // and not 3, where the spelling is identical.
    EXPECT_EQ (findTabIndex (mainTabs, "BETA"), 1);
    EXPECT_EQ (findTabIndex (mainTabs, "gamma"), -1);
}

TEST_F (WidgetLookup, CollectorsListHiddenJuceSetsButOnlyReachableContainers)
{
    // Alpha is current here, so the nested set is outside the tree. It can be listed only by going
    // through the contents of each tab, and its entry names the set and the tab that enclose it.
    const auto sets = widgetlookup::collectJuceTabSets (*editor);
    ASSERT_EQ (sets.size(), 2u);
    EXPECT_EQ (sets[0].tabs, &mainTabs);
    EXPECT_EQ (sets[0].enclosing, nullptr);
    EXPECT_EQ (sets[1].tabs, &nestedTabs);
    EXPECT_EQ (sets[1].enclosing, &mainTabs);
    EXPECT_EQ (sets[1].enclosingTabName, "Beta");

    auto containers = widgetlookup::collectTabContainers (*editor);
    ASSERT_EQ (containers.size(), 2u);
    EXPECT_EQ (containers[0]->getQualifiedId(), "shown_tabs");
    // A container that is the content of a tab gets its qualified id from the tab, "content_Beta",
    // and not from the id "deeper_tabs" in its YAML.
    EXPECT_EQ (containers[1]->getQualifiedId(), "shown_tabs.content_Beta");

    mainTabs.setCurrentTabIndex (1);
    containers = widgetlookup::collectTabContainers (*editor);
    ASSERT_EQ (containers.size(), 3u);
    // The result follows tree order: the main tab set was added to the editor before the shown
    // container, so the container that appears with Beta comes first.
    EXPECT_EQ (containers[0], hiddenToolkitTabs.get());
}
} // namespace widgetlookuptest
