#!/usr/bin/env bash
# Configures and builds into ./build: everything (plug-in, program, tests, benchmarks), or only
# the targets named in FELLMOOR_BUILD_TARGETS (separated by spaces).
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
build_dir="${FELLMOOR_BUILD_DIR:-build}"
targets=()
for t in ${FELLMOOR_BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
