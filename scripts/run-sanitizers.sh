#!/usr/bin/env bash
# The sanitizer passes of the test command, each building only what it runs (clang, -O1):
#
#   tsan  build-tsan: JUCE, the libraries and the race tests (those that drive two threads)
#         of the engine, processor, ui and automation test programs under ThreadSanitizer.
#   asan  the test programs of the libraries (common, engine, persistence, processor) under
#         AddressSanitizer and UBSan, built in the fuzz folder, whose JUCE and libraries
#         run-fuzz.sh has already built with both sanitizers; runs all their tests but those
#         the README names. With FELLMOOR_ASAN_GUI=1 also the editor's (ui) and the
#         automation's programs, which do not fit CI's time (README).
#
#   FELLMOOR_SANITIZER_PASSES  the passes to run (default "tsan asan")
#   FELLMOOR_JOBS              compile and test jobs (default: the processors there are)
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
jobs="${FELLMOOR_JOBS:-$(nproc)}"
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

run_tsan()
{
    local race_tests='Races\.|FromTwoThreads|FromAnotherThread|FromTheAudioThread|OnAWorker|DoNotRace|Concurrent|TwoProducers'
    race_tests+='|OffTheMessageThread|ReaderNeverSeesAHalfWrittenTable|ReaderAlwaysSeesOneWholeCurveRouting'
    # The editor's and the automation's: the pipe server's threads, and what other threads post.
    race_tests+='|^CommandPipeServerTest\.|PipeThread|ManagersComeAndGo|FromOtherThreads|OnAnotherThread'

    # The build compiles only the test files that hold one of these (tests/sanitizers).
    CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFELLMOOR_TSAN=ON -DFELLMOOR_BUILD_BENCHMARKS=OFF -DFELLMOOR_RACE_TESTS="$race_tests"
    cmake --build build-tsan --parallel "$jobs" --target fellmoor_engine_race_tests fellmoor_processor_race_tests \
        fellmoor_ui_race_tests fellmoor_automation_race_tests
    (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tests/sanitizers/tsan.supp" \
        "${display[@]}" ctest --output-on-failure --parallel "$jobs" -R "$race_tests")
}

run_asan()
{
    local dir="${FELLMOOR_FUZZ_BUILD_DIR:-build-fuzz}"
    # The same configuration as run-fuzz.sh's, so neither pass reconfigures the other's folder.
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFELLMOOR_FUZZ=ON -DFELLMOOR_BUILD_TESTS=ON -DFELLMOOR_BUILD_BENCHMARKS=OFF
    local gui_programs=()
    if [ "${FELLMOOR_ASAN_GUI:-0}" = 1 ]; then
        gui_programs=(fellmoor_ui_tests fellmoor_automation_tests)
    fi
    cmake --build "$dir" --parallel "$jobs" --target fellmoor_common_tests fellmoor_engine_tests \
        fellmoor_persistence_tests fellmoor_processor_tests "${gui_programs[@]}"
    # Every program the folder does not build shows as one "<program>_NOT_BUILT" entry; the
    # entries that run on a display of their own start GUI programs it does not build. Leaks
    # are the leak program's (in the main build), not this pass's. The destruction-time bound
    # of the import test measures the sanitizers' slowdown here; the main suite runs it.
    # The editor's and the automation's programs run whole, not one process per test: each
    # start of an instrumented GUI program costs seconds, times more than a thousand tests.
    (cd "$dir" && ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
        "${display[@]}" ctest --output-on-failure --parallel "$jobs" \
        -E '_NOT_BUILT$|\.OwnDisplay$|^AudioImportLifetime\.DestroyingTheProcessorStopsRunningImports$' \
        -LE '^fellmoor_(ui|automation)_tests$')
    local program
    for program in "${gui_programs[@]}"; do
        run_in_shards "$dir" "$program"
    done
}

# One program's tests dealt out to as many processes as there are jobs, all on one display as
# ctest's share one, in the home ctest would give them. Each gets its names as a filter rather
# than GTest's shard variables, which the tests that start the program again would inherit.
run_in_shards()
{
    local dir=$1 program=$2
    (cd "$dir/tests" && HOME="$PWD/../test-home/$program" ASAN_OPTIONS="detect_leaks=0" \
        UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" "${display[@]}" bash -c '
        program=$1 shards=$2 failed=0
        mapfile -t names < <("./$program" --gtest_list_tests | awk "/^[^ ]/ { suite = \$1 } /^  / { print suite \$1 }")
        for ((shard = 0; shard < shards; shard++)); do
            filter=
            for ((i = shard; i < ${#names[@]}; i += shards)); do
                filter+="${names[i]}:"
            done
            "./$program" --gtest_filter="$filter" > "$program.shard$shard.log" 2>&1 &
            pids[shard]=$!
        done
        for ((shard = 0; shard < shards; shard++)); do
            if ! wait "${pids[shard]}"; then
                failed=1
                tail -n 80 "$program.shard$shard.log"
            fi
            echo "$program part $shard: $(grep -E "^\[  (PASSED|FAILED) " "$program.shard$shard.log" | tr "\n" " ")"
        done
        exit $failed' run-in-shards "$program" "$jobs")
}

for pass in ${FELLMOOR_SANITIZER_PASSES:-tsan asan}; do
    echo "== sanitizer pass: $pass"
    "run_$pass"
done
