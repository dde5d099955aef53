#!/usr/bin/env python3
"""Runs every benchmark program of a build once, as briefly as Google Benchmark allows: a check
that each runs and reports the counters its source sets, never of its times.

    run-bench-smoke.py BUILD_DIR
"""
import json
import pathlib
import re
import subprocess
import sys

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
source = pathlib.Path(__file__).resolve().parent.parent / "bench"
counter_pattern = re.compile(r'counters\s*\[\s*"([^"]+)"\s*\]')

programs = []
for cpp in sorted(source.glob("*.cpp")):
    # bench/CMakeLists.txt: bench_<name>, and render_bench under its own name.
    name = cpp.stem if cpp.stem == "render_bench" else "bench_" + cpp.stem
    programs.append((build / "bench" / name, cpp))

failed = []
for program, cpp in programs:
    if not program.exists():
        failed.append(f"{program.name}: not built")
        continue
    expected = set(counter_pattern.findall(cpp.read_text(encoding="utf-8")))
    # A minimum time of zero ends each benchmark after its first batch of iterations.
    run = subprocess.run([str(program), "--benchmark_min_time=0", "--benchmark_repetitions=1",
                          "--benchmark_format=json"], capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        failed.append(f"{program.name}: exit {run.returncode}\n{run.stderr[-2000:]}")
        continue
    try:
        report = json.loads(run.stdout)
    except json.JSONDecodeError as error:
        failed.append(f"{program.name}: no JSON report ({error})")
        continue
    benchmarks = [b for b in report.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
    errors = [b["name"] for b in benchmarks if b.get("error_occurred")]
    seen = {key for b in benchmarks for key in b}
    missing = sorted(expected - seen)
    if not benchmarks or errors or missing:
        failed.append(f"{program.name}: {len(benchmarks)} benchmarks, errors in {errors}, counters missing {missing}")
        continue
    print(f"{program.name}: {len(benchmarks)} benchmarks ran" + (f", counters {sorted(expected)}" if expected else ""))

for line in failed:
    print("FAILED " + line, file=sys.stderr)
print(f"Benchmark smoke run: {len(programs) - len(failed)} of {len(programs)} programs ran with their counters")
sys.exit(1 if failed else 0)
