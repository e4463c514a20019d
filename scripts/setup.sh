#!/usr/bin/env bash
# Installs what this machine lacks, with apt-get:
#   scripts/setup.sh          what building and playing the door needs: cmake, g++ and make
#   scripts/setup.sh --tests  that and what the tests, the package, the checked builds and the
#                             Windows build need: the test libraries, the end-to-end tests' tools
#                             (faketime, tmux, strace, real clients), clang-16 with libFuzzer for
#                             the fuzz targets, GlusterFS, Ceph, sshfs, mingw-w64 and Wine
set -euo pipefail
case ${1:-} in
  "") tests=false ;;
  --tests) tests=true ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
if $tests; then
  # The Debian package: dpkg-shlibdeps works out its dependencies (and needs file), man checks
  # the manual pages; dpkg-buildflags (dpkg-dev too) gives the hardening flags of every build.
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v file >/dev/null || need+=(file)
  command -v man >/dev/null || need+=(man-db)
  # lintian judges the package as Debian would.
  command -v lintian >/dev/null || need+=(lintian)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
  command -v faketime >/dev/null || need+=(faketime)
  command -v tmux >/dev/null || need+=(tmux)
  command -v python3 >/dev/null || need+=(python3)
  command -v strace >/dev/null || need+=(strace)
  command -v clang++-16 >/dev/null || need+=(clang-16)
  compgen -G "/usr/lib/llvm-16/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
    need+=(libfuzzer-16-dev)
  # Real clients stand in for callers' programs in the end-to-end tests: a telnet client, a
  # serial terminal program on a socat pseudo-terminal pair, and a terminal emulator (pyte, for
  # the system's python3) that shows what a caller received.
  command -v telnet >/dev/null || need+=(telnet)
  command -v socat >/dev/null || need+=(socat)
  command -v tio >/dev/null || need+=(tio)
  # A door server's callers: Debian's rlogin client (rsh-redone-client) and PuTTY's rlogin;
  # systemd's socket activation tool (in systemd) starts a node per connection.
  [ -x /usr/bin/rsh-redone-rlogin ] || need+=(rsh-redone-client)
  command -v systemd-socket-activate >/dev/null || need+=(systemd)
  [ -f /usr/lib/python3/dist-packages/pyte/__init__.py ] || need+=(python3-pyte)
  # The terminal programs callers use, on a virtual X display: xterm and PuTTY under Xvfb, a
  # small window manager that gives them focus, xdotool that types, xwininfo that tells where a
  # window is, imagemagick that takes
  # pictures of the screen.
  command -v Xvfb >/dev/null || need+=(xvfb)
  command -v xterm >/dev/null || need+=(xterm)
  command -v putty >/dev/null || need+=(putty)
  command -v xdotool >/dev/null || need+=(xdotool)
  command -v import >/dev/null || need+=(imagemagick)
  command -v xwininfo >/dev/null || need+=(x11-utils)
  command -v openbox >/dev/null || need+=(openbox)
  [ -d /usr/share/fonts/X11/misc ] || need+=(xfonts-base)
  # rxvt-unicode with a light default, and a browser caller: xterm.js (node-xterm) on a page in
  # headless chromium, joined to the door by a few lines of Node with node-ws, in DejaVu Sans Mono.
  command -v urxvt >/dev/null || need+=(rxvt-unicode)
  command -v chromium >/dev/null || need+=(chromium)
  command -v node >/dev/null || need+=(nodejs)
  [ -d /usr/share/nodejs/xterm ] || need+=(node-xterm)
  [ -d /usr/share/nodejs/ws ] || need+=(node-ws)
  [ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need+=(fonts-dejavu-core)
  # A door directory shared by two machines is tried on a GlusterFS volume of this host, mounted
  # twice with its FUSE client.
  command -v glusterd >/dev/null || need+=(glusterfs-server)
  command -v glusterfs >/dev/null || need+=(glusterfs-client)
  # A share whose locks stay on one machine, which the door refuses: sshfs, mounted over an sshd
  # of the test's own on loopback.
  command -v sshfs >/dev/null || need+=(sshfs)
  [ -x /usr/sbin/sshd ] || need+=(openssh-server)
  # A door directory shared by two machines on CephFS: a one-host cluster and two ceph-fuse mounts.
  command -v ceph-mon >/dev/null || need+=(ceph)
  command -v ceph-mds >/dev/null || need+=(ceph-mds)
  command -v ceph-fuse >/dev/null || need+=(ceph-fuse)
  # The Windows build (scripts/build_windows.sh): Debian's mingw-w64 cross-compilers with the posix
  # thread model, 64- and 32-bit, GoogleTest's sources to build with them, and Wine (64-bit) to
  # run the Windows programs and their tests. 32-bit Wine is taken only where this machine already
  # has i386 packages: turning that on for it alone would bring a second set of system libraries.
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  command -v wine >/dev/null || need+=(wine)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  if [ ! -x /usr/lib/wine/wine ] && dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
    need+=(wine32:i386)
  fi
  command -v flock >/dev/null || need+=(util-linux)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  # Playing needs the compilers alone, not what Debian recommends beside them.
  options=()
  $tests || options=(--no-install-recommends)
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${options[@]}" "${need[@]}"
fi
