#!/usr/bin/env bash
# Configures and builds the tree in DIR (default build/), the one place where the other scripts'
# builds are made. Options of the form -D... go to the configure step after the default build type
# RelWithDebInfo, so a -DCMAKE_BUILD_TYPE given here wins; --target T builds T alone. The
# configure step's messages are dropped (its errors still show); the build's are printed.
#   scripts/build.sh [DIR] [-DOPTION=VALUE ...] [--target T]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
if [ $# -gt 0 ] && [[ $1 != -* ]]; then dir=$1; shift; fi
options=()
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --target) targets+=(--target "$2"); shift 2 ;;
    -D*) options+=("$1"); shift ;;
    *) echo "build: unknown argument $1" >&2; exit 2 ;;
  esac
done
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
