#!/usr/bin/env bash
# The sanitizer passes of the test command, each building only what it runs (clang, -O1):
#
#   tsan  build-tsan: JUCE, the libraries and the race tests (those that drive two threads)
#         of the engine, processor, ui and automation test programs under ThreadSanitizer.
#   asan  the test programs of the libraries (common, engine, persistence, processor), the
#         host's (which loads the module built there), and of the editor's (ui) and the
#         automation's the tests about lifetime, memory and threads (asan_gui_subset below),
#         under AddressSanitizer and UBSan, built in the fuzz folder, whose JUCE and libraries
#         run-fuzz.sh has already built with both sanitizers; runs all their tests but those
#         the README names.
#
#   FELLMOOR_ASAN_GUI          1: the asan pass takes every ui and automation test, which does
#                              not fit CI's time on two cores (README)
#   FELLMOOR_ASAN_PART_SIZE    tests per process of the programs the asan pass runs in parts (40)
#   FELLMOOR_SANITIZER_PASSES  the passes to run (default "tsan asan")
#   FELLMOOR_JOBS              compile and test jobs (default: the processors there are)
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
jobs="${FELLMOOR_JOBS:-$(nproc)}"
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
# Leaks are the leak program's (in the main build), not this pass's. The default quarantine
# (256 MB of freed blocks held back) makes each GUI test process grow to some 650 MB and takes
# about a third of the pass's time in page faults; 32 MB still holds a block long past the
# point where a dangling reference of a test's own objects would touch it.
asan_options="detect_leaks=0 quarantine_size_mb=32"
ubsan_options="halt_on_error=1 print_stacktrace=1"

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
    # The host program's tests are the longest (seconds each), so its parts start first.
    local parted_programs=(fellmoor_host_tests fellmoor_ui_tests fellmoor_automation_tests fellmoor_processor_tests)
    cmake --build "$dir" --parallel "$jobs" --target fellmoor_common_tests fellmoor_engine_tests \
        fellmoor_persistence_tests "${parted_programs[@]}"
    # Every program the folder does not build shows as one "<program>_NOT_BUILT" entry; the
    # entries that run on a display of their own start GUI programs it does not build.
    # The programs that start JUCE run in parts below, not one process per test: each start of
    # such an instrumented program costs about half a second to seconds, times some 1,300 tests.
    local parted_labels
    parted_labels="^($(IFS='|'; echo "${parted_programs[*]}"))\$"
    (cd "$dir" && ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="$ubsan_options" \
        "${display[@]}" ctest --output-on-failure --parallel "$jobs" \
        -E '_NOT_BUILT$|\.OwnDisplay$' -LE "$parted_labels")
    run_in_parts "$dir" "${parted_programs[@]}"
}

# The ui and automation tests the pass takes by default: those whose subject is lifetime, memory
# or threads, where a fault is one AddressSanitizer sees and the main suite may not. The rest of
# those programs (drawing a static layout and reading its pixels, a widget's input, a tool's
# reply) runs in the main suite, and here with FELLMOOR_ASAN_GUI=1 (README).
asan_gui_subset_parts=(
    # editors, tabs and dialogs created and destroyed, and what outlives them
    'EditorWindow.CreateEditor*' 'EditorWindow.Closing*' 'EditorWindow.AReopenedEditor*' 'EditorWindow.*Gone'
    'EditorWindow.TheDisplayKernelRunsWhileAnEditorIsAttached' 'ShownEditor.*' 'EditorWithoutResources.*'
    'Registry.*' 'StaleTabs.*' '*.*Destroy*' '*.*Deleted*' '*.*Gone*' '*.*Outliv*' '*Lifetime.*'
    # resource sets reloaded and their retired snapshots, themes switched, watched files
    'ResourceManagerReload.*' 'HotReload.*' 'FileWatcher.*' 'DirectoryWatcher.*' 'ThemeSwitch.*' '*.*Reload*'
    # other threads: the surround controller's, the parameter source's, the update check's
    'SurroundControllerRaces.*' 'ParameterSourceTest.*' 'UpdateCheckerThread.*' '*.*Thread*'
    # auditions: their managers and processes coming and going, their backup files and undo
    'PresetAudition.ManagersComeAndGo*' 'PresetAudition.ManagersOfOneProcess*' 'PresetAudition.AHostThatQuits*'
    'PresetAudition.ASlotLeftToAProcessor*' 'PresetAudition.CancelRestores*' 'PresetAudition.CallsFromInsideAListener*'
    'PresetAudition.ABackupThat*' '*.*Undone*' 'ProcessPresence.*'
    # the pipe server, its client, its requests' lifetime, and two sessions with the program
    'CommandPipeServerTest.*' 'LocalSocketRaces.*' 'PipeFrameReader.*' 'SocketFolder.*' 'PipeClientTest.*'
    'CommandInterfaceTest.*' 'PipeSuffix.*' 'RequestValues.*' 'BindingTools.Idle*' 'InstanceToolsSession.*'
    'StandaloneSession.TheProgramServesItsSocketAndQuits*'
    # files written and read back, and the clipboard
    'CurveFiles.*' 'VortaneFiles.*' 'YamlFiles.*' 'TabActions.Deleting*' 'TabActions.Renaming*'
    'TabActions.EachPresetIsOneEntry*' 'TabActions.AFailedOverwrite*' 'WidgetStateMemory.*' '*.*Paste*' '*.*Clipboard*'
)
asan_gui_subset=$(IFS=':'; echo "${asan_gui_subset_parts[*]}")
if [ "${FELLMOOR_ASAN_GUI:-0}" = 1 ]; then
    asan_gui_subset='*'
fi

# Tests the pass leaves out (README): their wall-time bounds (the import's destruction time, the
# deadlines on what the display shows and on the pipe's reply) assume the program's own speed.
parts_excluded='AudioImportLifetime\.DestroyingTheProcessorStopsRunningImports'
parts_excluded+='|Dashboard\.TheMeterMovesWithTheOutputAndTheLightFlashesOnANoteAndFades'
parts_excluded+='|Vst3TwoEditors\.ClosingOneEditorLeavesTheOtherRepaintingClickableAndLit'
parts_excluded+='|CaptureAndMouseSession\.TheProgramCapturesDragsWithRenderTracesProfilesItsTabsAndQuits'

# The programs' tests dealt out to parts of a few dozen tests, as many parts running at once as
# there are jobs, all on one display as ctest's share one; each program's parts run in the home
# ctest would give it. A part gets its names as a filter rather than GTest's shard variables,
# which the tests that start the program again would inherit. Names are dealt round the parts of
# a program (at least one part per job), so a run of slow neighbours is spread out; the
# programs' parts start in the order given.
run_in_parts()
{
    local dir=$1
    shift
    (cd "$dir/tests" && ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="$ubsan_options" \
        "${display[@]}" bash -c '
        jobs=$1 per_part=$2 excluded=$3 gui_subset=$4
        shift 4
        rm -rf parts && mkdir parts
        for program in "$@"; do
            listed="*"
            case "$program" in fellmoor_ui_tests | fellmoor_automation_tests) listed=$gui_subset ;; esac
            mapfile -t names < <("./$program" --gtest_list_tests --gtest_filter="$listed" | awk "/^[^ ]/ { suite = \$1 } /^  / { print suite \$1 }" \
                | grep -v -E -x "$excluded")
            # A program that lists nothing (a crash at start, a filter matching no test) would
            # otherwise pass with empty parts.
            if [ ${#names[@]} -eq 0 ]; then
                echo "$program: no tests listed" >&2
                exit 1
            fi
            parts=$(( (${#names[@]} + per_part - 1) / per_part ))
            parts=$(( parts < jobs ? jobs : parts ))
            # An empty filter would run every test of the program.
            parts=$(( parts > ${#names[@]} ? ${#names[@]} : parts ))
            for ((part = 0; part < parts; part++)); do
                filter=
                for ((i = part; i < ${#names[@]}; i += parts)); do
                    filter+="${names[i]}:"
                done
                printf "%s\n" "$filter" > "parts/$program.$part.filter"
                echo "parts/$program.$part.filter" >> parts/queue
            done
        done
        run_part()
        {
            local filter_file=$1 name program
            name=$(basename "$filter_file" .filter)
            program=${name%.*}
            if HOME="$PWD/../test-home/$program" "./$program" --gtest_filter="$(cat "$filter_file")" \
                > "parts/$name.log" 2>&1; then
                echo "$name: $(grep -E "^\[  PASSED " "parts/$name.log")"
            else
                echo "$name FAILED:"
                tail -n 80 "parts/$name.log"
                return 1
            fi
        }
        export -f run_part
        xargs -P "$jobs" -I{} bash -c "run_part {}" < parts/queue' run-in-parts "$jobs" "${FELLMOOR_ASAN_PART_SIZE:-40}" \
        "$parts_excluded" "$asan_gui_subset" "$@")
}

for pass in ${FELLMOOR_SANITIZER_PASSES:-tsan asan}; do
    echo "== sanitizer pass: $pass"
    "run_$pass"
done
