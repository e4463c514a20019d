#!/usr/bin/env bash
# The door's benchmarks: builds moonflip in release mode in build-release/ and prints one table
# of figures, each with its median and spread over its runs, beside its target.
#   bench/run.sh            every figure with its runs and full windows (about 5 minutes)
#   bench/run.sh --quick    each figure once, with short windows (about two minutes, and the build)
#   bench/run.sh --long     idle windows of 10 minutes, and 10,000 idle nodes besides the
#                           1,000 (about an hour; raises the descriptor limit as root may)
# Further arguments go to bench/moonbench.py: --cores N (default 2: the bench and its doors run
# on two cores; 0 for all), --only idle,answer,screens,many,shared,startup,doorserver.
# Timings are reported, never judged: the exit code fails only when a figure could not be had.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
build=build-release
# The build's messages go to a log, shown only when the build fails, so that the table stands alone.
log="$build/bench-build.log"
mkdir -p "$build"
if ! scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release --target moonflip --target mfmonitor \
    >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
exec python3 bench/moonbench.py --binary "$build/moonflip" "$@"
