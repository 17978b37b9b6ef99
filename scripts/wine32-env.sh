# Sourced: the Wine prefix of the 32-bit smoke suite, in which the x86_64 test
# program and fixtures drive the shipping i686 programs (build/win32/bin).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# A prefix of its own: its 32-bit half takes minutes to make under emulation,
# and the 64-bit prefix stays without one.
export ZORVA_WINEPREFIX=${ZORVA_WINE32PREFIX:-$root/build/wine32-prefix}
source "$root/scripts/wine-env.sh"
unset QEMU_CPU
ZORVA_WINE32_LOADER=/usr/lib/wine/wine
ZORVA_I686_BIN=${ZORVA_I686_BIN:-$root/build/win32/bin}

# Prints why this machine cannot run 32-bit programs, or nothing when it can.
# The 32-bit Wine loader is itself an i386 program: its --version is the test.
zorva_i386_blocker() {
  local binfmt=/proc/sys/fs/binfmt_misc
  if [[ ! -x $ZORVA_WINE32_LOADER ]]; then
    echo "wine32 is not installed ($ZORVA_WINE32_LOADER is missing)"
  elif "$ZORVA_WINE32_LOADER" --version >/dev/null 2>&1; then
    return 0
  elif [[ ! -f $binfmt/status ]]; then
    echo "the kernel cannot run i386 programs and binfmt_misc is not mounted on $binfmt (mounting needs root)"
  elif [[ ! -x /usr/bin/qemu-i386 ]]; then
    echo "the kernel cannot run i386 programs and qemu-user is not installed"
  elif [[ ! -f $binfmt/qemu-i386 ]]; then
    echo "the kernel cannot run i386 programs and qemu-i386 is not registered in binfmt_misc (registering needs root)"
  elif ! grep -qx enabled "$binfmt/qemu-i386" || ! grep -qx enabled "$binfmt/status"; then
    echo "the qemu-i386 entry of binfmt_misc is disabled"
  else
    echo "the 32-bit Wine loader does not start: $("$ZORVA_WINE32_LOADER" --version 2>&1 | head -n 1)"
  fi
}

# Makes the prefix with its 32-bit half once; a prefix left without that half
# (made while 32-bit programs could not run) is made again.
zorva_wine32_prepare() {
  local graphics=${ZORVA_WINE_GRAPHICS:-null}
  local wow64=$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll
  if [[ -f $WINEPREFIX/.zorva-$graphics && ! -f $wow64 ]]; then rm -rf "$WINEPREFIX"; fi
  zorva_wine_prepare
  if [[ ! -f $wow64 ]]; then
    rm -f "$WINEPREFIX"/.zorva-*
    echo "the 32-bit half of $WINEPREFIX was not made" >&2
    return 1
  fi
}

# As zorva_wineserver_start, but without `wineboot -u`: updating this prefix
# rebuilds its 32-bit half under emulation, about 3 minutes every time. The
# first program of a session starts Wine's services, and updates the prefix
# only when Wine itself has changed.
zorva_wine32_session_start() {
  zorva_wine32_prepare
  "$ZORVA_WINESERVER" -p >/dev/null 2>&1 </dev/null &
  disown || true
  "$ZORVA_WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

# The folder of the programs under test, as the Windows side names it: Wine's
# drive Z: is the Unix root.
zorva_i686_bin_windows() {
  local dir
  dir=$(cd "$ZORVA_I686_BIN" && pwd)
  echo "Z:${dir//\//\\}\\"
}
