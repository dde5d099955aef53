#!/usr/bin/env bash
# The short fuzz pass: builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) into build-fuzz, replays each target's regression inputs and runs it from its
# committed corpus for a bounded number of inputs. Any crash, leak, hang, failed check or
# out-of-memory fails the pass; the input that caused it is kept under build-fuzz/findings/<target>/.
# Each target sets its own -max_len (and leak checks for the readers alone, fuzz/FuzzEntries.cpp);
# the pipe tools' targets drive an editor, on a virtual display.
#
#   FELLMOOR_FUZZ_RUNS      inputs per target (default 500)
#   FELLMOOR_FUZZ_SECONDS   time cap per target (default 30)
#   FELLMOOR_FUZZ_TARGETS   targets to run (default: every folder of fuzz/corpus)
#   FELLMOOR_FUZZ_SEED      the mutation seed (default 1, so a pass is repeatable; 0 picks one)
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
build_dir="${FELLMOOR_FUZZ_BUILD_DIR:-build-fuzz}"
runs="${FELLMOOR_FUZZ_RUNS:-500}"
seconds="${FELLMOOR_FUZZ_SECONDS:-30}"
seed="${FELLMOOR_FUZZ_SEED:-1}"

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFELLMOOR_FUZZ=ON -DFELLMOOR_BUILD_TESTS=ON -DFELLMOOR_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --parallel "$(nproc)" --target fellmoor_fuzz_targets

read -r -a targets <<< "${FELLMOOR_FUZZ_TARGETS:-$(cd fuzz/corpus && echo *)}"
failed=()
for target in "${targets[@]}"; do
    # New inputs go to a scratch folder (the first one named); the committed corpus stays as is.
    work="$build_dir/fuzz-work/$target"
    findings="$build_dir/findings/$target"
    rm -rf "$work"
    mkdir -p "$work" "$findings"
    display=()
    if [[ "$target" == tool_* ]]; then
        display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
    fi
    program=("${display[@]}" "$build_dir/fuzz/fellmoor_fuzz_$target" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=3
        -artifact_prefix="$findings/")

    # Stored findings run once each and are not mutated: some sit at a reader's limit (an alias
    # expansion up to the node budget takes a second), and their mutants would take the run.
    regressions=()
    if [ -d "fuzz/regressions/$target" ]; then
        regressions=("fuzz/regressions/$target"/*)
    fi
    if [ ${#regressions[@]} -gt 0 ] && ! "${program[@]}" "${regressions[@]}" > "$build_dir/fuzz-$target-regressions.log" 2>&1; then
        failed+=("$target")
        tail -n 60 "$build_dir/fuzz-$target-regressions.log"
        continue
    fi

    echo "== fuzz $target: $runs runs, at most $seconds s"
    if ! "${program[@]}" -runs="$runs" -max_total_time="$seconds" -seed="$seed" -dict="fuzz/dictionaries/${target%%_*}.dict" \
        -print_final_stats=1 "$work" "fuzz/corpus/$target" > "$build_dir/fuzz-$target.log" 2>&1; then
        failed+=("$target")
        tail -n 60 "$build_dir/fuzz-$target.log"
    fi
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build_dir/fuzz-$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz findings in: ${failed[*]} (inputs under $build_dir/findings)" >&2
    exit 1
fi
echo "Fuzz pass: no findings"
