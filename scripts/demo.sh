#!/usr/bin/env bash
# The main job, shown under Wine: an example application is guarded by
# Zorvadog, hangs on cue and is recovered; the terminal tells what happens and
# shows, from the hang dump, where it hung. Then the same for Wine's notepad.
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
echo "== where the example application hung, read from its hang dump by lldb"
dump=$(ls -t "$work"/heartbeat_app_*.dmp 2>/dev/null | head -n 1 || true)
if [[ -n $dump ]]; then
  echo "lldb -c $(basename "$dump"), then bt (the program and Wine's DLLs give the frames their names):"
  # lldb's Python part is not needed here; its complaints go to stderr.
  lldb-14 -b -o "settings set target.exec-search-paths $root/build/win64/bin /usr/lib/x86_64-linux-gnu/wine/x86_64-windows" \
          -o "target create --core $dump" -o "bt" 2>/dev/null | sed -n '/^\* thread/,$p' || status=1
else
  echo "no hang dump was written"
  status=1
fi

echo
echo "== the countdown popup on a virtual screen (letter I)"
bash scripts/demo-popup.sh build/win64/bin "$work/popup.png" || status=$?
exit $status
