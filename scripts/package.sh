#!/usr/bin/env bash
# Builds the programs and makes the Debian package moonflip_VERSION_ARCH.deb in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build && cpack -G DEB
