#!/usr/bin/env bash
# Checks the Debian package as a sysop would use it. Makes the package from a built tree (the
# first argument, default build/), checks its metadata and its file list, unpacks it into a
# scratch root with dpkg -x, renders each manual page, makes a door directory from the unpacked
# share/moonflip/ as the sysop's guide says, and runs the unpacked door (a maintenance logon up to
# the menu and out with Q) and mfconfig there in a tmux pane. Prints "N passed, N failed".
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
scratch=$(mktemp -d)
sock=mf-package-$$
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
# Records one check: its name, then the command that must succeed.
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name" >&2
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# --- The package is made ---------------------------------------------------------------------
if ! (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  failed=1
  finish
fi
debs=("$scratch"/out/moonflip_*_*.deb)
check "one package named moonflip_VERSION_ARCH.deb" test "${#debs[@]}" -eq 1 -a -f "${debs[0]}"
deb=${debs[0]}
[ -f "$deb" ] || finish
echo "package: $(basename "$deb")"

# --- Its metadata ------------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
check "Package is moonflip" test "$(field Package)" = moonflip
check "Version is the project's" grep -q "^project(moonflip VERSION $(field Version) " \
  "$source_dir/CMakeLists.txt"
check "Architecture is the machine's" test "$(field Architecture)" = "$(dpkg --print-architecture)"
check "Maintainer is a name and an address" grep -qE '^[^<>]+ <[^@<>]+@[^@<>]+\.[^@<>]+>$' \
  <<<"$(field Maintainer)"
check "Description has a summary and a long text" \
  test "$(field Description | wc -l)" -gt 3
# dpkg-shlibdeps found the C and C++ run-time libraries that the programs link against.
depends=$(field Depends)
echo "Depends: $depends"
check "Depends names libc6" grep -q 'libc6 (>=' <<<"$depends"
check "Depends names libstdc++6" grep -q 'libstdc++6 (>=' <<<"$depends"

# --- lintian's verdict: no error and no warning ------------------------------------------------
# Notes (I:) and pedantic remarks are shown but do not count; a tag the package overrides is
# listed in its lintian-overrides, with the reason.
lintian --allow-root --fail-on error,warning "$deb" >"$scratch/lintian.out" 2>&1
lintian_status=$?
cat "$scratch/lintian.out"
check "lintian ran and reports no error and no warning" \
  sh -c "[ $lintian_status -eq 0 ] && ! grep -qE '^[EW]: ' '$scratch/lintian.out'"

# --- Its files ---------------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
expected=(/usr/games/moonflip /usr/games/mfconfig /usr/games/mfconvert /usr/games/mfmonitor
  /usr/share/man/man6/moonflip.6.gz /usr/share/man/man6/mfconfig.6.gz
  /usr/share/man/man6/mfconvert.6.gz /usr/share/man/man6/mfmonitor.6.gz
  /usr/share/doc/moonflip/sysop-guide.md
  /usr/share/doc/moonflip/changelog.gz /usr/share/doc/moonflip/copyright
  /usr/lib/systemd/system/moonflip-rlogin.socket /usr/lib/systemd/system/moonflip-rlogin@.service)
for f in "$source_dir"/screens/*; do expected+=("/usr/share/moonflip/$(basename "$f")"); done
for path in "${expected[@]}"; do check "the package holds $path" grep -qx "$path" "$scratch/contents"; done
# Nothing of the build or test trees travels along.
check "only /usr/games, /usr/share and the units" test -z "$(grep -v -e '^/usr/games/' \
  -e '^/usr/share/' -e '^/usr/lib/systemd/system/moonflip-rlogin' -e '^/$' -e '^/usr/$' \
  -e '^/usr/lib/$' -e '^/usr/lib/systemd/$' -e '^/usr/lib/systemd/system/$' "$scratch/contents")"

root=$scratch/root
dpkg -x "$deb" "$root"
for prog in moonflip mfconfig mfconvert mfmonitor; do
  check "$prog is executable" test -x "$root/usr/games/$prog"
  check "$prog is stripped" sh -c "file -b '$root/usr/games/$prog' | grep -q ', stripped'"
  check "$prog has no run path into the build" \
    sh -c "! readelf -d '$root/usr/games/$prog' | grep -qi -e rpath -e runpath"
done

# The door server's units: systemd reads them without a complaint (the service's program is the
# unpacked one, as it would be /usr/games/moonflip once installed), and nothing enables them.
units=$scratch/units
mkdir "$units"
cp "$root"/usr/lib/systemd/system/moonflip-rlogin* "$units"/
sed -i "s|/usr/games/moonflip|$root/usr/games/moonflip|" "$units/moonflip-rlogin@.service"
if command -v systemd-analyze >/dev/null; then
  verified=$(systemd-analyze verify "$units/moonflip-rlogin.socket" \
    "$units/moonflip-rlogin@.service" 2>&1)
  verify_status=$?
  [ -n "$verified" ] && echo "$verified" >&2
  check "systemd-analyze verify accepts the units" test "$verify_status" -eq 0 -a -z "$verified"
fi
check "the socket unit accepts a node per connection" grep -qx 'Accept=yes' \
  "$units/moonflip-rlogin.socket"
check "the units are not enabled by the package" sh -c "! grep -rqs systemctl \
  '$source_dir/packaging/postinst' && ! grep -q '/etc/systemd' '$scratch/contents'"

# The copyright file carries the licence of LICENSE, word for word, in Debian's format.
copyright=$root/usr/share/doc/moonflip/copyright
check "copyright is in the machine-readable format" grep -qx \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
check "copyright names the holder of LICENSE" grep -qx \
  "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright"
check "copyright holds the licence's text" test \
  "$(sed -n '/^License:/,$p' "$copyright" | tail -n +2 | sed 's/^ \.$//; s/^ //')" = \
  "$(sed '1,/^Copyright (c)/d' "$source_dir/LICENSE" | sed '1{/^$/d}')"
for prog in moonflip mfconfig mfconvert mfmonitor; do
  check "$prog binds at start-up (bindnow) and is relro" \
    sh -c "readelf -d '$root/usr/games/$prog' | grep -q 'BIND_NOW' &&
           readelf -lW '$root/usr/games/$prog' | grep -q GNU_RELRO"
  check "$prog is position-independent" \
    sh -c "readelf -h '$root/usr/games/$prog' | grep -q 'DYN (Position-Independent'"
done
# The C library's checked functions are in the door, which formats and copies strings.
check "moonflip calls fortified functions" \
  sh -c "readelf --dyn-syms -W '$root/usr/games/moonflip' | grep -q '__[a-z]*_chk'"

# --- The manual pages: compressed as Debian wants, and rendered without a warning ---------------
check "the change log is gzip" gzip -t "$root/usr/share/doc/moonflip/changelog.gz"
for page in "$root"/usr/share/man/man6/*.6.gz; do
  name=$(basename "$page" .6.gz)
  check "$name.6.gz is gzip" gzip -t "$page"
  MANWIDTH=80 man --warnings=w -l "$page" >"$scratch/$name.txt" 2>"$scratch/$name.err"
  check "$name.6 renders" grep -q "^NAME" "$scratch/$name.txt"
  check "$name.6 names its program" grep -q "^ *$name - " "$scratch/$name.txt"
  check "$name.6 has a synopsis" grep -q "^SYNOPSIS" "$scratch/$name.txt"
  for other in moonflip mfconfig mfconvert mfmonitor; do
    [ "$other" = "$name" ] && continue
    check "$name.6 refers to $other(6)" \
      sh -c "sed -n '/^SEE ALSO/,\$p' '$scratch/$name.txt' | grep -q '$other(6)'"
  done
  if [ -s "$scratch/$name.err" ]; then cat "$scratch/$name.err" >&2; fi
  check "$name.6 renders without warnings" test ! -s "$scratch/$name.err"
  head -n 4 "$scratch/$name.txt"
done

# --- The installed programs in a door directory -------------------------------------------------
# The door directory as the guide makes it: a copy of the installed share/moonflip/.
door=$scratch/door
mkdir "$door"
cp "$root"/usr/share/moonflip/* "$door"/

# Starts a program of the unpacked package in a pane of its own; its exit code goes to a file.
start() {
  local session=$1
  shift
  tmux -L "$sock" new-session -d -s "$session" -x 80 -y 25 \
    "cd '$door' && env DOOR_PAUSE_SCALE=0 $*; echo \$? > '$scratch/$session.exit'; sleep 600"
}
# Waits until the pane shows the text; false after the time-out, with the screen on stderr.
shows() {
  local session=$1 text=$2 end=$((SECONDS + 15))
  while [ $SECONDS -lt $end ]; do
    tmux -L "$sock" capture-pane -p -t "$session" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  echo "--- $session did not show \"$text\"; its screen:" >&2
  tmux -L "$sock" capture-pane -p -t "$session" >&2
  return 1
}
# Waits for the program to end; true when its exit code is the one given.
ends_with() {
  local session=$1 code=$2 end=$((SECONDS + 15))
  while [ $SECONDS -lt $end ]; do
    if [ -s "$scratch/$session.exit" ]; then
      [ "$(cat "$scratch/$session.exit")" = "$code" ] && return 0
      echo "--- $session ended with $(cat "$scratch/$session.exit")" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "--- $session did not end" >&2
  return 1
}

start door "'$root/usr/games/moonflip' /M"
check "the door greets SYSTEM MAINT" shows door "Would you like Instructions? (y/N):"
tmux -L "$sock" send-keys -t door n
check "the door reaches its menu" shows door "[P]lay Game, [S]cores, [I]nstructions, or [Q]uit:"
tmux -L "$sock" send-keys -t door q
check "Q shows the month's scores" shows door "Press [ANY KEY] to Continue:"
tmux -L "$sock" send-keys -t door x
check "the door ends with exit code 0" ends_with door 0
# Leaving with Q commits the caller's standing in the door directory.
check "the visit wrote MOONFLIP.USR" test -s "$door/MOONFLIP.USR"
check "the visit wrote MOONFLIP.DAT" test -s "$door/MOONFLIP.DAT"

start config "'$root/usr/games/mfconfig'"
check "mfconfig shows its menu" shows config "Moonflip Configuration/Utility Program"
tmux -L "$sock" send-keys -t config q
check "mfconfig ends with Q" shows config "Moonflip Configuration Completed."
check "mfconfig ends with exit code 0" ends_with config 0

finish
