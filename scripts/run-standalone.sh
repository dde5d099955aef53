#!/usr/bin/env bash
# Installs what is missing, builds the standalone program with its resources and the pipe client
# the README drives it with (not the tests or benchmarks), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
FELLMOOR_BUILD_TARGETS="Fellmoor_Standalone fellmoor-pipe" bash scripts/build.sh
exec build/Fellmoor_artefacts/Release/Standalone/Fellmoor "$@"
