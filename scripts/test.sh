#!/usr/bin/env bash
# Builds everything and runs every test (unit and end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
cd build && ctest --output-on-failure -j"$(nproc)"
