#!/usr/bin/env bash
# Measures the CPU a door costs while it waits at the main menu, twice: a local logon
# (moonflip /L), and a remote caller on an inherited socket (DOOR_COM1=fd:5, a DORINFO1.DEF
# caller on COM1) who has gone idle at the menu. Each door runs in a tmux pane in a scratch door
# directory, its local screen drawn there; the process's CPU time is read from /proc over a
# measuring window. Prints the share of one core for each.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_MEASURE=${1:-20}
build=${BUILD:-build}
door=$PWD/$build/moonflip
dir=$(mktemp -d)
remote=$(mktemp -d)
cp screens/* "$dir"/
cp screens/* "$remote"/
sock=mf-bench-$$
caller=""
cleanup() {
  [ -n "$caller" ] && kill "$caller" 2>/dev/null
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$dir" "$remote"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# The door's process id: the pane's own process or the one below it that runs the door.
door_pid() {
  local pid
  pid=$(tmux -L "$sock" display -p -t "$1" '#{pane_pid}')
  while [ "$(readlink "/proc/$pid/exe")" != "$(readlink -f "$door")" ]; do
    pid=$(cat "/proc/$pid/task/$pid/children" | awk '{print $1}')
    [ -n "$pid" ] || { echo "no door process in pane $1" >&2; exit 1; }
  done
  echo "$pid"
}

# Prints the CPU share of process $2 over the measuring window; $1 names the case, $3 is the
# pane whose screen must show the menu at the end.
measure() {
  local label=$1 pid=$2 pane=$3 t0 t1 s0 s1 at_menu
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  t0=$(ticks); s0=$(date +%s.%N)
  sleep "$SECONDS_TO_MEASURE"
  t1=$(ticks); s1=$(date +%s.%N)
  tmux -L "$sock" capture-pane -p -t "$pane" | grep -q "uit:" && at_menu=yes || at_menu=no
  awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" -v m="$at_menu" -v l="$label" 'BEGIN {
    cpu = (t1 - t0) / hz; wall = s1 - s0;
    printf "idle at menu, %s (%s): %.3f s CPU in %.1f s wall = %.2f%% of one core\n", l, m == "yes" ? "menu shown" : "menu NOT seen", cpu, wall, 100 * cpu / wall }'
}

tmux -L "$sock" new-session -d -s local -x 80 -y 25 "cd $dir && exec $door /L"
sleep 1
tmux -L "$sock" send-keys -t local Enter   # local logon: the sysop's own name
sleep 3
tmux -L "$sock" send-keys -t local n       # no instructions
sleep 2
measure "local logon" "$(door_pid local)" local

# The remote caller: a listener on the loopback that the pane's shell connects to, handing the
# socket to the door as descriptor 5; the caller declines the instructions, waits for the menu
# and then sends nothing while the door is measured.
sed -i 's/^BBSTYPE LOCAL/BBSTYPE RBBS/' "$remote/MOONFLIP.CTL"
printf '%s\r\n' 'THE MOONLIT DECK' WREN HALLOWAY COM1 '19200 BAUD,N,8,1' ' 0' MARY SMITH \
  SPRINGFIELD 2 100 45 -1 > "$remote/DORINFO1.DEF"
python3 - "$remote/.port" "$remote/.at-menu" "$((SECONDS_TO_MEASURE + 60))" <<'EOF' &
import os, socket, sys, time
port_file, ready_file, hold = sys.argv[1], sys.argv[2], float(sys.argv[3])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(port_file + ".new", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".new", port_file)
listener.settimeout(30)
line, _ = listener.accept()
line.settimeout(30)
received = b""
def until(text):
    global received
    while text not in received:
        received += line.recv(65536)
until(b"Instructions?")
line.send(b"n")
until(b"nstructions, or [")
open(ready_file, "w").close()
time.sleep(hold)
EOF
caller=$!
while [ ! -f "$remote/.port" ]; do sleep 0.1; done
port=$(cat "$remote/.port")
tmux -L "$sock" new-session -d -s remote -x 80 -y 25 \
  "cd $remote && exec bash -c 'exec 5<>/dev/tcp/127.0.0.1/$port && DOOR_COM1=fd:5 exec $door /P$remote'"
for _ in $(seq 100); do [ -f "$remote/.at-menu" ] && break; sleep 0.1; done
[ -f "$remote/.at-menu" ] || { echo "the remote caller never reached the menu" >&2; exit 1; }
sleep 2
measure "remote caller on fd:" "$(door_pid remote)" remote
