// One block's worth of Vortane tap readings, as the engine does them per unit and voice. Two
// units take turns, so every unit's first tap pays for its transformed path as in the engine.

#include "persistence/VortaneData.h"
#include "persistence/VortaneVoiceState.h"

#include <benchmark/benchmark.h>

namespace
{
    // Builds a unit with a spiral path and every tap slot filled, so that the argument varies the
    // path's point count alone.
    VortaneData makeUnit (int points)
    {
        VortaneData unit;
        VortanePath path;

        // The radius grows from 0.2 and stops short of 0.8 while the angle gains 0.39 rad a point:
        // of 8 points, the last lies at radius 0.725, angle 2.73.
        for (int i = 0; i < points; ++i)
            path.appendPoint (VortanePoint::fromPolar (0.2f + 0.6f * (float) i / (float) points, (float) i * 0.39f));

        unit.setAttackPath (path);
        unit.setBias (0.2f);

        for (int i = 0; i < VortaneData::maxTaps; ++i)
            unit.addTap (ModulationTap ((float) i * 0.8f, 1.0f, "dest:2"));

        return unit;
    }

    void evaluateAllTapsForVoice (benchmark::State& s)
    {
        // Equal in content but separate objects, declared before the voices that are started with
        // their addresses.
        const VortaneData units[] = { makeUnit ((int) s.range (0)), makeUnit ((int) s.range (0)) };
        VortaneVoiceState voices[2];
        voices[0].start (&units[0]);
        voices[1].start (&units[1]);

        for (auto _ : s)
        {
            for (int u = 0; u < 2; ++u)
            {
                // Moves the voice on by 128 samples, about 2.7 ms, before its taps are read.
                voices[u].advance (128, 48000.0, 120.0, &units[u]);

                for (int tap = 0; tap < VortaneData::maxTaps; ++tap)
                    benchmark::DoNotOptimize (VortaneData::evaluateTapForVoice (units[u], voices[u], tap));
            }
        }
    }

    void evaluateAllTapsGlobal (benchmark::State& s)
    {
        const VortaneData units[] = { makeUnit ((int) s.range (0)), makeUnit ((int) s.range (0)) };
        float phase = 0.0f;

        for (auto _ : s)
        {
            // Restarts at 0 once the next step would reach a full turn, which keeps the phase in
            // [0, 2 pi).
            phase = phase + 0.01f < 6.2831855f ? phase + 0.01f : 0.0f;

            for (const auto& unit : units)
                for (int tap = 0; tap < VortaneData::maxTaps; ++tap)
                    benchmark::DoNotOptimize (VortaneData::evaluateTapGlobal (unit, phase, tap));
        }
    }
}

BENCHMARK (evaluateAllTapsForVoice)->Arg (8)->Arg (64)->Arg (256);
BENCHMARK (evaluateAllTapsGlobal)->Arg (8)->Arg (256);
