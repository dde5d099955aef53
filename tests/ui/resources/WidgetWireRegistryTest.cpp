/*
 * Checks a registry that maps names to widget pointers, and the revision number that tells its
 * users when to look names up again. The first widget to take a name owns it until that same
 * widget is removed. A refused add, a remove by a widget that is not the owner, and a lookup all
 * leave the revision alone.
 */
#include "ui/resources/WidgetWireRegistry.h"

#include <gtest/gtest.h>

namespace widgetwireregistrytest
{
// The registry never touches the widgets; distinct addresses are all it needs.
struct FakeWidgets
{
    // One byte per fake widget gives three different addresses. The pointers may be compared but
    // never dereferenced, as no Widget lives there.
    char storage[3] {};
    Widget* operator[] (int i) { return reinterpret_cast<Widget*> (&storage[i]); }
};

TEST (WidgetWireRegistry, FirstRegistrationWinsAndOnlyItsOwnerRemovesIt)
{
    FakeWidgets w;
    WidgetWireRegistry registry;
    EXPECT_TRUE (registry.isValid());
    EXPECT_EQ (registry.find ("record"), nullptr);

    registry.add ("record", w[0]);
    registry.add ("record", w[1]);
    EXPECT_EQ (registry.find ("record"), w[0]);

    registry.remove ("record", w[1]);
    EXPECT_EQ (registry.find ("record"), w[0]);

    registry.remove ("record", w[0]);
    EXPECT_EQ (registry.find ("record"), nullptr) << "the second widget is not promoted";

    registry.remove ("never", w[2]);
    EXPECT_EQ (registry.find ("never"), nullptr);
}

TEST (WidgetWireRegistry, ItsRevisionMovesWithEveryEntryAddedOrRemovedAndOnlyThen)
{
    FakeWidgets w;
    WidgetWireRegistry registry;
    auto last = registry.getRevision();
    // Compares with the revision seen at the previous call and then remembers the current one, so
    // each call covers only the steps since the last.
    const auto moved = [&]
    {
        const bool changed = registry.getRevision() != last;
        last = registry.getRevision();
        return changed;
    };

    registry.add ("record", w[0]);
    EXPECT_TRUE (moved());
    registry.add ("record", w[1]); // taken: nothing changes
    EXPECT_FALSE (moved());
    registry.find ("record");
    registry.remove ("record", w[1]);
    EXPECT_FALSE (moved()) << "not its entry";
    registry.remove ("record", w[0]);
    EXPECT_TRUE (moved());
    // The name now leads to another widget than before. Without a new revision, a user that kept
    // the earlier result would go on using w[0].
    registry.add ("record", w[1]);
    EXPECT_TRUE (moved()) << "a new owner of a name found before";
}

TEST (WidgetWireRegistry, NamesAreExactBytes)
{
    FakeWidgets w;
    WidgetWireRegistry registry;
    registry.add ("Play", w[0]);
    registry.add (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), w[1]);
    // The same text in decomposed form is another name.
    registry.add (juce::String (juce::CharPointer_UTF8 ("cafe\xcc\x81")), w[2]);

    EXPECT_EQ (registry.find ("play"), nullptr);
    EXPECT_EQ (registry.find ("Play "), nullptr);
    EXPECT_EQ (registry.find ("Play"), w[0]);
    EXPECT_EQ (registry.find (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9"))), w[1]);
    EXPECT_EQ (registry.find (juce::String (juce::CharPointer_UTF8 ("cafe\xcc\x81"))), w[2]);
}
} // namespace
