#!/usr/bin/env bash
# Builds everything and runs every test (unit and end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
scripts/build.sh build
# A build without GoogleTest has no tests: that must fail here, not pass with none run.
cd build && ctest --output-on-failure --no-tests=error -j"$(nproc)"
