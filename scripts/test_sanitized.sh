#!/usr/bin/env bash
# Builds the programs and unit tests with AddressSanitizer and UBSan (g++) in build-asan and runs
# the unit tests there. The end-to-end tests stay with the normal build: one of them preloads
# faketime, which AddressSanitizer refuses.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
scripts/build.sh build-asan -DMOONFLIP_SANITIZE=ON
cd build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$(nproc)" -E '^(e2e|layers)\.'
