#!/bin/sh
# Exits with 0 where this machine's kernel itself runs 32-bit x86 programs, as
# Wine's 32-bit loader (an i386 Linux program) needs, and with 1 where it does
# not or cannot be asked:
#
#   tests/kernel_runs_x86.sh [LOADER]
#
# The loader (/usr/lib/wine/wine unless named) runs once, in a user and mount
# namespace with a binfmt_misc instance of its own that has no entries, so no
# emulator registered for such programs, on the machine or in a namespace
# around this one, can be what ran it. Needs unprivileged user namespaces with
# binfmt_misc in them (Linux 6.7 or later).
loader=${1:-/usr/lib/wine/wine}
exec unshare --user --map-root-user --mount sh -c '
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || exit 1
  "$1" --version >/dev/null 2>&1 || exit 1
' sh "$loader" 2>/dev/null
