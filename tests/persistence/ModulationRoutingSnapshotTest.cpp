#include "persistence/ModulationRoutingSnapshot.h"

#include "persistence/VoiceTapDecoding.h"
#include "params/ModulationDestinationKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

static bool operator== (ModulationTapEntry a, ModulationTapEntry b) { return a.unit == b.unit && a.tap == b.tap; }

namespace modulationroutingsnapshottest
{
/** Nine units without taps, to which tests add their own. */
struct Units
{
    std::unique_ptr<VortaneDefinitions> units = std::make_unique<VortaneDefinitions>();

    Units()
    {
        for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
            (*units)[u].clearTaps();
    }

    void tap (int unit, const juce::String& id, int mode = 0)
    {
        const auto key = modulationDestinationKeyFromId (id, mode);
        ASSERT_TRUE ((*units)[unit].addTap (ModulationTap (0.0f, 1.0f, key.empty() ? id.toStdString() : key, mode)));
    }

    /** A tap whose key is the id itself, as older stored units hold them. */
    void rawTap (int unit, const std::string& id)
    {
        ASSERT_TRUE ((*units)[unit].addTap (ModulationTap (0.0f, 1.0f, id)));
    }

    std::vector<ModulationTapEntry> group (const VortaneLinkTable& table, int target) const
    {
        return { table.entries + table.start[target], table.entries + table.start[target] + table.count[target] };
    }
};


TEST (ModulationRouting, ParseVortaneIndex)
{
    const struct { const char* id; const char* suffix; int expected; } cases[] = {
        { "vortane_3_beats", "_beats", 2 },  { "vortane_1_speed", "_speed", 0 }, { "vortane_9_time", "_time", 8 },
        { "vortane_0_beats", "_beats", -1 }, { "vortane_10_beats", "_beats", -1 }, { "vortane_3_beats", "_speed", -1 },
        { "vortane__beats", "_beats", -1 },  { "vortane_ 4_beats", "_beats", 3 }, { "vortane_-2_beats", "_beats", -1 },
        { "level_1", "_beats", -1 },         { "vortane_2x_beats", "_beats", 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseVortaneIndex (c.id, c.suffix), c.expected) << c.id << " " << c.suffix;
}

TEST (ModulationRouting, ParameterTapsShareBucketsAndSkipVoiceParameters)
{
    Units u;
    u.tap (3, "delay_a_output_level");
    u.tap (1, "delay_a_output_level");
    u.tap (1, "level_1");          // index 0: the voices modulate it
    u.tap (2, "fine_tune_3");      // index 454: likewise
    u.tap (2, "pan_x_2");          // index 33: a layer's pan position
    u.tap (4, "no_such_parameter");

    ModulationRoutingSnapshot snapshot;
    fillModulationRoutingSnapshot (snapshot, *u.units);

    EXPECT_EQ (snapshot.totalTapCount, 6);
    const auto index = parameterIndexFromId ("delay_a_output_level");
    ASSERT_GE (index, 0);
    const auto& bucket = snapshot.taps.buckets[index];
    ASSERT_EQ (bucket.count, 2);
    // Units in order, whatever order they were added in.
    EXPECT_TRUE ((snapshot.taps.entries[bucket.start] == ModulationTapEntry { 1, 0 }));
    EXPECT_TRUE ((snapshot.taps.entries[bucket.start + 1] == ModulationTapEntry { 3, 0 }));
    EXPECT_EQ (snapshot.taps.buckets[0].count, 0);
    EXPECT_EQ (snapshot.taps.buckets[454].count, 0);
    EXPECT_EQ (snapshot.taps.buckets[33].count, 1);
    EXPECT_EQ (snapshot.taps.total, 3);
    EXPECT_EQ (snapshot.units[2].getNumTaps(), 2);
}

TEST (ModulationRouting, SourcePanPositionTapsAreFiled)
{
    // Layer and delay pan slots name no parameter id, yet the per-block routing reads them.
    Units u;
    u.rawTap (0, "dest:41");  // layer 3, pan x
    u.rawTap (0, "dest:447"); // layer 8, pan z
    u.rawTap (1, "dest:70");  // delay a, pan y
    u.rawTap (1, "dest:66");  // delay a, slot 6: nothing
    u.rawTap (2, "dest:18");  // layer 1, slot 10: nothing

    ModulationTapTable table;
    buildParameterTapTable (table, *u.units);

    EXPECT_EQ (table.buckets[34].count, 1);
    EXPECT_EQ (table.buckets[55].count, 1);
    EXPECT_EQ (table.buckets[464].count, 1);
    EXPECT_EQ (table.total, 3);

    EXPECT_EQ (sourcePanIndexFromDestinationKey ("dest:15"), 32);
    EXPECT_EQ (sourcePanIndexFromDestinationKey ("dest:71"), 468);
    EXPECT_EQ (sourcePanIndexFromDestinationKey ("dest:8"), -1);
    EXPECT_EQ (sourcePanIndexFromDestinationKey ("pan_x_1"), -1);
}

TEST (ModulationRouting, ParameterTableHoldsAtMost576Entries)
{
    // 9 units x 8 taps is 72; repeat the build over fresh units until past the limit.
    Units u;
    for (int unit = 0; unit < 9; ++unit)
        for (int t = 0; t < 8; ++t)
            u.tap (unit, "pan_y_" + juce::String (1 + t));

    ModulationTapTable table;
    for (int round = 0; round < 9; ++round)
    {
        // Rebuilding resets: the table never grows across builds.
        buildParameterTapTable (table, *u.units);
        EXPECT_EQ (table.total, 72);
    }

    // One destination per tap; fill the table with more entries than it holds.
    for (int i = 0; i < 600; ++i)
        table.addTap (100 + i % 300, { 0, 0 });
    EXPECT_EQ (table.total, ModulationTapTable::maxEntries);
}

TEST (ModulationRouting, LinkTables)
{
    Units u;
    u.rawTap (0, "vortane_1_beats"); // own unit: not linked
    u.tap (1, "vortane_5_speed");    // both tables, target 4
    u.rawTap (2, "vortane_5_time");  // time only
    u.rawTap (3, "vortane_5_beats"); // beats only
    u.tap (6, "vortane_5_speed");    // added last: first in its groups
    u.tap (5, "vortane_8_beats");    // stored as a rate number, which names the speed

    VortaneLinkTable beats, time;
    buildVortaneLinks (beats, time, *u.units);

    EXPECT_EQ (beats.count[0], 0);
    EXPECT_EQ (time.count[0], 0);
    EXPECT_EQ (u.group (beats, 4), (std::vector<ModulationTapEntry> { { 6, 0 }, { 3, 0 }, { 1, 0 } }));
    EXPECT_EQ (u.group (time, 4), (std::vector<ModulationTapEntry> { { 6, 0 }, { 2, 0 }, { 1, 0 } }));
    EXPECT_EQ (beats.count[7], 1);
    EXPECT_EQ (time.count[7], 1);
    EXPECT_EQ (beats.total, 4);
    EXPECT_EQ (time.total, 4);
}

TEST (ModulationRouting, LinkGroupsStayContiguousInTargetOrder)
{
    VortaneLinkTable table;
    const int targets[] = { 5, 1, 5, 8, 0, 1 };
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (table.add (targets[i], { 0, i }));

    EXPECT_FALSE (table.add (9, { 0, 0 }));
    EXPECT_FALSE (table.add (-1, { 0, 0 }));

    const int expectedTaps[] = { 4, 5, 1, 2, 0, 3 }; // targets 0, 1, 1, 5, 5, 8
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (table.entries[i].tap, expectedTaps[i]) << i;

    EXPECT_EQ (table.start[1], 1);
    EXPECT_EQ (table.count[1], 2);
    EXPECT_EQ (table.start[5], 3);
    EXPECT_EQ (table.start[8], 5);
}

TEST (ModulationRouting, LinkTablesHoldAtMost72)
{
    VortaneLinkTable beats, time;

    for (int i = 0; i < 80; ++i)
    {
        beats.add (i % 9, { 1, i });
        time.add (i % 9, { 1, i });
    }

    EXPECT_EQ (beats.total, 72);
    EXPECT_EQ (time.total, 72);

    int sum = 0;
    for (int c : beats.count)
        sum += c;
    EXPECT_EQ (sum, 72);

    // Through the build: 72 taps aimed at other units' speeds fill both tables.
    Units u;
    for (int unit = 1; unit < 9; ++unit)
        for (int t = 0; t < 8; ++t)
            u.tap (unit, "vortane_1_speed");
    for (int t = 0; t < 8; ++t)
        u.tap (0, "vortane_2_speed");
    buildVortaneLinks (beats, time, *u.units);
    EXPECT_EQ (beats.total, 72);
    EXPECT_EQ (time.total, 72);
    EXPECT_EQ (beats.count[0], 64);
    EXPECT_EQ (beats.count[1], 8);
}

TEST (ModulationRouting, NeutralTapValues)
{
    TapValueBlock values;
    initNeutralTapValues (values);
    values[8][7] = 0.25f;

    EXPECT_EQ (getTapValue (values, 0, 0), 0.5f);
    EXPECT_EQ (getTapValue (values, 8, 7), 0.25f);
    EXPECT_EQ (getTapValue (values, 9, 0), 0.5f);
    EXPECT_EQ (getTapValue (values, 0, 8), 0.5f);
    EXPECT_EQ (getTapValue (values, -1, -1), 0.5f);
}
} // namespace
