#!/usr/bin/env bash
# Measures the CPU a door costs while it waits at the main menu: starts moonflip /L in a tmux
# pane in a scratch door directory, logs on, waits at the menu and reads the process's CPU time
# from /proc over a measuring window. Prints the share of one core.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_MEASURE=${1:-20}
build=${BUILD:-build}
dir=$(mktemp -d)
cp screens/* "$dir"/
sock=mf-bench-$$
tmux -L "$sock" new-session -d -x 80 -y 25 "cd $dir && exec $PWD/$build/moonflip /L"
trap 'tmux -L $sock kill-server 2>/dev/null; rm -rf $dir' EXIT
sleep 1
tmux -L "$sock" send-keys Enter   # local logon: the sysop's own name
sleep 3
tmux -L "$sock" send-keys n       # no instructions
sleep 2
pid=$(pgrep -n -f "$PWD/$build/moonflip /L")
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$SECONDS_TO_MEASURE"
t1=$(ticks); s1=$(date +%s.%N)
tmux -L "$sock" capture-pane -p | grep -q "uit:" && at_menu=yes || at_menu=no
awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" -v m="$at_menu" 'BEGIN {
  cpu = (t1 - t0) / hz; wall = s1 - s0;
  printf "idle at menu (%s): %.3f s CPU in %.1f s wall = %.2f%% of one core\n", m == "yes" ? "menu shown" : "menu NOT seen", cpu, wall, 100 * cpu / wall }'
