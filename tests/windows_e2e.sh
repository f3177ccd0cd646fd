#!/usr/bin/env bash
# Builds the Windows programs of the width QUIL_ARCH names (x64 or x86,
# .ci/platforms) and runs the end-to-end tests against them under Wine
# (cmake --workflow --preset windows-e2e). With the argument coverage, the
# counting programs instead (coverage-windows, then coverage-windows-e2e,
# whose last test reports what they took).
#
# Wine runs a 64-bit program through its 64-bit loader, a program of this
# machine's kind, and a 32-bit one through its 32-bit loader, an i386 Linux
# program. Where the kernel runs such programs itself (tests/kernel_runs_x86.sh
# asks it), the tests run in a binfmt_misc instance of their own with no
# entries, so that no emulator registered on the machine can run the loader
# instead, and nothing is fetched.
#
# Elsewhere the 32-bit loader runs under qemu-i386 from Debian's backports:
# downloaded once with apt and unpacked into build/qemu-user, never installed,
# and handed the loader through a binfmt_misc instance of the tests' own. The
# emulator delivers no processor fault as the processor raises it, so the
# tests that need one are skipped there, with that reason.
#
# Either way everything happens inside a user and mount namespace, and nothing
# outside build/ changes: no apt source, no system-wide binfmt_misc entry, no
# process left running.
#
# Needs wine64, wine32:i386 and the width's MinGW-w64 compiler (.ci/install
# all installs them), and unprivileged user namespaces with binfmt_misc in
# them (Linux 6.7 or later).
set -euo pipefail
cd "$(dirname "$0")/.."

emulator=$PWD/build/qemu-user
qemu_files=(./usr/bin/qemu-i386 ./usr/libexec/qemu-binfmt/i386-binfmt-P
  ./usr/share/qemu/binfmt.d/qemu-i386.conf)

# Bookworm's own qemu-i386 ignores MAP_FIXED_NOREPLACE and takes a minute a
# run; its backports carry one that takes a second.
fetch_emulator() {
  local apt_dir
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"' RETURN
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # The machine's own mirror of its release, with the release's backports
  # suite, in a list that only these apt calls read.
  awk -v suite="$codename" -v backports="$codename-backports" '
    BEGIN { RS = "" }
    {
      uri = ""; key = ""; found = 0
      n = split($0, lines, "\n")
      for (i = 1; i <= n; i++) {
        split(lines[i], f, /[ \t]+/)
        if (f[1] == "URIs:") uri = f[2]
        if (f[1] == "Signed-By:") key = f[2]
        if (f[1] == "Suites:") for (j = 2; j in f; j++) if (f[j] == suite) found = 1
      }
      if (found && uri != "") {
        print "Types: deb\nURIs: " uri "\nSuites: " backports "\nComponents: main"
        if (key != "") print "Signed-By: " key
        exit
      }
    }' /etc/apt/sources.list.d/*.sources >"$apt_dir/sources/backports.sources"
  if [ ! -s "$apt_dir/sources/backports.sources" ]; then
    echo "windows_e2e: no source for $codename in /etc/apt/sources.list.d/*.sources" >&2
    return 1
  fi
  local apt_options=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt_dir/sources"
    -o Dir::Etc::preferencesparts=/dev/null -o "Dir::State::lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User="$(id -un)")
  apt-get "${apt_options[@]}" -qq update
  (cd "$apt_dir" && apt-get "${apt_options[@]}" -qq download qemu-user)
  rm -rf "$emulator"
  mkdir -p "$emulator"
  dpkg-deb --fsys-tarfile "$apt_dir"/qemu-user_*.deb | tar -x -C "$emulator" "${qemu_files[@]}"
  "$emulator/usr/bin/qemu-i386" --version | head -1
}

case ${1-} in
"") preset=windows ;;
coverage) preset=coverage-windows ;;
*)
  echo "usage: QUIL_ARCH=x64|x86 tests/windows_e2e.sh [coverage]" >&2
  exit 2
  ;;
esac

case ${QUIL_ARCH:-} in
x64) rule= ;;
x86)
  if tests/kernel_runs_x86.sh /usr/lib/wine/wine; then
    echo "windows_e2e: this kernel runs 32-bit x86 code; the loader runs natively"
    rule=
  else
    echo "windows_e2e: this kernel does not run 32-bit x86 code; the loader runs under qemu-i386"
    [ -x "$emulator/usr/bin/qemu-i386" ] || fetch_emulator
    # Debian's own rule for the emulator, pointing at the unpacked copy. The
    # kernel opens it when the rule is written, so the rule works whatever the
    # namespace's view of the files.
    rule=$(sed "s|:/usr/libexec/|:$emulator/usr/libexec/|" \
      "$emulator/usr/share/qemu/binfmt.d/qemu-i386.conf")
  fi
  ;;
*)
  echo "usage: QUIL_ARCH=x64|x86 tests/windows_e2e.sh [coverage]" >&2
  exit 2
  ;;
esac

cmake --workflow --preset "$preset"

prefix=$PWD/build/$preset-$QUIL_ARCH-e2e/tests/wineprefix
unshare --user --map-root-user --mount --fork bash -euc '
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ -n "$1" ]; then echo "$1" >/proc/sys/fs/binfmt_misc/register; fi
  status=0
  cmake --workflow --preset "$3-e2e" || status=$?
  # The Wine server outlives the last program by a few seconds; it goes now.
  WINEPREFIX=$2 /usr/lib/wine/wineserver -k 2>/dev/null || true
  exit $status
' bash "$rule" "$prefix" "$preset"
