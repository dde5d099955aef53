/*
 * Checks that a unit survives being written to a value tree and read back, and how the reader
 * treats trees that are incomplete, outdated or out of range. One fully populated unit serves both
 * the round trip through XML text and the check of the written layout. The other tests build trees
 * by hand, so they can hold values the writer would not produce. The reader does not report
 * errors: it falls back to defaults, clamps, or drops what exceeds its limits.
 */
#include "VortaneTestPaths.h"

#include "persistence/XmlText.h"

#include <gtest/gtest.h>

using namespace vortanetest;

namespace
{
    // Beats, sync, time, scope, scale and grid rotation differ from the defaults asserted further
    // down, so one of these lost on the way shows as a difference instead of passing by luck.
    VortaneData populatedUnit()
    {
        VortaneData unit;
        // Coordinates with this many digits change if the writer shortens them, which the exact
        // comparisons then catch.
        auto attack = pathOf ({ { 0.3010204f, 0.1020408f }, { 0.4814105f, 0.0599516f }, { 0.6683673f, 0.0867347f } });
        // Closes onto the middle point, so an index replaced by the first point or by -1 would be
        // noticed.
        attack.closeAt (1);
        unit.setAttackPath (attack);
        unit.setReleasePath (pathOf ({ { 0.7051156f, 0.1122817f }, { 0.693104f, 0.287989f } }));

        // Negative depth, a mode and a source slot go on the first tap, while the second leaves
        // the last two at their defaults. Both kinds have to come back.
        ModulationTap tap (1.3f, -0.35f, "filter_resonance_8", 1);
        tap.sourceSlot = 4;
        unit.addTap (tap);
        unit.addTap (ModulationTap (0.1f, 0.3f, "dest:2"));

        unit.setBeats (0.3f);
        unit.sync = true;
        unit.setTimeSeconds (123.456f);
        unit.scope = 1;
        unit.triggerMode = true;
        unit.setScale (1.7f);
        unit.setBias (-0.1f);
        unit.manualGridRotation = -7.25f;
        unit.staticMode = true;
        return unit;
    }

    // Compares without tolerance, since reading back must give the same floats and not merely
    // close ones.
    void expectSamePath (const VortanePath& a, const VortanePath& b)
    {
        // A fatal failure leaves this helper but not the calling test. It is needed here because
        // the loop below indexes both paths by a's count.
        ASSERT_EQ (a.getPointCount(), b.getPointCount());
        EXPECT_EQ (a.getType(), b.getType());
        EXPECT_EQ (a.isClosed(), b.isClosed());
        EXPECT_EQ (a.getClosureIndex(), b.getClosureIndex());

        for (int i = 0; i < a.getPointCount(); ++i)
        {
            EXPECT_EQ (a.getPoint (i).x, b.getPoint (i).x);
            EXPECT_EQ (a.getPoint (i).y, b.getPoint (i).y);
            // The cached radius is held against one recomputed from the other path's point, so a
            // restored point with a stale or empty cache fails even when its x and y are right.
            EXPECT_EQ (a.getPoint (i).cachedRadius, VortanePoint::radius (b.getPoint (i)));
        }
    }

    // Sets just the properties listed, so that a missing key reaches the reader as missing. The
    // values keep their type: text stays text and numbers stay numbers.
    juce::ValueTree tapTree (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree tree ("ModulationTap");

        for (const auto& [key, value] : properties)
            tree.setProperty (key, value, nullptr);

        return tree;
    }
}

TEST (VortaneTree, RoundTripThroughXmlKeepsEveryField)
{
    const auto unit = populatedUnit();
    // Attribute values in XML are text, so going through a string also tests that numbers and
    // flags are converted back, which handing over the tree in memory would not.
    const auto xml = unit.toValueTree().toXmlString();
    const auto read = VortaneData::fromValueTree (xmltext::parseValueTree (xml));

    expectSamePath (read.attackPath, unit.attackPath);
    expectSamePath (read.releasePath, unit.releasePath);
    // A restored path has the same geometry but its own revision, so code that compares revisions
    // does not take it for the path it was saved from.
    EXPECT_NE (read.attackPath.getRevision(), unit.attackPath.getRevision());

    ASSERT_EQ (read.getNumTaps(), 2);

    for (int i = 0; i < 2; ++i)
    {
        const auto a = read.getTap (i), b = unit.getTap (i);
        EXPECT_EQ (a.angle, b.angle);
        EXPECT_EQ (a.depth, b.depth);
        EXPECT_EQ (a.destinationHandle, b.destinationHandle);
        EXPECT_EQ (a.mode, b.mode);
        EXPECT_EQ (a.sourceSlot, b.sourceSlot);
    }

    EXPECT_EQ (read.beats, unit.beats);
    EXPECT_EQ (read.sync, unit.sync);
    EXPECT_EQ (read.timeSeconds, unit.timeSeconds);
    EXPECT_EQ (read.scope, 1);
    EXPECT_EQ (read.triggerMode, unit.triggerMode);
    EXPECT_EQ (read.scale, unit.scale);
    EXPECT_EQ (read.bias, unit.bias);
    EXPECT_EQ (read.manualGridRotation, unit.manualGridRotation);
    EXPECT_EQ (read.staticMode, unit.staticMode);

    // Read paths build their outline on first use.
    float viaRead = 0.0f, viaOriginal = 0.0f;
    // Equal points must give an equal crossing, so the two radii are compared exactly.
    ASSERT_TRUE (read.attackPath.intersectRay (0.3f, viaRead));
    ASSERT_TRUE (unit.attackPath.intersectRay (0.3f, viaOriginal));
    EXPECT_EQ (viaRead, viaOriginal);
}

TEST (VortaneTree, WritesTheDocumentedLayout)
{
    const auto tree = populatedUnit().toValueTree();
    ASSERT_TRUE (tree.hasType ("VortaneData"));

    // The names are checked in this order, and the count of 9 also catches a property added
    // without being listed here.
    const char* properties[] = { "beats", "sync", "timeSeconds", "scope", "triggerMode", "scale",
                                 "bias", "manualGridRotation", "staticMode" };
    ASSERT_EQ (tree.getNumProperties(), 9);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), properties[i]);

    EXPECT_EQ (tree["scope"].toString(), "global");
    // The tree in memory holds typed values: numbers as doubles and flags as bools, not their
    // text.
    EXPECT_TRUE (tree["beats"].isDouble());
    EXPECT_TRUE (tree["sync"].isBool());

    // The children come in a fixed order: attack path, release path, then the taps.
    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_EQ (tree.getChild (0)["type"].toString(), "attack");
    EXPECT_EQ (tree.getChild (1)["type"].toString(), "release");
    EXPECT_TRUE (tree.getChild (0)["closureIndex"].isInt());
    EXPECT_EQ (tree.getChild (0).getChildWithName ("Points").getNumChildren(), 3);
    EXPECT_TRUE (tree.getChild (2).hasType ("Taps"));
    EXPECT_EQ (tree.getChild (2).getChild (0)["destinationHandle"].toString(), "filter_resonance_8");
}

TEST (VortaneTree, ReadsDefaultsClampsAndLegacyKeys)
{
    juce::ValueTree tree ("VortaneData");
    // Each number lies outside its range and must end at the nearest limit: 1000 beats become 128,
    // 0 s becomes 0.01, a scale of -3 becomes 0 and a bias of 2 becomes 1.
    tree.setProperty ("beats", 1000.0, nullptr);
    tree.setProperty ("timeSeconds", 0.0, nullptr);
    tree.setProperty ("scale", -3.0, nullptr);
    tree.setProperty ("bias", 2.0, nullptr);
    tree.setProperty ("scope", "Voice", nullptr);

    juce::ValueTree taps ("Taps");
    // The taps cover the older keys in turn: destinationKey alone, then an empty destinationHandle
    // that gives way to targetParameterId, then new and old keys together, where the new ones win.
    // Likewise curveSource fills sourceSlot when that is absent.
    taps.appendChild (tapTree ({ { "destinationKey", "dest:7" } }), nullptr);
    taps.appendChild (tapTree ({ { "destinationHandle", "" }, { "targetParameterId", "level_3" }, { "curveSource", 3 } }), nullptr);
    taps.appendChild (tapTree ({ { "destinationHandle", "dest:5" }, { "destinationKey", "dest:6" }, { "sourceSlot", 2 }, { "curveSource", 3 } }), nullptr);
    taps.appendChild (juce::ValueTree ("SomethingElse"), nullptr);
    taps.appendChild (tapTree ({ { "angle", -1.0 }, { "depth", 5.0 }, { "mode", 1 } }), nullptr);
    tree.appendChild (taps, nullptr);

    const auto unit = VortaneData::fromValueTree (tree);
    EXPECT_EQ (unit.beats, 128.0f);
    EXPECT_EQ (unit.timeSeconds, 0.01f);
    EXPECT_EQ (unit.scale, 0.0f);
    EXPECT_EQ (unit.bias, 1.0f);
    EXPECT_EQ (unit.scope, 1); // only exactly "voice" is voice scope
    EXPECT_FALSE (unit.sync);

    // The unknown child takes up a place as well, so the tap after it is found at index 4. That
    // one's angle of -1 is wrapped to two pi - 1 and its depth of 5 is cut to 1.
    ASSERT_EQ (unit.getNumTaps(), 5);
    EXPECT_EQ (unit.getTap (0).destinationHandle, "dest:7");
    EXPECT_EQ (unit.getTap (0).depth, 1.0f);
    EXPECT_EQ (unit.getTap (1).destinationHandle, "level_3");
    EXPECT_EQ (unit.getTap (1).sourceSlot, 3);
    EXPECT_EQ (unit.getTap (2).destinationHandle, "dest:5");
    EXPECT_EQ (unit.getTap (2).sourceSlot, 2);
    EXPECT_EQ (unit.getTap (3).destinationHandle, ""); // unknown child: a default tap
    EXPECT_NEAR (unit.getTap (4).angle, vortane::twoPi - 1.0f, 1e-6f);
    EXPECT_EQ (unit.getTap (4).depth, 1.0f);
    EXPECT_EQ (unit.getTap (4).mode, 1);

    // A tree without properties or children gives a usable unit: voice scope, 16 beats and an
    // empty attack path.
    const auto empty = VortaneData::fromValueTree (juce::ValueTree ("VortaneData"));
    EXPECT_EQ (empty.scope, 0);
    EXPECT_EQ (empty.beats, 16.0f);
    EXPECT_EQ (empty.attackPath.getPointCount(), 0);

    // Trees of the wrong type are not searched for content. Each reader returns its default object
    // instead.
    const auto wrongType = VortaneData::fromValueTree (juce::ValueTree ("VortanePath"));
    EXPECT_EQ (wrongType.getNumTaps(), 0);
    EXPECT_EQ (VortanePath::fromValueTree (juce::ValueTree ("Points")).getPointCount(), 0);
    EXPECT_EQ (VortanePoint::fromValueTree (juce::ValueTree ("Point")).x, 0.0f);
    EXPECT_EQ (ModulationTap::fromValueTree (juce::ValueTree ("Tap")).depth, 1.0f);
}

TEST (VortaneTree, NumbersNoFloatHoldsReadAsTheDefaults)
{
    // Clamping lets NaN through; text such as "nan" or "1e999" must not reach the engine.
    juce::ValueTree tree ("VortaneData");
    tree.setProperty ("beats", "nan", nullptr);
    tree.setProperty ("timeSeconds", "1e999", nullptr);
    tree.setProperty ("scale", "-inf", nullptr);
    // 1e300 is finite as a double but far above the largest float, about 3.4e38, so checking
    // before the conversion to float would miss it. 1e999 is too large even for a double.
    tree.setProperty ("manualGridRotation", "1e300", nullptr);
    juce::ValueTree taps ("Taps");
    taps.appendChild (tapTree ({ { "angle", "nan" }, { "depth", "inf" } }), nullptr);
    tree.appendChild (taps, nullptr);

    const auto unit = VortaneData::fromValueTree (tree);
    EXPECT_EQ (unit.beats, 16.0f);
    EXPECT_EQ (unit.timeSeconds, 8.0f);
    EXPECT_EQ (unit.scale, 1.0f);
    EXPECT_EQ (unit.manualGridRotation, 0.0f);
    ASSERT_EQ (unit.getNumTaps(), 1);
    EXPECT_EQ (unit.getTap (0).angle, 0.0f);
    EXPECT_EQ (unit.getTap (0).depth, 1.0f);

    juce::ValueTree point ("Point");
    point.setProperty ("x", "nan", nullptr);
    point.setProperty ("y", "-1e400", nullptr);
    const auto read = VortanePoint::fromValueTree (point);
    // For a point just finiteness is required here, not a particular fallback value.
    EXPECT_TRUE (std::isfinite (read.x) && std::isfinite (read.y));
}

TEST (VortaneTree, KeepsAtMostEightTapsAnd256PointsAndTheLastPathOfEachType)
{
    juce::ValueTree tree ("VortaneData");

    // The first of two attack paths has more points than are kept. In the unit it is replaced by
    // the second, so the point limit is checked on this tree by itself at the end.
    juce::ValueTree first ("VortanePath");
    first.setProperty ("type", "attack", nullptr);
    juce::ValueTree points ("Points");

    for (int i = 0; i < 300; ++i)
        points.appendChild (VortanePoint ((float) i / 300.0f, 0.25f).toValueTree(), nullptr);

    first.appendChild (points, nullptr);
    tree.appendChild (first, nullptr);

    auto second = pathOf ({ { 0.1f, 0.1f }, { 0.9f, 0.1f } }).toValueTree();
    second.setProperty ("isClosed", true, nullptr);
    second.setProperty ("closureIndex", 7, nullptr);
    tree.appendChild (second, nullptr);

    auto release = pathOf ({ { 0.2f, 0.9f } }).toValueTree();
    release.setProperty ("type", "Attack", nullptr); // anything but "attack" is a release path
    tree.appendChild (release, nullptr);

    juce::ValueTree taps ("Taps");

    // Twelve taps are offered and the first eight stay, so the last one kept is dest:7.
    for (int i = 0; i < 12; ++i)
        taps.appendChild (ModulationTap (0.0f, 1.0f, "dest:" + std::to_string (i)).toValueTree(), nullptr);

    tree.appendChild (taps, nullptr);

    const auto unit = VortaneData::fromValueTree (tree);
    EXPECT_EQ (unit.attackPath.getPointCount(), 2);
    EXPECT_TRUE (unit.attackPath.isClosed());
    EXPECT_EQ (unit.attackPath.getClosureIndex(), 7);
    EXPECT_EQ (unit.releasePath.getPointCount(), 1);
    EXPECT_EQ (unit.releasePath.getType(), VortanePath::release);
    ASSERT_EQ (unit.getNumTaps(), 8);
    EXPECT_EQ (unit.getTap (7).destinationHandle, "dest:7");

    // A value tree is a shared handle, so this one can still be read after being added to the
    // parent. Point 255 still holds 255/300, which shows that points are dropped from the end and
    // not thinned out.
    const auto long256 = VortanePath::fromValueTree (first);
    ASSERT_EQ (long256.getPointCount(), 256);
    EXPECT_FLOAT_EQ (long256.getPoint (255).x, 255.0f / 300.0f);
}
