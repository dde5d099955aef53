/*
 * Checks the text list behind a curve's input combo and the two conversions between combo position
 * and stored source code. Position 0 is a prompt, positions 1 to 8 hold the named sources with
 * codes 0 to 7, and the rest are controllers with code 100 plus the controller number. Both
 * directions are compared with fixed tables and then with each other. The last test feeds
 * translated words through a PropertyResolver into the same list and into the CurveChoiceCache.
 */
#include "support/TestSupport.h"
#include "ui/curves/CurveInputSources.h"
#include "ui/resources/PropertyResolver.h"

#include <gtest/gtest.h>

TEST (CurveInputSources, ListHoldsThePromptTheNamedSourcesAndTheListedControllers)
{
    const auto items = buildInputSourceItems (nullptr);
    ASSERT_EQ (items.size(), numInputSourceItems);

    // The controller runs skip numbers, so the offset between number and position changes: CC 2
    // sits at 9 (plus 7), CC 33 at 39 (plus 6) and CC 70 at 70 itself.
    const std::pair<int, const char*> cases[] = {
        { 0, "<input mod>" },         { 1, "None" },  { 2, "Modwheel" }, { 3, "Velocity (Note On)" },
        { 6, "Pitchbend" },           { 8, "Note" },  { 9, "CC 2" },     { 38, "CC 31" },
        { 39, "CC 33" },              { 69, "CC 63" }, { 70, "CC 70" },  { 119, "CC 119" },
    };
    for (const auto& [position, text] : cases)
        EXPECT_EQ (items[position], juce::String (text)) << position;

    for (const char* absent : { "CC 1", "CC 32", "CC 64", "CC 69", "CC 120", "CC 127", "CC 0" })
        EXPECT_FALSE (items.contains (absent)) << absent;

    const auto extra = buildExtraInputItems (nullptr);
    ASSERT_EQ (extra.size(), numInputSourceItems);
    EXPECT_EQ (extra[0], "<extra mod>");
    for (int i = 1; i < numInputSourceItems; ++i)
        EXPECT_EQ (extra[i], items[i]);
}

TEST (CurveInputSources, ConvertsPositionsAndCodes)
{
    // Positions outside the list, such as -5 and 120, give 0, the same code as "None" at position
    // 1.
    const std::pair<int, int> toType[] = {
        { -5, 0 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 8, 7 }, { 9, 102 }, { 38, 131 }, { 39, 133 },
        { 69, 163 }, { 70, 170 }, { 119, 219 }, { 120, 0 }, { 1000, 0 },
    };
    for (const auto& [position, type] : toType)
        EXPECT_EQ (menuIndexToInputSourceType (position), type) << position;

    // Codes 8 to 99 name nothing: like other unknown codes they show "None", so a combo
    // round trip cannot turn them into a controller.
    const std::pair<int, int> toPosition[] = {
        { 0, 1 },    { 1, 2 },    { 5, 6 },     { 7, 8 },     { 8, 1 },     { 50, 1 },   { 99, 1 },
        { 100, 1 },  { 101, 1 },  { 102, 9 },   { 107, 14 },  { 132, 1 },   { 133, 39 }, { 164, 1 },
        { 169, 1 },  { 170, 70 }, { 219, 119 }, { 220, 1 },   { 227, 1 },   { 228, 1 },  { 300, 1 },
        { -3, 1 },
    };
    for (const auto& [type, position] : toPosition)
        EXPECT_EQ (inputSourceTypeToMenuIndex (type), position) << type;

    // Starts at 1 because the prompt at 0 gives code 0, which converts back to 1.
    for (int position = 1; position < numInputSourceItems; ++position)
        EXPECT_EQ (inputSourceTypeToMenuIndex (menuIndexToInputSourceType (position)), position) << position;
}

TEST (CurveInputSources, LocalisesThroughTheResolver)
{
    juce::DynamicObject::Ptr controlCurve (new juce::DynamicObject());
    controlCurve->setProperty ("modwheel", "Molette");
    controlCurve->setProperty ("cc_prefix", "CT");
    controlCurve->setProperty ("note", "$locales.control_curve.note"); // resolves to itself
    // An empty translation counts as missing, so the built-in English text is expected at position
    // 6.
    controlCurve->setProperty ("pitchbend", "");
    juce::DynamicObject::Ptr locale (new juce::DynamicObject());
    locale->setProperty ("control_curve", juce::var (controlCurve.get()));
    PropertyResolver resolver ({}, {}, juce::var (locale.get()));
    testsupport::StderrCapture unresolvedKeys;

    const auto items = buildInputSourceItems (&resolver);
    EXPECT_EQ (items[2], "Molette");
    EXPECT_EQ (items[9], "CT 2");
    EXPECT_EQ (items[8], "Note");
    EXPECT_EQ (items[6], "Pitchbend");
    EXPECT_EQ (items[0], "<input mod>"); // not defined

    const auto cache = CurveChoiceCache::build (&resolver);
    EXPECT_EQ (cache->inputSourceItems, items);
    EXPECT_EQ (cache->extraInputItems[0], "<extra mod>");
    EXPECT_EQ (cache->destinationItems.size(), 584);
}
