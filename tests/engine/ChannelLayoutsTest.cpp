/*
 * Checks the speaker layout table, the lookups built on it and the channel maps. The vector
 * expectedLayouts holds one hand-written row per layout, in the order of the ChannelLayoutType
 * values, so the integer value of a type is also its row number. The first test walks both lists
 * in step and compares names, counts, labels, positions and JUCE channel sets. The other layout
 * tests pin single coordinates, the handling of bad input, the searches by width or channel count,
 * and the switch between two surround standards. The tests share constant data only and can run in
 * any order.
 */
#include "engine/ChannelLayouts.h"
#include "engine/ILayerProvider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace sablor;
using CT = juce::AudioChannelSet::ChannelType;

namespace channellayoutstest
{
// A row does not name its type: its position in the vector is the type's integer value. Inserting
// a row in the middle shifts the numbers of the later ones, which the tests below also use as
// literals, such as 14 for 7.0.
struct ExpectedLayout
{
    const char* name;
    // Must equal the size of labels, because the test indexes labels up to this count without a
    // check of its own.
    int channels;
    // Channel index of the LFE, or -1 for none; hasLfe is expected to be true exactly when this is
    // 0 or more. It is 3 in 5.1 but 2 in 6.1 Music, which has no centre channel before it.
    int lfeIndex;
    // Counts the labels that begin with T, so 5.1.4 gives 4 for TFL, TFR, TRL and TRR.
    int heightSpeakers;
    // In channel order: entry i must describe both speaker i and channel i of the JUCE set.
    std::vector<std::string> labels;
};

// Independent restatement of the layouts as a musician's reference would list them.
const std::vector<ExpectedLayout> expectedLayouts = {
    { "Mono", 1, -1, 0, { "M" } },
    { "Stereo", 2, -1, 0, { "L", "R" } },
    { "LCR", 3, -1, 0, { "L", "R", "C" } },
    { "LRS", 3, -1, 0, { "L", "R", "Cs" } },
    { "LCRS", 4, -1, 0, { "L", "R", "C", "Cs" } },
    { "Quad", 4, -1, 0, { "L", "R", "LS", "RS" } },
    { "5.0", 5, -1, 0, { "L", "R", "C", "LS", "RS" } },
    { "Pentagonal", 5, -1, 0, { "L", "R", "C", "Lrs", "Rrs" } },
    { "5.1", 6, 3, 0, { "L", "R", "C", "LFE", "LS", "RS" } },
    { "6.0", 6, -1, 0, { "L", "R", "C", "LS", "RS", "Cs" } },
    { "6.0 Music", 6, -1, 0, { "L", "R", "LS", "RS", "Lss", "Rss" } },
    { "Hexagonal", 6, -1, 0, { "L", "R", "C", "Cs", "Lrs", "Rrs" } },
    { "6.1", 7, 3, 0, { "L", "R", "C", "LFE", "LS", "RS", "Cs" } },
    { "6.1 Music", 7, 2, 0, { "L", "R", "LFE", "LS", "RS", "Lss", "Rss" } },
    { "7.0", 7, -1, 0, { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs" } },
    { "7.0 SDDS", 7, -1, 0, { "L", "R", "C", "LS", "RS", "Lc", "Rc" } },
    { "5.0.2", 7, -1, 2, { "L", "R", "C", "LS", "RS", "TSL", "TSR" } },
    { "7.1", 8, 3, 0, { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs" } },
    { "7.1 SDDS", 8, 3, 0, { "L", "R", "C", "LFE", "LS", "RS", "Lc", "Rc" } },
    { "5.1.2", 8, 3, 2, { "L", "R", "C", "LFE", "LS", "RS", "TSL", "TSR" } },
    { "Octagonal", 8, -1, 0, { "L", "R", "C", "LS", "RS", "Cs", "Wl", "Wr" } },
    { "5.0.4", 9, -1, 4, { "L", "R", "C", "LS", "RS", "TFL", "TFR", "TRL", "TRR" } },
    { "7.0.2", 9, -1, 2, { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "TSL", "TSR" } },
    { "5.1.4", 10, 3, 4, { "L", "R", "C", "LFE", "LS", "RS", "TFL", "TFR", "TRL", "TRR" } },
    { "7.1.2", 10, 3, 2, { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "TSL", "TSR" } },
    { "7.0.4", 11, -1, 4, { "L", "R", "C", "Lss", "Rss", "TFL", "TFR", "TRL", "TRR", "Lrs", "Rrs" } },
    { "7.1.4", 12, 3, 4, { "L", "R", "C", "LFE", "Lss", "Rss", "TFL", "TFR", "TRL", "TRR", "Lrs", "Rrs" } },
};

// Translates a label to the JUCE channel type it must stand for. "M" and "C" both give the centre
// type, so the only speaker of a mono layout is compared with a centre channel. A label that is
// not in the map makes at() throw, which fails the test instead of comparing with a made-up type.
CT channelTypeOfLabel (const std::string& label)
{
    static const std::map<std::string, CT> types = {
        { "M", CT::centre }, { "C", CT::centre }, { "L", CT::left }, { "R", CT::right },
        { "LFE", CT::LFE }, { "LS", CT::leftSurround }, { "RS", CT::rightSurround },
        { "Cs", CT::centreSurround }, { "Lss", CT::leftSurroundSide }, { "Rss", CT::rightSurroundSide },
        { "Lrs", CT::leftSurroundRear }, { "Rrs", CT::rightSurroundRear }, { "Lc", CT::leftCentre },
        { "Rc", CT::rightCentre }, { "Wl", CT::wideLeft }, { "Wr", CT::wideRight },
        { "TFL", CT::topFrontLeft }, { "TFR", CT::topFrontRight }, { "TRL", CT::topRearLeft },
        { "TRR", CT::topRearRight }, { "TSL", CT::topSideLeft }, { "TSR", CT::topSideRight },
    };
    return types.at (label);
}

// Runs each layout through the description, the table row and the reverse search, so a new layout
// needs a matching row in expectedLayouts before this passes.
TEST (ChannelLayouts, EveryLayoutMatchesItsReferenceAndItsFrameworkSet)
{
    // These two size checks must stop the test, since the loop uses t as an index into both
    // expectedLayouts and table.rows.
    ASSERT_EQ ((int) expectedLayouts.size(), numChannelLayoutTypes);
    const auto table = getChannelLayoutTable();
    ASSERT_EQ (table.numRows, numChannelLayoutTypes);

    for (int t = 0; t < numChannelLayoutTypes; ++t)
    {
        const auto& expected = expectedLayouts[(size_t) t];
        SCOPED_TRACE (expected.name);
        const auto type = (ChannelLayoutType) t;
        const auto info = makeChannelLayoutInfo (type);

        EXPECT_STREQ (channelLayoutDisplayName (type), expected.name);
        EXPECT_EQ (info.layoutType, t);
        EXPECT_EQ (info.numChannels, expected.channels);
        EXPECT_EQ (info.numSpeakers, expected.channels);
        EXPECT_EQ (info.lfeIndex, expected.lfeIndex);
        EXPECT_EQ (info.hasLfe, expected.lfeIndex >= 0);
        EXPECT_EQ (info.numHeightSpeakers, expected.heightSpeakers);
        EXPECT_EQ (info.hasHeight, expected.heightSpeakers != 0);

        // Row t has to hold type t, which keeps the table usable with the enum value as its index.
        EXPECT_EQ (table.rows[t].type, type);
        const auto set = table.rows[t].makeChannelSet();
        // A set of another size ends the test here, before getTypeOfChannel is asked for channels
        // it does not have.
        ASSERT_EQ (set.size(), expected.channels);

        for (int i = 0; i < maxLayoutSpeakers; ++i)
        {
            const auto& s = info.speakers[i];
            // Slots after the last speaker must be blank: stereo fills slots 0 and 1, and from
            // slot 2 on the label is empty and the position zero.
            if (i >= expected.channels)
            {
                EXPECT_STREQ (s.label, "");
                EXPECT_EQ (s.x, 0.0f);
                EXPECT_EQ (s.y, 0.0f);
                EXPECT_EQ (s.z, 0.0f);
                continue;
            }

            const auto& label = expected.labels[(size_t) i];
            EXPECT_EQ (std::string (s.label), label);
            // Speaker i is channel i of the framework set.
            EXPECT_EQ (set.getTypeOfChannel (i), channelTypeOfLabel (label)) << label;

            // No label outside the height speakers begins with T, so the first letter is enough to
            // tell them apart. Height is two-valued: z is exactly 1 for these and exactly 0 for
            // the others.
            const bool isHeight = label[0] == 'T';
            EXPECT_EQ (s.z, isHeight ? 1.0f : 0.0f) << label;
            if (label == "LFE")
            {
                // The LFE is placed straight ahead at half the radius, so it must be kept out of
                // the unit circle check below.
                EXPECT_FLOAT_EQ (s.x, 0.0f);
                EXPECT_FLOAT_EQ (s.y, 0.5f);
            }
            else if (! isHeight)
            {
                // The tolerance allows for coordinates rounded to three decimals: 0.94 and 0.342
                // give a radius of about 1.0003. Height speakers are left out because they sit
                // further in, such as TSL at x = -0.707, y = 0.
                EXPECT_NEAR (std::hypot (s.x, s.y), 1.0f, 0.003f) << label; // on the unit circle
            }
            // Left of centre means negative x.
            if (label[0] == 'L' && label != "LFE")
                EXPECT_LT (s.x, 0.0f) << label;
        }

        // Left without a value, so the ASSERT has to come before the comparison. The round trip
        // also shows that no two layouts share a channel set: the search could return only one of
        // them and the other would fail here.
        ChannelLayoutType found;
        ASSERT_TRUE (findChannelLayoutType (set, found));
        EXPECT_EQ (found, type);
    }
}

// Pins exact coordinates, which the radius check above cannot do, as it accepts a speaker at any
// angle. The subscripts are channel indices, so they shift when a layout has an LFE.
TEST (ChannelLayouts, SpecificPositions)
{
    const auto quad = makeChannelLayoutInfo (ChannelLayoutType::quad);
    EXPECT_FLOAT_EQ (quad.speakers[0].x, -0.707f);
    EXPECT_FLOAT_EQ (quad.speakers[3].y, -0.707f);

    const auto s51 = makeChannelLayoutInfo (ChannelLayoutType::surround51);
    // Index 4 is LS here because the LFE takes index 3. The same label stands elsewhere in 5.0, at
    // (-0.94, -0.342), so a position depends on the layout and not on the label alone.
    EXPECT_FLOAT_EQ (s51.speakers[4].x, -0.866f);
    EXPECT_FLOAT_EQ (s51.speakers[4].y, -0.5f);

    const auto s50 = makeChannelLayoutInfo (ChannelLayoutType::surround50);
    EXPECT_FLOAT_EQ (s50.speakers[3].x, -0.94f);
    EXPECT_FLOAT_EQ (s50.speakers[3].y, -0.342f);

    const auto pent = makeChannelLayoutInfo (ChannelLayoutType::pentagonal);
    // Index 4 is Rrs. A regular pentagon with one corner in front has a corner at 144 degrees: sin
    // 144 = 0.588 and cos 144 = -0.809.
    EXPECT_FLOAT_EQ (pent.speakers[4].x, 0.588f);
    EXPECT_FLOAT_EQ (pent.speakers[4].y, -0.809f);

    const auto hex = makeChannelLayoutInfo (ChannelLayoutType::hexagonal);
    EXPECT_FLOAT_EQ (hex.speakers[4].x, -0.866f);

    const auto sdds = makeChannelLayoutInfo (ChannelLayoutType::surround70SDDS);
    // Index 5 is Lc, 22.5 degrees left of the front: sin 22.5 = 0.383 and cos 22.5 = 0.924.
    EXPECT_FLOAT_EQ (sdds.speakers[5].x, -0.383f);
    EXPECT_FLOAT_EQ (sdds.speakers[5].y, 0.924f);

    const auto top = makeChannelLayoutInfo (ChannelLayoutType::surround502);
    EXPECT_FLOAT_EQ (top.speakers[5].x, -0.707f);
    EXPECT_FLOAT_EQ (top.speakers[5].y, 0.0f);
    EXPECT_FLOAT_EQ (top.speakers[5].z, 1.0f);
}

// Valid types run from 0 to 26, so 27 is the first value past the end. The value passed in is kept
// in layoutType while the counts and flags are zero, so a caller can recognise the case by
// numSpeakers being 0.
TEST (ChannelLayouts, OutOfRangeTypesGiveTheClearedDescription)
{
    for (int value : { -1, 27, 1000 })
    {
        const auto info = makeChannelLayoutInfo ((ChannelLayoutType) value);
        EXPECT_EQ (info.layoutType, value);
        EXPECT_EQ (info.numSpeakers, 0);
        EXPECT_EQ (info.numChannels, 0);
        // The cleared description has 0 here, not the -1 of a real layout without an LFE. Code
        // must therefore look at hasLfe before it uses lfeIndex, or it would take channel 0 for
        // the LFE.
        EXPECT_EQ (info.lfeIndex, 0);
        EXPECT_FALSE (info.hasLfe);
        EXPECT_FALSE (info.hasHeight);
        EXPECT_EQ (info.countMainSpeakers(), 0);
        EXPECT_STREQ (channelLayoutDisplayName ((ChannelLayoutType) value), "Unknown");
    }
}

TEST (ChannelLayouts, MainSpeakersSkipTheLfe)
{
    int indices[maxLayoutSpeakers];
    const auto s51 = makeChannelLayoutInfo (ChannelLayoutType::surround51);
    // The LFE of 5.1 is channel 3, so the list jumps from 2 to 4. The ASSERT guards the next line,
    // which reads five entries of an array that starts without values.
    ASSERT_EQ (s51.getMainSpeakerIndices (indices), 5);
    EXPECT_EQ (std::vector<int> (indices, indices + 5), (std::vector<int> { 0, 1, 2, 4, 5 }));

    // Height speakers count as main ones: 7.1.4 has 12 speakers less one LFE, and 7.0.4 has 11 and
    // no LFE, so both give 11.
    EXPECT_EQ (makeChannelLayoutInfo (ChannelLayoutType::surround714).countMainSpeakers(), 11);
    EXPECT_EQ (makeChannelLayoutInfo (ChannelLayoutType::surround704).countMainSpeakers(), 11);
    EXPECT_EQ (makeChannelLayoutInfo (ChannelLayoutType::mono).countMainSpeakers(), 1);
    EXPECT_EQ (makeChannelLayoutInfo (ChannelLayoutType::surround61Music).countMainSpeakers(), 6);
}

TEST (ChannelLayouts, WidthsAndListing)
{
    // The subscript is the channel count. Width 3 has two layouts, LCR and LRS, and the entries
    // add up to 27, one for each type. Widths 0 and 13 lie just outside the range and must give 0.
    const int expectedPerWidth[] = { 0, 1, 1, 2, 2, 2, 4, 5, 4, 2, 2, 1, 1, 0 };
    for (int width = 0; width <= 13; ++width)
        EXPECT_EQ (countChannelLayoutsOfWidth (width), expectedPerWidth[width]) << width;

    ChannelLayoutType types[32];
    // The argument is an upper limit, not an exact width: a limit of 2 returns mono as well as
    // stereo.
    ASSERT_EQ (listChannelLayoutTypes (2, types), 2);
    EXPECT_EQ (types[0], ChannelLayoutType::mono);
    EXPECT_EQ (types[1], ChannelLayoutType::stereo);
    EXPECT_EQ (listChannelLayoutTypes (0, types), 0);
    // The widest layout has 12 channels, so this limit returns the full list, in the order of the
    // enum values.
    ASSERT_EQ (listChannelLayoutTypes (12, types), 27);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ ((int) types[i], i);
}

TEST (ChannelLayouts, DefaultTypesAndChannelSetConversion)
{
    // Where several layouts have the same width, this fixes which one wins: 4 gives quad and not
    // LCRS, 7 gives 6.1 and not 7.0. Counts with no layout, here 0 and 13, fall back to stereo.
    const std::pair<int, ChannelLayoutType> defaults[] = {
        { 0, ChannelLayoutType::stereo }, { 1, ChannelLayoutType::mono },
        { 2, ChannelLayoutType::stereo }, { 3, ChannelLayoutType::lcr },
        { 4, ChannelLayoutType::quad }, { 5, ChannelLayoutType::surround50 },
        { 6, ChannelLayoutType::surround51 }, { 7, ChannelLayoutType::surround61 },
        { 8, ChannelLayoutType::surround71 }, { 9, ChannelLayoutType::surround504 },
        { 10, ChannelLayoutType::surround514 }, { 11, ChannelLayoutType::surround704 },
        { 12, ChannelLayoutType::surround714 }, { 13, ChannelLayoutType::stereo },
    };
    for (const auto& [count, type] : defaults)
        EXPECT_EQ (defaultChannelLayoutTypeForChannelCount (count), type) << count;

    auto typeOf = [] (const juce::AudioChannelSet& set)
    { return (ChannelLayoutType) channelLayoutInfoForChannelSet (set).layoutType; };

    EXPECT_EQ (typeOf (juce::AudioChannelSet::create5point1()), ChannelLayoutType::surround51);
    // A discrete set has no speaker positions to match with the table, so the default for its
    // channel count is used: 3 gives LCR, and 6 gives 5.1 further down.
    EXPECT_EQ (typeOf (juce::AudioChannelSet::discreteChannels (3)), ChannelLayoutType::lcr);
    EXPECT_EQ (typeOf (juce::AudioChannelSet::disabled()), ChannelLayoutType::stereo);
    EXPECT_EQ (typeOf (juce::AudioChannelSet::discreteChannels (2)), ChannelLayoutType::stereo);
    EXPECT_EQ (typeOf (juce::AudioChannelSet::discreteChannels (6)), ChannelLayoutType::surround51);
    EXPECT_EQ (typeOf (createChannelSet5point0point4()), ChannelLayoutType::surround504);

    // First-order ambisonics has four channels, as many as quad, but a matching count is not a
    // match for this search. On failure the output argument must keep the value it had.
    ChannelLayoutType untouched = ChannelLayoutType::octagonal;
    EXPECT_FALSE (findChannelLayoutType (juce::AudioChannelSet::ambisonic (1), untouched));
    EXPECT_EQ (untouched, ChannelLayoutType::octagonal);
}

TEST (ChannelLayouts, SurroundStandardMovesOnlySideAndRearSpeakers)
{
    // 7.1.4 suits this test because it has all four speakers that move, plus front, LFE and height
    // speakers that must stay in place.
    const auto itu = makeChannelLayoutInfo (ChannelLayoutType::surround714);
    auto smpte = itu;
    applySurroundStandard (smpte, 1);

    for (int i = 0; i < itu.numSpeakers; ++i)
    {
        const std::string label = itu.speakers[i].label;
        SCOPED_TRACE (label);
        // Standard 1 puts the side pair at 90 degrees, (-1, 0) and (1, 0), and the rear pair at
        // 135 degrees, with x and y both 0.707 in size.
        if (label == "Lss") { EXPECT_FLOAT_EQ (smpte.speakers[i].x, -1.0f); EXPECT_FLOAT_EQ (smpte.speakers[i].y, 0.0f); }
        else if (label == "Rss") { EXPECT_FLOAT_EQ (smpte.speakers[i].x, 1.0f); EXPECT_FLOAT_EQ (smpte.speakers[i].y, 0.0f); }
        else if (label == "Lrs") { EXPECT_FLOAT_EQ (smpte.speakers[i].x, -0.707f); EXPECT_FLOAT_EQ (smpte.speakers[i].y, -0.707f); }
        else if (label == "Rrs") { EXPECT_FLOAT_EQ (smpte.speakers[i].x, 0.707f); EXPECT_FLOAT_EQ (smpte.speakers[i].y, -0.707f); }
        else
        {
            EXPECT_EQ (smpte.speakers[i].x, itu.speakers[i].x);
            EXPECT_EQ (smpte.speakers[i].y, itu.speakers[i].y);
            EXPECT_EQ (smpte.speakers[i].z, itu.speakers[i].z);
        }
    }

    // Going back to standard 0 must restore the speaker array byte for byte. This holds only if
    // positions are set to fixed values; adding and subtracting offsets could leave rounding
    // errors.
    auto back = smpte;
    applySurroundStandard (back, 0);
    EXPECT_EQ (std::memcmp (back.speakers, itu.speakers, sizeof (itu.speakers)), 0);

    for (int t = 0; t < numChannelLayoutTypes; ++t)
    {
        const auto original = makeChannelLayoutInfo ((ChannelLayoutType) t);
        auto copy = original;
        applySurroundStandard (copy, 0);
        EXPECT_EQ (std::memcmp (copy.speakers, original.speakers, sizeof (copy.speakers)), 0) << t;

        // The rows that contain Lss, Rss, Lrs and Rrs together: 7.0, 7.1, 7.0.2, 7.1.2, 7.0.4 and
        // 7.1.4. A layout with just one of the pairs, such as 6.0 Music or Hexagonal, must stay
        // unchanged.
        const bool hasAllFour = t == 14 || t == 17 || t == 22 || t == 24 || t == 25 || t == 26;
        copy = original;
        applySurroundStandard (copy, 7); // any non-zero value is SMPTE
        EXPECT_EQ (std::memcmp (copy.speakers, original.speakers, sizeof (copy.speakers)) != 0, hasAllFour) << t;
    }
}

// The count is held within 1 to 12. The loop goes past the five channels in use: the remaining
// entries must hold their own index too.
TEST (ChannelMapTest, IdentityIsClamped)
{
    EXPECT_EQ (ChannelMap::setIdentity (0).numChannels, 1);
    EXPECT_EQ (ChannelMap::setIdentity (20).numChannels, 12);
    const auto map = ChannelMap::setIdentity (5);
    EXPECT_EQ (map.numChannels, 5);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (map.channels[i], i);
}

// Overrides getLayer alone, so getChannelMap below is the one from the base class.
struct NoLayers : ILayerProvider
{
    BlurLayer* getLayer (int) override { return nullptr; }
};

TEST (LayerProvider, BaseChannelMapIsOneSharedIdentityOfTwo)
{
    NoLayers a, b;
    const auto& mapA = a.getChannelMap();
    // Compares addresses, not contents: repeated calls, and calls on different providers, must
    // return a reference to one and the same map.
    EXPECT_EQ (&mapA, &a.getChannelMap());
    EXPECT_EQ (&mapA, &b.getChannelMap());
    EXPECT_EQ (mapA.numChannels, 2);
    EXPECT_EQ (mapA.channels[0], 0);
    EXPECT_EQ (mapA.channels[1], 1);
}
} // namespace
