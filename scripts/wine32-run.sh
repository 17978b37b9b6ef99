#!/usr/bin/env bash
# Runs the x86_64 smoke test program in the 32-bit prefix, with the i686
# programs as the programs under test. Ends with 77 (ctest's "skipped") and
# the reason where this machine cannot run 32-bit programs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine32-env.sh"
reason=$(zorva_i386_blocker)
if [[ -n $reason ]]; then
  echo "SKIPPED: $reason"
  exit 77
fi
for program in Zorvadog.exe Zorvacmd.exe; do
  [[ -f $ZORVA_I686_BIN/$program ]] || { echo "$ZORVA_I686_BIN/$program is missing: build the win32 preset" >&2; exit 1; }
done
# Made beforehand by scripts/test32.sh, outside ctest; this is for a direct ctest run.
zorva_wine32_prepare
export ZORVA_PROGRAM_DIR
ZORVA_PROGRAM_DIR=$(zorva_i686_bin_windows)
exec "$ZORVA_WINE" "$@"
