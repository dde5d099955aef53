/*
 * Drives the MIDI learn menus without showing them: a menu is built, its entries are compared as a
 * list, and a choice is simulated by passing an entry's id to handleResult. LearnFixture supplies
 * the processor, binds controllers and counts mapping callbacks, so the tests see both what the
 * manager holds and whether its listener was told. A menu's entries show the state at the time it
 * was built, so a new one is built after arming or binding before labels are checked. The last
 * test covers the texts, from number substitution to fallbacks.
 */
#include "EditorTestSupport.h"

#include "ui/editor/MidiLearnMenus.h"
#include "ui/resources/PropertyResolver.h"
#include "../resources/YamlText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The parts of a menu entry that the tests compare. A separator is reduced to one fixed value, so
// a whole menu can be compared with a literal list.
struct Item
{
    int id; // 0 for a separator
    juce::String text;
    bool enabled;

    bool operator== (const Item& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Item's namespace.
// Without it a failed comparison would print raw bytes.
void PrintTo (const Item& i, std::ostream* os) { *os << i.id << " \"" << i.text << "\" " << (i.enabled ? "on" : "off"); }

// Lists the top level of a menu in order. Separators keep their place, so indexes into the result
// count them: in the panner menu index 2 is a separator and pan Y starts at index 3.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Ticks are not part of Item, so they are ruled out here for every entry that is read.
        EXPECT_FALSE (item.isTicked) << item.text;
        // A separator's stored id and enabled flag are dropped, which makes it equal to the
        // separator constant whatever the menu holds.
        items.push_back (item.isSeparator ? Item { 0, {}, true } : Item { item.itemID, item.text, item.isEnabled });
    }
    return items;
}

const Item separator { 0, {}, true };

/** A processor whose controllers are bound as a stored state would bind them. */
struct LearnFixture
{
    // The callback captures this, so a LearnFixture must not be copied or moved; the count would
    // go to the old object.
    LearnFixture() { learn().onMappingChanged = [this] { ++changes; }; }

    MidiLearnManager& learn() { return fixture.processor.getMidiInputs().getMidiLearnManager(); }

    // Builds State > MidiLearn > Assignment with one child per pair and restores from the parent.
    // A parameter may occur more than once to get several controllers. Restoring does not raise
    // changes, so the counts in the tests come from later actions alone.
    void bind (std::initializer_list<std::pair<const char*, int>> assignments)
    {
        juce::ValueTree parent ("State");
        juce::ValueTree tree ("MidiLearn");
        for (const auto& [id, cc] : assignments)
            tree.appendChild (juce::ValueTree ("Assignment", { { "paramId", id }, { "cc", cc } }), nullptr);
        parent.appendChild (tree, nullptr);
        learn().restoreFromState (parent);
    }

    editortest::ProcessorInFreshHome fixture;
    // Refers into fixture, so fixture has to be declared first.
    CorvaneAudioProcessor& processor = fixture.processor;
    int changes = 0;
};
} // namespace

TEST (MidiLearnParameterMenu, ShowsTheLowestControllerAndUnlearnRemovesEveryMapping)
{
    LearnFixture f;
    // level_1 gets CC 12 before CC 7, so the label shows that the lowest number wins and not the
    // first one bound.
    f.bind ({ { "level_1", 12 }, { "level_1", 7 }, { "level_2", 3 } });

    auto built = makeParameterMidiLearnMenu (f.processor, "level_1", nullptr);
    EXPECT_EQ (itemsOf (built.menu), (std::vector<Item> { { 1, "MIDI Learn", true },
                                                          { 2, "MIDI Unlearn (CC 7)", true },
                                                          separator,
                                                          { 3, "Clear All", true } }));

    built.handleResult (2);
    // -1 means no mapping, whether asked by parameter or by controller. Both controllers of
    // level_1 are gone, level_2 keeps CC 3, and the two removals cause a single callback.
    EXPECT_EQ (f.learn().getControllerForParameter ("level_1"), -1);
    EXPECT_EQ (f.learn().getParameterIndexForController (12), -1);
    EXPECT_EQ (f.learn().getControllerForParameter ("level_2"), 3);
    EXPECT_EQ (f.changes, 1);

    // Nothing bound any more: unlearn is shown disabled, and the old menu's result acts on
    // what it saw, which is gone, so nobody hears of it.
    EXPECT_EQ (itemsOf (makeParameterMidiLearnMenu (f.processor, "level_1", nullptr).menu)[1],
               (Item { 2, "MIDI Unlearn", false }));
    built.handleResult (2);
    EXPECT_EQ (f.changes, 1);
}

TEST (MidiLearnParameterMenu, WhileWaitingLearnIsDisabledAndCancelDisarms)
{
    LearnFixture f;
    auto learnNow = makeParameterMidiLearnMenu (f.processor, "coarse_tune_3", nullptr);
    // Entry 1 only arms the parameter. Nothing is mapped until a controller arrives, so changes is
    // still 0 after the cancel below.
    learnNow.handleResult (1);
    EXPECT_EQ (f.learn().getArmedParameterId(), "coarse_tune_3");

    // Built anew, because learnNow still shows the entries from before the arming. Entry 2 now
    // cancels where it otherwise unlearns.
    auto waiting = makeParameterMidiLearnMenu (f.processor, "coarse_tune_3", nullptr);
    EXPECT_EQ (itemsOf (waiting.menu), (std::vector<Item> { { 1, "MIDI Learn (waiting...)", false },
                                                            { 2, "Cancel MIDI Learn", true },
                                                            separator,
                                                            { 3, "Clear All", true } }));

    // Another parameter's menu is not waiting.
    EXPECT_EQ (itemsOf (makeParameterMidiLearnMenu (f.processor, "level_1", nullptr).menu)[0],
               (Item { 1, "MIDI Learn", true }));

    waiting.handleResult (2);
    EXPECT_EQ (f.learn().getArmedParameterId(), "");
    EXPECT_EQ (f.changes, 0);

    // Dismissed menus and unknown results do nothing.
    f.bind ({ { "coarse_tune_3", 20 } });
    auto bound = makeParameterMidiLearnMenu (f.processor, "coarse_tune_3", nullptr);
    // A PopupMenu returns 0 when dismissed, 4 and 5 are save and load, which do nothing without an
    // action, and 6 and -1 belong to no entry. 3 is left out because it would clear the binding.
    for (int result : { 0, 4, 5, 6, -1 })
        bound.handleResult (result);
    EXPECT_EQ (f.learn().getControllerForParameter ("coarse_tune_3"), 20);
    EXPECT_EQ (f.learn().getArmedParameterId(), "");
}

TEST (MidiLearnParameterMenu, SaveAndLoadAreOfferedOnlyWithAnActionAndHandedBackToIt)
{
    LearnFixture f;
    std::vector<int> handedBack;
    // Records what reaches the action: only ids 4 and 5, unchanged and in the order chosen. With a
    // null action the menu ends after Clear All.
    auto built = makeParameterMidiLearnMenu (f.processor, "level_1", [&] (int id) { handedBack.push_back (id); });

    EXPECT_EQ (itemsOf (built.menu), (std::vector<Item> { { 1, "MIDI Learn", true },
                                                          { 2, "MIDI Unlearn", false },
                                                          separator,
                                                          { 3, "Clear All", true },
                                                          separator,
                                                          { 4, "Save All", true },
                                                          { 5, "Load All", true } }));
    built.handleResult (4);
    built.handleResult (5);
    built.handleResult (2); // nothing to unlearn
    EXPECT_EQ (handedBack, (std::vector<int> { 4, 5 }));
    EXPECT_EQ (f.changes, 0);
}

TEST (MidiLearnParameterMenu, ClearAllTellsTheListenerOnlyWhenSomethingWasMapped)
{
    LearnFixture f;
    auto built = makeParameterMidiLearnMenu (f.processor, "level_1", nullptr);

    // Clear All is enabled even when nothing is mapped, so choosing it then must pass without a
    // callback.
    built.handleResult (3);
    EXPECT_EQ (f.changes, 0);

    f.bind ({ { "level_4", 1 }, { "solo_2", 127 } });
    // Two mappings removed by one choice give one callback, not two.
    built.handleResult (3);
    EXPECT_EQ (f.changes, 1);
    EXPECT_EQ (f.learn().getParameterIndexForController (1), -1);
    EXPECT_EQ (f.learn().getParameterIndexForController (127), -1);

    // Both calls find nothing to remove, the first because the id is unknown and the second
    // because the mappings are already gone, so the count stays at 1.
    clearMidiLearnForParameter (f.processor, "not_a_parameter");
    clearAllMidiLearn (f.processor);
    EXPECT_EQ (f.changes, 1);
}

TEST (MidiLearnParameterMenu, AParameterThatIsNotLearnableOnlyCancelsAnyArming)
{
    LearnFixture f;
    // Something is armed beforehand, so that a choice that disarms can be told from one that is
    // ignored.
    f.learn().armParameter ("level_2");

    auto built = makeParameterMidiLearnMenu (f.processor, "ch_pan_x_1", nullptr);
    EXPECT_EQ (itemsOf (built.menu)[0], (Item { 1, "MIDI Learn", true }));
    EXPECT_EQ (itemsOf (built.menu)[1], (Item { 2, "MIDI Unlearn", false }));

    // The entry is enabled but cannot arm this id: level_2 is dropped and ch_pan_x_1 does not take
    // its place.
    built.handleResult (1);
    EXPECT_EQ (f.learn().getArmedParameterId(), "");
}

TEST (MidiLearnPannerMenu, LabelsBothAxesAndArmingPanYReplacesPanX)
{
    LearnFixture f;
    // Two learnable ids stand in for the panner's axes.
    const juce::String panX ("level_5"), panY ("level_6");
    f.bind ({ { "level_6", 40 }, { "level_6", 33 } });

    auto first = makePannerMidiLearnMenu (f.processor, panX, panY);
    // The ids differ from the single-parameter menu: 1 and 2 serve pan X, 3 and 4 serve pan Y, and
    // Clear All is 5 instead of 3. Pan Y has CC 40 and CC 33, and its label takes the lower.
    EXPECT_EQ (itemsOf (first.menu), (std::vector<Item> { { 1, "MIDI Learn Pan X", true },
                                                          { 2, "Clear Pan X", false },
                                                          separator,
                                                          { 3, "MIDI Learn Pan Y", true },
                                                          { 4, "Clear Pan Y (CC 33)", true },
                                                          separator,
                                                          { 5, "Clear All", true } }));
    first.handleResult (1);
    EXPECT_EQ (f.learn().getArmedParameterId(), panX);

    auto waitingX = makePannerMidiLearnMenu (f.processor, panX, panY);
    EXPECT_EQ (itemsOf (waitingX.menu)[0], (Item { 1, "MIDI Learn Pan X (waiting...)", false }));
    EXPECT_EQ (itemsOf (waitingX.menu)[1], (Item { 2, "Cancel Pan X Learn", true }));
    EXPECT_EQ (itemsOf (waitingX.menu)[3], (Item { 3, "MIDI Learn Pan Y", true }));

    // Chosen from the menu built while pan X was waiting. Only one parameter is armed at a time,
    // so arming pan Y drops pan X without a cancel.
    waitingX.handleResult (3);
    EXPECT_EQ (f.learn().getArmedParameterId(), panY);

    auto waitingY = makePannerMidiLearnMenu (f.processor, panX, panY);
    EXPECT_EQ (itemsOf (waitingY.menu)[0], (Item { 1, "MIDI Learn Pan X", true }));
    EXPECT_EQ (itemsOf (waitingY.menu)[3], (Item { 3, "MIDI Learn Pan Y (waiting...)", false }));
    EXPECT_EQ (itemsOf (waitingY.menu)[4], (Item { 4, "Cancel Pan Y Learn", true }));

    // The controller that arrives binds pan Y only.
    f.learn().handleControllerChange (21, 0.5f);
    // Lets the message loop run before the checks, so that whatever the controller change queued
    // has been delivered.
    testsupport::pumpMessagesFor (20);
    EXPECT_EQ (f.learn().getControllerForParameter (panY), 21);
    EXPECT_EQ (f.learn().getControllerForParameter (panX), -1);
    EXPECT_EQ (f.changes, 1);

    // Clearing one axis leaves the other; Clear All takes the rest.
    f.bind ({ { "level_5", 9 }, { "level_6", 21 } });
    auto bound = makePannerMidiLearnMenu (f.processor, panX, panY);
    EXPECT_EQ (itemsOf (bound.menu)[1], (Item { 2, "Clear Pan X (CC 9)", true }));
    bound.handleResult (2);
    EXPECT_EQ (f.learn().getControllerForParameter (panX), -1);
    EXPECT_EQ (f.learn().getControllerForParameter (panY), 21);
    bound.handleResult (5);
    EXPECT_EQ (f.learn().getControllerForParameter (panY), -1);
    // One callback for learning CC 21, one for clearing pan X and one for Clear All; the two bind
    // calls add none.
    EXPECT_EQ (f.changes, 3);
}

TEST (MidiLearnTexts, ControllerNumbersReplaceEveryPercentDAsPlainText)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    // Only the exact pair %d is replaced, at each occurrence, and nothing is read as a printf
    // format: %5d does not contain that pair, and %s and %n stay as typed.
    const Case cases[] = {
        { "MIDI Unlearn (CC %d)", "MIDI Unlearn (CC 7)" },
        { "CC %d / %d", "CC 7 / 7" },
        { "%s %n %d", "%s %n 7" },
        { "%5d %x", "%5d %x" },
        { "no number", "no number" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (replaceControllerNumber (c.text, 7), juce::String (c.expected)) << c.text;

    // The shipped texts resolve; a key without text falls back.
    editortest::ProcessorInFreshHome fixture;
    EXPECT_EQ (localiseMidiLearnText (fixture.processor, "$locales.midi_learn.clear_all", "fallback"), "Clear All");
    EXPECT_EQ (localiseMidiLearnText (fixture.processor, "$locales.midi_learn.no_such_text", "fallback"), "fallback");

    // A locale whose entry is empty (or a stray "$" text) shows the built-in text.
    PropertyResolver resolver (juce::var (new juce::DynamicObject()), juce::var (new juce::DynamicObject()),
                               testsupport::yamlTree ("{midi_learn: {learn: \"\", clear: \"Vergessen\"}}"));
    EXPECT_EQ (localiseMidiLearnText (&resolver, "$locales.midi_learn.learn", "MIDI Learn"), "MIDI Learn");
    EXPECT_EQ (localiseMidiLearnText (&resolver, "$locales.midi_learn.clear", "MIDI Unlearn"), "Vergessen");
    // A null resolver is allowed: with nothing to look the key up in, the fallback comes back.
    EXPECT_EQ (localiseMidiLearnText (nullptr, "$locales.midi_learn.clear", "MIDI Unlearn"), "MIDI Unlearn");
}
