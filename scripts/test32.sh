#!/usr/bin/env bash
# The 32-bit smoke suite: the shipping i686 Zorvadog.exe and Zorvacmd.exe run
# under wine32 (through qemu-user where the kernel cannot run 32-bit programs),
# driven by the x86_64 test program and fixtures. Ends with one line: passed,
# FAILED, or SKIPPED and the reason where 32-bit programs cannot run here.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null

cmake --preset win64 >/dev/null
cmake --build --preset win64 --target smoke32_tests guarded_app standin_shell
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Zorvadog Zorvacmd

source scripts/wine32-env.sh
started=$SECONDS
reason=$(zorva_i386_blocker)
if [[ -n $reason ]]; then
  # Nothing is prepared or run. (Run by ctest directly, each case reports
  # itself skipped, through scripts/wine32-run.sh.)
  echo "== 32-bit smoke suite: SKIPPED: $reason"
  exit 0
fi

if [[ ! -f $WINEPREFIX/drive_c/windows/syswow64/kernel32.dll ]]; then
  echo "== making the 32-bit prefix $WINEPREFIX (once; 2 to 4 minutes under emulation)"
fi
zorva_wine32_session_start
trap zorva_wineserver_stop EXIT
echo "== tests: 32-bit programs (about a minute for each case)"
# One case at a time: each 32-bit start keeps a core busy for most of a minute,
# and the popup's countdown is watched as it happens. As in the test command, a
# case that fails is run once more; a real fault fails both runs.
if ctest --preset smoke32 -j1 --repeat until-pass:2; then
  echo "== 32-bit smoke suite: passed in $((SECONDS - started)) s"
else
  echo "== 32-bit smoke suite: FAILED"
  exit 1
fi
