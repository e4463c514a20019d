#!/usr/bin/env bash
# Builds the door, installs it, makes a demo door directory and starts a local game in it.
# Shipped files are copied only where missing, so a player's data in demo/ is never overwritten.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cmake --install build --prefix build/install >/dev/null
mkdir -p demo
for f in build/install/share/moonflip/*; do
  [ -e "demo/$(basename "$f")" ] || cp "$f" demo/
done
cd demo
exec ../build/install/bin/moonflip "${@:-/L}"
