#!/usr/bin/env bash
# Builds the door alone, makes a demo door directory and starts a local game in it. The build's
# messages go to build/play.log, shown only when the build fails. Shipped files are copied only
# where missing, so a player's data in demo/ is never overwritten.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build
log=build/play.log
echo "play: building the door (messages in $log)"
if ! scripts/build.sh build --target moonflip >"$log" 2>&1; then
  cat "$log" >&2
  echo "play: the build failed" >&2
  exit 1
fi
mkdir -p demo
for f in screens/*; do
  [ -e "demo/$(basename "$f")" ] || cp "$f" demo/
done
echo "play: starting moonflip ${*:-/L} in demo/"
cd demo
exec ../build/moonflip "${@:-/L}"
