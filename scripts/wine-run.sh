#!/usr/bin/env bash
# Runs a 64-bit Windows program under the project's own Wine prefix
# (build/wine unless ZORVA_WINEPREFIX says otherwise), making the prefix on first use.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-env.sh"
zorva_wine_prepare
exec "$ZORVA_WINE" "$@"
