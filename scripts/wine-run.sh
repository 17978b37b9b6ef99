#!/usr/bin/env bash
# Runs a 64-bit Windows program under the project's own Wine prefix
# (build/wine unless ZORVA_WINEPREFIX says otherwise), making the prefix on first use.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-env.sh"
zorva_wine_prepare
# With ZORVA_WINE_STDERR set, the program's Unix standard error goes to that
# file: Wine's debug output of the program and of every program it starts
# (Wine hands a started program its starter's, whatever STARTUPINFO says).
# The file follows on standard error once the program has ended.
if [[ -n ${ZORVA_WINE_STDERR:-} ]]; then
  status=0
  "$ZORVA_WINE" "$@" 2>"$ZORVA_WINE_STDERR" || status=$?
  cat "$ZORVA_WINE_STDERR" >&2
  exit "$status"
fi
exec "$ZORVA_WINE" "$@"
