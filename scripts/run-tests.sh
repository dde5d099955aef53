#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI tests on a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
cd build
# -noreset: the test programs connect and disconnect in parallel; a server that resets when
# its last client leaves drops a program that connects during the reset (SIGPIPE).
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)"
cd ..

# The short fuzz pass over every reader of outside data; it builds its own clang folder.
bash scripts/run-fuzz.sh

# Sanitizer passes, each in a build folder of its own that builds only the programs it runs:
# the race tests (those that drive two threads) of the engine and processor programs under
# ThreadSanitizer, and the libraries' test programs under AddressSanitizer and UBSan.
# Opt-in (FELLMOOR_SANITIZERS=1) until both passes have run green in CI.
if [ "${FELLMOOR_SANITIZERS:-0}" = 1 ]; then
    export CCACHE_BASEDIR="$PWD"
    race_tests='Races\.|FromTwoThreads|FromAnotherThread|FromTheAudioThread|OnAWorker|DoNotRace|Concurrent|TwoProducers'
    race_tests+='|OffTheMessageThread|ReaderNeverSeesAHalfWrittenTable|ReaderAlwaysSeesOneWholeCurveRouting'

    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DFELLMOOR_TSAN=ON -DFELLMOOR_BUILD_BENCHMARKS=OFF
    cmake --build build-tsan --parallel "$(nproc)" --target fellmoor_engine_tests fellmoor_processor_tests
    (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" -R "$race_tests")

    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DFELLMOOR_SANITIZE=ON -DFELLMOOR_BUILD_BENCHMARKS=OFF
    cmake --build build-asan --parallel "$(nproc)" --target fellmoor_common_tests fellmoor_engine_tests \
        fellmoor_persistence_tests fellmoor_processor_tests
    # Only these programs are built: every other program shows as one "<program>_NOT_BUILT"
    # entry. Leaks are the leak program's (above), not this pass's.
    (cd build-asan && ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" -E '_NOT_BUILT$')
fi
