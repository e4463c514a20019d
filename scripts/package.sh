#!/usr/bin/env bash
# Builds the programs and makes the Debian package moonflip_VERSION_ARCH.deb in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
scripts/build.sh build
cd build && cpack -G DEB
