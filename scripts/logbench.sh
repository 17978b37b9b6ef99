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
# shellcheck source=SCRIPTDIR/bench-env.sh
source scripts/bench-env.sh
zorva_bench_help "$0" 8 "$@"
zorva_bench_build logbench
zorva_bench_wine "${ZORVA_LOGBENCH_WINEPREFIX:-$root/build/wine-logbench}"

load_before=$(zorva_bench_load)
started=$(date +%s)
commit=$(zorva_bench_commit)
echo "== running logbench.exe under $ZORVA_WINE (the kiosk waits for its daily minute: up to three minutes)" >&2
status=0
"$ZORVA_WINE" build/win64/bin/logbench.exe --figures "$(windows_path "$work/figures.md")" "$@" >&2 ||
  status=$?
elapsed=$(($(date +%s) - started))
load_after=$(zorva_bench_load)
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
  zorva_bench_machine "$load_before" "$load_after"
  echo
  cat "$work/figures.md"
  echo
  echo "<!-- logbench:end -->"
} >"$block"
cat "$block"

readme=bench/README.md
zorva_bench_keep logbench "$block" || { echo; echo "## Months of logs"; echo; cat "$block"; } >>"$readme"
echo "logbench: the figures are in $readme" >&2
