#!/usr/bin/env bash
# The main job, shown under Wine: an example application is guarded by
# Zorvadog, hangs on cue and is recovered; the terminal tells what happens.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null

echo "== building the Windows programs (x86_64)"
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target demo_driver guarded_app >/dev/null

source scripts/wine-env.sh
echo "== preparing Wine"
zorva_wineserver_start
trap zorva_wineserver_stop EXIT

work="$root/build/demo"
mkdir -p "$work"
echo "== a guarded application hangs and is recovered"
status=0
"$ZORVA_WINE" build/win64/bin/demo_driver.exe "$("$ZORVA_WINE" winepath -w "$work" 2>/dev/null)\\" || status=$?

echo
echo "== the countdown popup on a virtual screen (letter I)"
bash scripts/demo-popup.sh build/win64/bin "$work/popup.png" || status=$?
exit $status
