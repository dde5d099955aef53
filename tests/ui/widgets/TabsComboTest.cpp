/*
 * Checks the tabbed container and the combo box: layout, selection, remembered state, menus and,
 * for the combo box, its parameter traffic. Widgets are built from YAML, driven by pointer events
 * or direct calls, and their callbacks append to vectors that the tests compare. Both kinds keep
 * their selection in a process-wide store keyed by widget id, so most widgets get a new id and the
 * memory tests reuse one on purpose. A last test looks widgets of several kinds up by wire name.
 */
#include "support/MessagePump.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/TabbedContainerWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "ui/widgets/WidgetStateMemory.h"
#include "ControlTestSupport.h"
#include "FakeParameterSource.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace tabscombotest
{
using testsupport::pointerAt;
using testsupport::yamlTree;

// Shared by both fixtures and never reset, so that no test finds a selection stored by an earlier
// one. The "tabs_test." and "combo_test." prefixes keep these ids apart from each other.
int serial = 0;

// "tab_button" is the template used when a skin names none, so the tests rely on that exact name.
// In "wide_button" the padding is vertical first, then horizontal. The minimum size of "page"
// feeds the constraint tests.
const char* const tabButtonTemplate = R"(
tab_button:
  template: button
  components:
    default:
      - {template: rectangle, id: background, x: 0, y: 0, width: 20, height: 20}
      - {template: text, id: label, text: "", x: 0, y: 0, font_size: 12}
wide_button:
  template: button
  padding: [30, 100]
page: {template: container, min_width: 120, min_height: 80}
)";

// Covers the forms an entry can take: inline content, content named by a template, no content, and
// a plain text that is not a map and yields no tab.
const char* const threeTabs = R"(
template: tabs
tabs:
  - {id: one, label: One, content: {template: container, min_width: 50, min_height: 30}}
  - {id: two, label: Two, content: page}
  - {id: three, label: Three}
  - just text
)";

class Tabs : public testing::Test
{
protected:
    Tabs()
    {
        // Types and templates must both be in place before make() runs, as the container builds
        // its buttons and contents in its constructor.
        registerBuiltinWidgetTypes();
        testsupport::registerTemplates (templates, tabButtonTemplate);
    }

    // Passing an id makes the container pick up the tab stored under it; without one it gets a new
    // id and starts on the first tab.
    std::unique_ptr<TabbedContainerWidget> make (const char* yaml = threeTabs, juce::String id = {})
    {
        WidgetCreationContext context;
        context.ownId = id.isNotEmpty() ? id : "tabs_test." + juce::String (++serial);
        auto tabs = std::make_unique<TabbedContainerWidget> (yamlTree (yaml), *resolver, templates, context);
        // The callback is attached after construction, so restoring a remembered tab cannot show
        // up in "changes".
        tabs->onTabChanged = [this] (int i) { changes.push_back (i); };
        return tabs;
    }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    std::vector<int> changes;
};

// The width is divided in whole pixels: 100 / 3 gives 33 per button, with one pixel left over at
// the right. The bar is 40 high, leaving 200 - 40 = 160 for the content. With only 30 available,
// the bar takes it all and the content keeps zero height instead of a negative one.
TEST_F (Tabs, ButtonsShareTheWidthAndTheBarIsCappedByTheHeight)
{
    auto tabs = make();
    ASSERT_EQ (tabs->getNumTabs(), 3);
    ASSERT_EQ (tabs->getTabButtons().size(), 3u);
    EXPECT_EQ (tabs->getTabName (1), "two");
    EXPECT_EQ (tabs->getTabName (3), "");
    EXPECT_EQ (tabs->getTabLabel (2), "Three");
    EXPECT_EQ (tabs->getTabButtons()[1]->getLabelText(), "Two");
    EXPECT_TRUE (tabs->getTabButtons()[0]->isLatched());

    tabs->setBounds (0, 0, 100, 200);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (tabs->getTabButtons()[(size_t) k]->getBounds(), juce::Rectangle<int> (33 * k, 0, 33, 40));
    EXPECT_EQ (tabs->getTabContent (1)->getBounds(), juce::Rectangle<int> (0, 40, 100, 160));

    tabs->setBounds (0, 0, 100, 30);
    EXPECT_EQ (tabs->getTabButtons()[0]->getHeight(), 30);
    EXPECT_EQ (tabs->getTabContent (0)->getBounds(), juce::Rectangle<int> (0, 30, 100, 0));
}

// Buttons latch on their own when clicked, so the container has to keep exactly the current one
// latched. A click on the current button reports nothing, whereas setCurrentTab with the current
// index reports again.
TEST_F (Tabs, SelectingShowsOneContentAndTheCurrentTabStaysLatched)
{
    auto tabs = make();
    auto& buttons = tabs->getTabButtons();
    tabs->setBounds (0, 0, 300, 200);
    buttons[1]->mouseDown (pointerAt (*buttons[1], 5, 5));
    buttons[1]->mouseUp (pointerAt (*buttons[1], 5, 5));
    EXPECT_EQ (tabs->getCurrentTab(), 1);
    EXPECT_EQ (changes, std::vector<int> ({ 1 }));
    EXPECT_FALSE (tabs->getTabContent (0)->isVisible());
    EXPECT_TRUE (tabs->getTabContent (1)->isVisible());
    EXPECT_FALSE (buttons[0]->isLatched());

    // A click on the current tab's button keeps it latched and selects nothing anew.
    buttons[1]->mouseDown (pointerAt (*buttons[1], 5, 5));
    buttons[1]->mouseUp (pointerAt (*buttons[1], 5, 5));
    EXPECT_TRUE (buttons[1]->isLatched());
    EXPECT_TRUE (buttons[1]->isSelected());
    EXPECT_EQ (changes, std::vector<int> ({ 1 }));

    tabs->setCurrentTab (1);
    // Indices outside 0 to 2 are ignored: the tab stays and no callback runs.
    tabs->setCurrentTab (7);
    tabs->setCurrentTab (-1);
    EXPECT_EQ (changes, std::vector<int> ({ 1, 1 })) << "setCurrentTab tells the current tab again";
    tabs->setCurrentTab (2);
    EXPECT_TRUE (buttons[2]->isLatched());
    EXPECT_FALSE (buttons[1]->isLatched());
    EXPECT_EQ (tabs->getTabContent (2), nullptr) << "a tab without content shows nothing";
}

// The first container is a temporary and is gone when the second is built, so the index must live
// outside the widget.
TEST_F (Tabs, RemembersTheTabAndIgnoresAnOutOfRangeMemory)
{
    make (threeTabs, "tabs_test.remembered")->setCurrentTab (2);
    EXPECT_EQ (make (threeTabs, "tabs_test.remembered")->getCurrentTab(), 2);
    // The stored index 2 does not fit two tabs, so the first one is chosen and its button latched;
    // otherwise no content would be shown.
    auto twoTabs = make ("{template: tabs, tabs: [{id: a, label: A}, {id: b, label: B}]}", "tabs_test.remembered");
    EXPECT_EQ (twoTabs->getCurrentTab(), 0);
    EXPECT_TRUE (twoTabs->getTabButtons()[0]->isLatched());
}

TEST_F (Tabs, TextContentIsATemplateAndTheMinimumSumsTheButtons)
{
    auto tabs = make();
    ASSERT_NE (tabs->getTabContent (1), nullptr);
    EXPECT_EQ (tabs->getTabContent (1)->getConstraints().minWidth, 120) << "content \"page\" is built from that template";
    EXPECT_EQ (tabs->getTabContent (1)->getQualifiedId(), tabs->getQualifiedId() + ".content_two");
    // The minimum height is the bar's 40 plus the tallest content minimum, here 80 from "page"
    // against 30 from the first tab.
    EXPECT_EQ (tabs->getConstraints().minHeight, 40 + 80);

    auto wide = make (R"(
template: tabs
tab_button_template: wide_button
tabs: [{id: a, label: A, content: page}, {id: b, label: B}, {id: c, label: C}]
)");
    // Each button is 24 + 2 x 100 wide and 24 + 2 x 30 high.
    EXPECT_EQ (wide->getConstraints().minWidth, 3 * 224);
    EXPECT_EQ (wide->getConstraints().minHeight, 84 + 80);

    auto none = make ("{template: tabs, tab_button_template: nothing, tabs: [{id: a, label: A}]}");
    EXPECT_TRUE (none->getTabButtons().empty()) << "neither template exists";
    // A "tabs" value that is not a list still builds a container, which then reports this fixed
    // size.
    EXPECT_EQ (make ("{template: tabs, tabs: 3}")->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 400, 340));
}

//==============================================================================
const char* const comboSkin = R"(
template: combobox
choices: [Low, Mid, High]
components:
  default:
    - {template: rectangle, id: background, x: 0, y: 0, width: 10, height: 10}
    - {template: text, id: label, text: "", x: 0, y: 0, font_size: 14}
    - {template: triangle, id: chevron, direction: down}
)";

// Holds what the combo boxes depend on, plus the log of reported selections. The boxes are locals
// of the tests and so are destroyed before the source they are bound to.
class Combo : public testing::Test
{
protected:
    Combo() { registerBuiltinWidgetTypes(); }

    std::unique_ptr<ComboBoxWidget> make (const char* yaml = comboSkin, juce::String id = {})
    {
        WidgetCreationContext context;
        context.ownId = id.isNotEmpty() ? id : "combo_test." + juce::String (++serial);
        auto combo = std::make_unique<ComboBoxWidget> (yamlTree (yaml), *resolver, templates, context);
        // Attached after construction, so an index restored from memory is not logged as a
        // selection.
        combo->onSelectionChanged = [this] (int i) { selections.push_back (i); };
        return combo;
    }

    // Text on the closed box, which is "---" when nothing is selected. The skin needs a text shape
    // with id "label".
    static juce::String shown (ComboBoxWidget& c) { return dynamic_cast<TextShape&> (*c.findShape ("label")).getText(); }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    testsupport::FakeParameterSource source;
    std::vector<int> selections;
};

// Indices spread evenly over 0 to 1: index / (choices - 1) one way, the nearest index the other.
// Changes from the source update the index without being written back, which would otherwise echo
// between the two.
TEST_F (Combo, MapsIndicesOntoTheParameterBothWays)
{
    struct Case { int choices; float value; int index; };
    // Exact halves go to the even index: 0.25 x 2 = 0.5 gives 0, while 0.75 x 2 = 1.5 gives 2. A
    // single choice has no interval to divide, so 0 means nothing selected and anything above,
    // such as 0.01, means the choice.
    for (const auto c : { Case { 3, 0.25f, 0 }, Case { 3, 0.75f, 2 }, Case { 3, 0.5f, 1 }, Case { 3, 1.0f, 2 },
                          Case { 1, 0.0f, -1 }, Case { 1, 0.01f, 0 }, Case { 5, 0.375f, 2 }, Case { 5, 0.125f, 0 } })
        EXPECT_EQ (ComboBoxWidget::indexForValue (c.value, c.choices, -1), c.index) << c.choices << " " << c.value;
    // The third argument is the index to keep when there are no choices to map onto.
    EXPECT_EQ (ComboBoxWidget::indexForValue (0.7f, 0, 4), 4) << "no choices: no change";
    EXPECT_EQ (ComboBoxWidget::valueForIndex (0, 1), 1.0f);
    EXPECT_EQ (ComboBoxWidget::valueForIndex (2, 3), 1.0f);
    EXPECT_EQ (ComboBoxWidget::valueForIndex (-1, 3), -1.0f);

    source.values["p"] = 0.5f;
    auto combo = make();
    combo->bindParameter (&source, "p");
    EXPECT_EQ (combo->getSelectedIndex(), 1);
    EXPECT_EQ (shown (*combo), "Mid");
    EXPECT_TRUE (selections.empty());

    source.change ("p", 1.0f);
    EXPECT_EQ (combo->getSelectedIndex(), 2) << "stored at once";
    // The label is updated from a queued message, so the loop has to run before the text can be
    // checked.
    testsupport::pumpMessagesFor (20);
    EXPECT_EQ (shown (*combo), "High") << "the look follows in a message";
    EXPECT_TRUE (source.sent.empty());

    auto single = make ("{template: combobox, choices: [Solo], components: {default: [{template: text, id: label}]}}");
    source.values["q"] = 0.0f;
    single->bindParameter (&source, "q");
    EXPECT_EQ (shown (*single), "---");
    single->setSelectedIndex (0);
    EXPECT_EQ (source.values["q"], 1.0f);
}

// Index 5 is beyond the three choices and counts as "none". The following -1 equals the current
// state, so a single -1 is reported and the parameter keeps its 0.5.
TEST_F (Combo, OutOfRangeSelectionClearsAndEqualSelectionDoesNothing)
{
    source.values["p"] = 0.5f;
    auto combo = make();
    combo->bindParameter (&source, "p");
    combo->setSelectedIndex (5);
    EXPECT_EQ (combo->getSelectedIndex(), -1);
    EXPECT_EQ (shown (*combo), "---");
    EXPECT_TRUE (source.sent.empty()) << "clearing writes nothing";
    combo->setSelectedIndex (-1);
    EXPECT_EQ (selections, std::vector<int> ({ -1 }));
}

// A choice starting with "---" becomes a section header with the dashes and spaces trimmed. It
// still takes an index, so the choice after it has index 2 and item id 3. Ids are index + 1
// because JUCE's popup menu returns 0 when it is dismissed.
TEST_F (Combo, MenusHoldSectionHeadersAndTheMidiAssignItem)
{
    auto combo = make ("{template: combobox, choices: [A, \"---  Group \", B]}");
    combo->setSelectedIndex (2);
    struct Entry { int id; juce::String text; bool header, ticked; };
    std::vector<Entry> entries;
    // The menu needs a name of its own: the iterator points into it, and a temporary would be gone
    // before the loop reads it.
    const auto choicesMenu = combo->buildChoicesMenu();
    for (juce::PopupMenu::MenuItemIterator it (choicesMenu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isSectionHeader, item.isTicked });
    }
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_TRUE (entries[1].header);
    EXPECT_EQ (entries[1].text, "Group");
    EXPECT_EQ (entries[2].id, 3);
    EXPECT_TRUE (entries[2].ticked);

    const auto emptyMenu = combo->buildRightClickMenu();
    EXPECT_FALSE (juce::PopupMenu::MenuItemIterator (emptyMenu).next()) << "no action, no menu";
    EXPECT_FALSE (combo->triggerMidiAssign());
    int assigns = 0;
    combo->onMidiAssign = [&] { ++assigns; };
    const auto rightMenu = combo->buildRightClickMenu();
    juce::PopupMenu::MenuItemIterator right (rightMenu);
    ASSERT_TRUE (right.next());
    EXPECT_EQ (right.getItem().text, "MIDI Assign");
    // The label function is asked when a menu is built, so a menu built earlier keeps the old
    // text.
    combo->midiAssignLabel = [] { return juce::String ("Learn"); };
    const auto renamedMenu = combo->buildRightClickMenu();
    juce::PopupMenu::MenuItemIterator renamed (renamedMenu);
    ASSERT_TRUE (renamed.next());
    EXPECT_EQ (renamed.getItem().text, "Learn");
    // Result 1 is the assign item and runs the callback once; triggerMidiAssign runs it a second
    // time.
    combo->handleRightClickResult (1);
    EXPECT_TRUE (combo->triggerMidiAssign());
    EXPECT_EQ (assigns, 2);
}

TEST_F (Combo, AChoiceIsOneGestureAndDismissingOnlyResetsTheLook)
{
    source.values["p"] = 0.0f;
    auto combo = make();
    combo->bindParameter (&source, "p");
    combo->setInteractionState (2);
    // Result 0 means the menu was dismissed: the interaction state returns to 0, but no gesture is
    // opened and the selection stays.
    combo->handleChoicesResult (0);
    EXPECT_EQ (combo->getInteraction(), 0);
    EXPECT_TRUE (source.events.isEmpty());
    EXPECT_EQ (combo->getSelectedIndex(), 0);

    // Item id 3 is index 2, the last of three choices, and so sends 1.0.
    combo->handleChoicesResult (3);
    EXPECT_EQ (source.events, juce::StringArray ({ "begin p", "set p", "end p" }));
    EXPECT_EQ (source.sent, (std::vector<float> { 1.0f }));

    // The owner's popup replaces the menu: no gesture, negative results do nothing.
    std::function<void (int)> answer;
    combo->onShowPopup = [&] (juce::Rectangle<int>, int current, std::function<void (int)> result)
    {
        EXPECT_EQ (current, 2);
        // Kept for later, since the popup answers after mouseDown has returned. Its answers are
        // plain indices, not menu ids, so 1 selects the second choice.
        answer = result;
    };
    combo->mouseDown (pointerAt (*combo, 5, 5));
    ASSERT_TRUE (answer != nullptr);
    answer (-1);
    EXPECT_EQ (combo->getSelectedIndex(), 2);
    answer (1);
    EXPECT_EQ (combo->getSelectedIndex(), 1);
    // Three events came from the menu choice; the popup's answer adds a single one, with no begin
    // or end around it.
    EXPECT_EQ (source.events.size(), 4);
}

TEST_F (Combo, RemembersTheIndexWhileItFits)
{
    make (comboSkin, "combo_test.remembered")->setSelectedIndex (2);
    EXPECT_EQ (make (comboSkin, "combo_test.remembered")->getSelectedIndex(), 2);
    // Writes an index the three choices cannot hold, as if the list had been longer before. The
    // box then starts with nothing selected, where the tab container would fall back to its first
    // tab.
    WidgetStateMemory::instance().writeInt ("combo_test.remembered", 4);
    EXPECT_EQ (make (comboSkin, "combo_test.remembered")->getSelectedIndex(), -1);
}

// The expected width is measured with the same font size as the skin's label, because glyph widths
// depend on the fonts present when the test runs. Each width is rounded up before the largest is
// taken. Without choices or shapes the size is a fixed 100 x 19.
TEST_F (Combo, IntrinsicSizeFollowsTheRunTimeFont)
{
    auto combo = make();
    const auto font = makeApplicationFont (14.0f, juce::Font::plain);
    int widest = 0;
    for (const auto* text : { "Low", "Mid", "High" })
        widest = std::max (widest, (int) std::ceil (TextShape::measureWidth (text, font)));
    EXPECT_EQ (combo->getIntrinsicSize(), juce::Rectangle<int> (0, 0, widest + 14 + 19, 19));
    EXPECT_EQ (make ("{template: combobox}")->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 100, 19));
}

// A lookup under a name held by another kind of widget returns null, just like an unknown name, so
// a caller never receives a pointer of the wrong type.
TEST (WidgetLookups, TypedLookupsReturnOnlyTheirKind)
{
    registerBuiltinWidgetTypes();
    auto resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    WidgetWireRegistry wires;
    WidgetCreationContext context;
    context.wireRegistry = &wires;
    std::vector<std::unique_ptr<Widget>> widgets;
    for (const auto* yaml : { "{template: toggle, wire: t}", "{template: textedit, wire: e}", "{template: dial, wire: d}",
                              "{template: box, wire: b}", "{template: native_component, wire: n}" })
        widgets.push_back (WidgetFactory::create (yamlTree (yaml), *resolver, templates, context));

    EXPECT_EQ (findToggleWidget (wires, "t"), widgets[0].get());
    EXPECT_EQ (findTextEditWidget (wires, "e"), widgets[1].get());
    EXPECT_EQ (findDialWidget (wires, "d"), widgets[2].get());
    EXPECT_EQ (findBoxLayoutWidget (wires, "b"), widgets[3].get());
    EXPECT_EQ (findNativeComponentWidget (wires, "n"), widgets[4].get());
    EXPECT_EQ (findToggleWidget (wires, "e"), nullptr);
    EXPECT_EQ (findDialWidget (wires, "t"), nullptr);
    EXPECT_EQ (findTextEditWidget (wires, "missing"), nullptr);
    // The widgets go while the registry they were created with still exists.
    widgets.clear();
}
} // namespace
