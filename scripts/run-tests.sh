#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI tests on a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
cd build
xvfb-run -a ctest --output-on-failure --parallel "$(nproc)"
