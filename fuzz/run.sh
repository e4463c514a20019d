#!/usr/bin/env bash
# Builds the fuzz targets (clang-16, libFuzzer, ASan and UBSan) in build-fuzz and runs each for
# SECONDS (default 20), as many side by side as there are cores, each from the seeds of the test
# fixtures. Prints each target's executions; exits non-zero when any target found a crash, a
# hang or a leak (its log and the input that did it stay in build-fuzz/findings).
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
# The door's pauses are skipped: they only move the fake clock.
export DOOR_PAUSE_SCALE=0

CC=clang-16 CXX=clang++-16 scripts/build.sh "$build" -DMOONFLIP_FUZZ=ON >/dev/null

# Each target's seeds: files or directories of the test fixtures and the shipped files.
declare -A seeds=(
  [control_file]="screens/MOONFLIP.CTL tests/data/control"
  [drop_dorinfo]="tests/data/dropfiles/dorinfo"
  [drop_chaintxt]="tests/data/dropfiles/wwiv"
  [drop_infobbs]="tests/data/dropfiles/phoenix"
  [drop_callinfo]="tests/data/dropfiles/wildcat"
  [drop_doorsys]="tests/data/dropfiles/doorsys"
  [drop_sfdoors]="tests/data/dropfiles/spitfire"
  [drop_jumper]="tests/data/dropfiles/2am"
  [drop_door32]="tests/data/dropfiles/door32"
  [drop_bbsdev]="tests/data/dropfiles/bbsdev"
  [drop_pcboard12]="tests/data/dropfiles/pcboard12"
  [drop_pcboard14]="tests/data/dropfiles/pcboard14"
  [visit_moonflip_cfg]="tests/data/datafiles/MOONFLIP.CFG"
  [visit_moonflip_usr]="tests/data/datafiles/MOONFLIP.USR"
  [visit_moonflip_dat]="tests/data/datafiles/MOONFLIP.DAT"
  [visit_champion_dat]="tests/data/datafiles/CHAMPION.DAT"
  [visit_moonflip_tim]="tests/data/datafiles/MOONFLIP.TIM"
  [key_decoder]="tests/data/keys"
  [escape_tokens]="screens/MOONFLIP.ANS screens/MFBOARD.ANS tests/data/keys"
  [local_ansi]="screens/MOONFLIP.ANS screens/MFBOARD.ANS screens/MFHIGH.ANS"
  [show_file]="screens/MOONFLIP.ANS screens/MFHIGH.ASC screens/INSTRUCT.DOC"
  [caller_input]="tests/data/keys"
  [rlogin_reader]="tests/data/rlogin"
)

findings="$build/findings"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
mkdir -p "$findings"

# Runs one target for the time given; its log goes to the logs directory.
run_one() {
  local target=$1 corpus="$build/corpus/$1"
  mkdir -p "$corpus"
  for seed in ${seeds[$target]}; do
    if [ -d "$seed" ]; then find "$seed" -type f -exec cp {} "$corpus"/ \; ; else cp "$seed" "$corpus"/; fi
  done
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" "$corpus" \
      >"$logs/$target.log" 2>&1; then
    echo ok >"$logs/$target.status"
  else
    echo failed >"$logs/$target.status"
    cp "$logs/$target.log" "$findings/$target.log"
  fi
}
export -f run_one
export build seconds logs findings
export SEEDS_DECL
SEEDS_DECL=$(declare -p seeds)
export SEEDS_DECL

targets=$(printf '%s\n' "${!seeds[@]}" | sort)
echo "fuzzing $(echo "$targets" | wc -l) targets for ${seconds}s each, $jobs at a time"
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'eval "$SEEDS_DECL"; run_one {}'

failed=0
for target in $targets; do
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$target.log" | awk '{print $2}')
  status=$(cat "$logs/$target.status")
  printf '%-22s %-6s %10s executions\n' "$target" "$status" "${runs:-?}"
  [ "$status" = ok ] || failed=1
done
if [ $failed -ne 0 ]; then
  echo "fuzzing found a fault: see $findings"
  exit 1
fi
echo "fuzzing: no crash, hang or leak"
