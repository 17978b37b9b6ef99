#!/usr/bin/env bash
# Shows the watchdog's info popup counting down on a virtual X screen and saves
# a screenshot of it. Usage: demo-popup.sh WIN64_BIN_DIR OUTPUT.png
# Wine draws nothing with the tests' null graphics driver, so this uses a
# prefix of its own, made for X11, beside the bin folder (wine-x11).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[[ $# -eq 2 ]] || { echo "usage: $0 WIN64_BIN_DIR OUTPUT.png" >&2; exit 2; }
bin=$(cd "$1" && pwd)
mkdir -p "$(dirname "$2")"
out=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
for program in Zorvadog.exe guarded_app.exe; do
  [[ -f "$bin/$program" ]] || { echo "demo-popup: $bin/$program is missing; build the win64 preset" >&2; exit 1; }
done

export ZORVA_WINEPREFIX=${ZORVA_X11_WINEPREFIX:-$(dirname "$bin")/wine-x11}
export ZORVA_WINE_GRAPHICS=x11
work=$(mktemp -d)
xvfb_pid=""
wine_up=""

cleanup() {
  # Only this prefix's wineserver (and with it the watchdog and the guarded
  # application) and the X server started here.
  if [[ -n "$wine_up" ]]; then zorva_wineserver_stop; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Xvfb picks a free display itself and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || { cat "$work/xvfb.log" >&2; echo "demo-popup: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(tr -d '[:space:]' <"$work/display")
export DISPLAY

# shellcheck source=SCRIPTDIR/wine-env.sh
source "$here/wine-env.sh"
wine_up=1
zorva_wineserver_start

# The guarded application never answers; its report gives its process and window.
report="$work/report.txt"
winpath() { echo "Z:${1//\//\\}"; }
"$ZORVA_WINE" "$bin/guarded_app.exe" --report "$(winpath "$report")" --mode hang --title "Ledger 7" \
  >/dev/null 2>&1 </dev/null &
wait_for 300 grep -q '^end' "$report" 2>/dev/null || { echo "demo-popup: the guarded application did not start" >&2; exit 1; }
read -r _ app_pid app_window < <(grep '^ready ' "$report")

# Timeout 6: the popup comes at the second miss (about 2 s) and counts 5 to 0.
"$ZORVA_WINE" "$bin/Zorvadog.exe" /I "$app_pid" "$app_window" 6 >/dev/null 2>&1 </dev/null &
popup_shown() { xwininfo -root -tree 2>/dev/null | grep -q '"Information!"'; }
wait_for 300 popup_shown || { echo "demo-popup: the popup did not show" >&2; exit 1; }
# The countdown is set right after the popup shows; the next one follows 1.4 s later.
sleep 1
xwd -root -silent | convert xwd:- "png:$out"
echo "demo-popup: screenshot of the info popup counting down: $out"
