#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI tests on a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The build folders this command fills (build, build-fuzz, build-tsan) and the compiler cache
# take about 4.5 GB from a cold start; a full disk otherwise shows only as a failed link.
needed_kb=$((5 * 1024 * 1024))
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$needed_kb" ]; then
    echo "warning: $((free_kb / 1024)) MB free here; the test command needs about 5 GB" >&2
fi

bash scripts/build.sh
cd build
# -noreset: the test programs connect and disconnect in parallel; a server that resets when
# its last client leaves drops a program that connects during the reset (SIGPIPE).
# The ui and automation programs run their tests some 40 to a process: their start-up costs
# more than most of their tests (cmake/FellmoorTestParts.cmake).
FELLMOOR_TEST_PART_SIZE="${FELLMOOR_TEST_PART_SIZE:-40}" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)"
cd ..

# Each benchmark program once, briefly: that it runs and reports its counters, not its times.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" python3 scripts/run-bench-smoke.py build

# The short fuzz pass over every reader of outside data; it builds its own clang folder.
bash scripts/run-fuzz.sh

# The ThreadSanitizer race tests and the AddressSanitizer/UBSan pass over the test programs.
bash scripts/run-sanitizers.sh
