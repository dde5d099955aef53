#include "persistence/VoiceTapDecoding.h"

#include "persistence/DefaultVoiceLevelTap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace voicetapdecodingtest
{
/** The indices one key files, in table order. */
std::vector<int> indicesOf (const std::string& key)
{
    auto table = std::make_unique<ModulationTapTable>();
    table->reset();
    addVoiceTap (*table, key, 2, 5);

    std::vector<int> indices;
    for (int i = 0; i < parameterids::numModulationIndices; ++i)
        for (int k = 0; k < table->buckets[i].count; ++k)
        {
            const auto e = table->entries[table->buckets[i].start + k];
            EXPECT_EQ (e.unit, 2);
            EXPECT_EQ (e.tap, 5);
            indices.push_back (i);
        }
    return indices;
}

std::vector<int> layersFrom (int base) { return { base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7 }; }

TEST (VoiceTapDecoding, KeysToIndices)
{
    const struct { const char* key; std::vector<int> indices; } cases[] = {
        { "", {} },
        { "voice_level", layersFrom (0) },
        { "voice_tune", layersFrom (8) },
        { "voice_fine_tune", layersFrom (452) },
        { "voice_filter_cutoff", layersFrom (16) },
        { "voice_filter_resonance", layersFrom (24) },
        { "dest:1", layersFrom (0) },  { "dest:2", layersFrom (0) },   { "dest:3", layersFrom (8) },
        { "dest:4", layersFrom (452) }, { "dest:5", layersFrom (16) }, { "dest:6", layersFrom (16) },
        { "dest:7", layersFrom (24) },
        { "dest:8", { 0 } },     // layer 1, slot 0: level
        { "dest:9", { 0 } },     // layer 1, slot 1: level
        { "dest:10", { 8 } },    // coarse tune
        { "dest:11", { 452 } },  // fine tune
        { "dest:14", { 24 } },   // resonance
        { "dest:15", { 32 } },   // pan x
        { "dest:17", { 48 } },   // pan z
        { "dest:18", {} },       // slots 10 to 12 file nothing
        { "dest:21", { 1 } },    // layer 2, slot 0
        { "dest:59", {} },       // layer 4, slot 12
        { "dest:399", { 4 } },   // layer 5, slot 0
        { "dest:450", {} },      // layer 8, slot 12
        { "dest:447", { 55 } },  // layer 8, slot 9: pan z
        { "dest:60", { 484 } },  // delay a, send from layer 1
        { "dest:65", { 488 } },  // delay a, slot 5: send from layer 5
        { "dest:66", {} },       // delay a, slot 6
        { "dest:64", { 516 } },  // delay a, slot 4
        { "dest:68", { 520 } },
        { "dest:69", { 460 } },  // delay a pan x
        { "dest:71", { 468 } },
        { "dest:74", { 491 } },  // delay a, slot 14: send from layer 8
        { "dest:75", { 492 } },  // delay b, send from layer 1
        { "dest:132", { 56 } },  { "dest:263", { 187 } }, { "dest:264", { 320 } }, { "dest:395", { 451 } },
        { "dest:451", { 188 } }, { "dest:582", { 319 } },
        { "dest:120", {} },      { "dest:396", {} },      { "dest:583", {} },    { "dest:0", {} },
        { "dest:", {} },         { "dest:12a", {} },      { "dest:-3", {} },     { "dest:99999999999999999999", {} },
        { "level_3", { 2 } },    { "fine_tune_8", { 459 } }, { "pan_y_2", { 41 } },
        { "master_panner_x", {} }, { "no_such_id", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (indicesOf (c.key), c.indices) << c.key;
}

TEST (VoiceTapDecoding, TableFillsAt576)
{
    auto units = std::make_unique<VortaneDefinitions>();
    for (int u = 0; u < 9; ++u)
    {
        (*units)[u].clearTaps();
        for (int t = 0; t < 8; ++t)
            (*units)[u].addTap (ModulationTap (0.0f, 1.0f, "dest:1", 1));
    }

    auto table = std::make_unique<ModulationTapTable>();
    buildVoiceTapTable (*table, *units);
    EXPECT_EQ (table->total, 576);
    EXPECT_EQ (table->buckets[0].count, 72);

    // Full: a further tap adds nothing.
    addVoiceTap (*table, "dest:60", 0, 0);
    EXPECT_EQ (table->total, 576);
    EXPECT_EQ (table->buckets[484].count, 0);

    // Rebuilding starts from an empty table.
    (*units)[0].clearTaps();
    buildVoiceTapTable (*table, *units);
    EXPECT_EQ (table->total, 576 - 64);
}

TEST (VoiceTapDecoding, DefaultVoiceLevelTapReplacesAllTaps)
{
    VortaneData unit;
    for (int t = 0; t < 8; ++t)
        unit.addTap (ModulationTap (1.0f, -0.5f, "dest:60"));

    installDefaultVoiceLevelTap (unit);

    ASSERT_EQ (unit.getNumTaps(), 1);
    const auto tap = unit.getTap (0);
    EXPECT_EQ (tap.angle, 0.0f);
    EXPECT_EQ (tap.depth, 1.0f);
    EXPECT_EQ (tap.destinationHandle, "dest:2");
    EXPECT_EQ (tap.mode, 1);
    EXPECT_EQ (tap.sourceSlot, 0);
}
} // namespace
