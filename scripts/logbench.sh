#!/usr/bin/env bash
# The log's figures over months in one command: builds the x86_64 programs,
# runs logbench.exe under Wine in a prefix of its own (a kiosk's year of
# records computed and set against a run of the kiosk, what moving the log on
# costs, and twenty watchdogs writing one log of LogMaxMB=1 and LogFiles=2 at
# once), and keeps its figures in bench/README.md between the logbench
# markers. About five minutes here. A measurement, not a test.
#   bash scripts/logbench.sh [--rounds N] [--record BYTES] [--no-kiosk]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
for arg in "$@"; do
  case $arg in
  -h | --help)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  esac
done
bash scripts/setup.sh >/dev/null

echo "== building the x86_64 programs" >&2
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target logbench >/dev/null

# A prefix of its own: stopping its wineserver at the end touches nobody else's programs.
export ZORVA_WINEPREFIX=${ZORVA_LOGBENCH_WINEPREFIX:-$root/build/wine-logbench}
# shellcheck source=SCRIPTDIR/wine-env.sh
source scripts/wine-env.sh
work=$(mktemp -d)
cleanup() {
  zorva_wineserver_stop
  rm -rf "$work"
}
trap cleanup EXIT
echo "== preparing Wine ($WINEPREFIX)" >&2
zorva_wineserver_start

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD 2>/dev/null || commit="$commit with changes not committed"
echo "== running logbench.exe under $ZORVA_WINE (the kiosk waits for its daily minute: up to three minutes)" >&2
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }
status=0
"$ZORVA_WINE" build/win64/bin/logbench.exe --figures "$(windows_path "$work/figures.md")" "$@" >&2 ||
  status=$?
elapsed=$(($(date +%s) - started))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
if ((status != 0)) || [[ ! -s $work/figures.md ]]; then
  echo "logbench: logbench.exe failed (exit $status)" >&2
  exit 1
fi

block=$work/block.md
{
  echo "<!-- logbench:begin -->"
  echo "<!-- Written by scripts/logbench.sh: everything between these markers is replaced on every run. -->"
  echo
  echo "Run of $(date) with \`bash scripts/logbench.sh${*:+ $*}\`, $((elapsed / 60)) min $((elapsed % 60)) s, on commit $commit."
  echo
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r)"
  echo "- Wine: $("$ZORVA_WINE" --version), the x86_64 build run by $ZORVA_WINE (wine64)"
  echo "- Load average (1, 5, 15 min): $load_before before, $load_after after"
  echo
  cat "$work/figures.md"
  echo
  echo "<!-- logbench:end -->"
} >"$block"
cat "$block"

readme=bench/README.md
if grep -q '^<!-- logbench:begin -->$' "$readme" && grep -q '^<!-- logbench:end -->$' "$readme"; then
  awk -v block="$block" '
    /^<!-- logbench:begin -->$/ { while ((getline line < block) > 0) print line; skipping = 1; next }
    /^<!-- logbench:end -->$/ { skipping = 0; next }
    !skipping { print }
  ' "$readme" >"$readme.new"
  mv "$readme.new" "$readme"
else
  { echo; echo "## Months of logs"; echo; cat "$block"; } >>"$readme"
fi
echo "logbench: the figures are in $readme" >&2
