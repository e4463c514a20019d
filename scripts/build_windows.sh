#!/usr/bin/env bash
# Cross-builds the Windows programs on Linux with Debian's mingw-w64: the 64-bit variant in
# build-windows/ and the 32-bit one, for older machines, in build-windows-i686/, each with its
# unit and end-to-end tests. --tests runs each build's tests under Wine (ctest in the build
# tree; every build keeps its own Wine prefix, BUILD/wine, made on first use), the 32-bit ones
# only where 32-bit Wine is installed. --package makes each build's zip for sysops
# (BUILD/moonflip-VERSION-win64.zip, -win32.zip).
#   scripts/build_windows.sh [--arch x86_64|i686] [--tests] [--package]
set -euo pipefail
cd "$(dirname "$0")/.."
arches=(x86_64 i686)
tests=no
package=no
while [ $# -gt 0 ]; do
  case $1 in
    --arch)
      case ${2:-} in
        x86_64 | i686) arches=("$2") ;;
        *) echo "build_windows: --arch takes x86_64 or i686" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --tests) tests=yes; shift ;;
    --package) package=yes; shift ;;
    *) echo "build_windows: unknown argument $1" >&2; exit 2 ;;
  esac
done
scripts/setup.sh --tests
export WINEDEBUG=${WINEDEBUG:--all}

build_dir() { if [ "$1" = x86_64 ]; then echo build-windows; else echo "build-windows-$1"; fi; }

for arch in "${arches[@]}"; do
  dir=$(build_dir "$arch")
  echo "build_windows: $arch in $dir"
  scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake"
  if [ $package = yes ]; then
    (cd "$dir" && cpack -G ZIP)
  fi
done

[ $tests = yes ] || exit 0
failed=()
for arch in "${arches[@]}"; do
  dir=$(build_dir "$arch")
  # The launcher without arguments answers its usage with exit code 120: proof that Wine runs
  # this build's programs (a 32-bit build needs 32-bit Wine, which Debian packs as wine32).
  set +e
  "$dir/wine-run" "$dir/tests/launcher.exe" >/dev/null 2>&1
  runs=$?
  set -e
  if [ $runs -ne 120 ]; then
    if [ "$arch" = x86_64 ]; then
      echo "build_windows: Wine does not run the $arch programs" >&2
      failed+=("$arch")
    else
      echo "build_windows: no Wine here for $arch programs (Debian's wine32); its tests are not run"
    fi
    continue
  fi
  echo "build_windows: the $arch tests under Wine"
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)") || failed+=("$arch")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "build_windows: tests failed in ${failed[*]}" >&2
  exit 1
fi
