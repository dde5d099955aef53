// The per-block mapping of one processor-level parameter at its worst: 36 curve outputs on
// one modulation index, with every curve table published.

#include "persistence/ModulationMapping.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Only the mapping call is timed: nine curves with four routes each aim at index 40, and
// everything the inputs point to outlives the loop.
void applyWithFullCurveList (benchmark::State& s)
{
    auto curves = std::make_unique<CurveRoutingState>();
    auto tables = std::make_unique<PublishedCurveTable[]> (9);
    auto controllers = std::make_unique<MidiControllerState>();
    float tapValues[9][8] {};

    for (int c = 0; c < 9; ++c)
    {
        curves->inputSourceTypes[c] = c % 2 == 0 ? CurveInputSourceType::modWheel : CurveInputSourceType::pitchBend;
        for (int j = 0; j < 4; ++j)
            curves->routes[c][j] = { CurveTargetKind::parameter, 40, j % 2, j == 3 ? 103 : 0, 0.02f, 0.0f };
    }
    // Comes after the last route is written, so that the lists are built from all 36.
    curves->rebuildTargetLists();

    ModulationInputs in;
    in.tapValues = tapValues;
    in.controllers = controllers.get();
    in.curveTables = tables.get();
    in.curveRouting = curves.get();

    float v = 0.3f;
    for (auto _ : s)
    {
        // Each result feeds the next call, so the calls form a chain that cannot be hoisted out of
        // the loop; a result of 1.0 goes back in as 0.6.
        v = applyModulationToValue (in, 40, v, 0.0f, 1.0f) * 0.5f + 0.1f;
        benchmark::DoNotOptimize (v);
    }
}
BENCHMARK (applyWithFullCurveList);
} // namespace
