#!/usr/bin/env bash
# The soak in one command: builds the x86_64 programs, runs soak.exe under
# Wine in a prefix of its own (one watchdog with /LMR keeping the test
# application running through 1,000 recoveries by default), and keeps its
# figures in bench/README.md between the soak markers, with the series
# plotted beside it (bench/soak.png). A measurement, not a test.
#   bash scripts/soak.sh [--recoveries N] [--every N] [--endings hang,crash,close,remake,memory]
#                        [--watchdog 'Z:\path\Zorvadog.exe']   (another build to soak, to measure a mend)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=SCRIPTDIR/bench-env.sh
source scripts/bench-env.sh
zorva_bench_help "$0" 8 "$@"
zorva_bench_build soak
# The soak's wineserver runs nobody else's programs.
zorva_bench_wine "${ZORVA_SOAK_WINEPREFIX:-$root/build/wine-soak}"

load_before=$(zorva_bench_load)
started=$(date +%s)
commit=$(zorva_bench_commit)
echo "== running soak.exe under $ZORVA_WINE (progress below; about 35 minutes here for 1,000 recoveries)" >&2
# Progress (the program's standard output) to the terminal; what Wine prints
# (a crash's backtrace from its debugger, every fifth recovery) to a file.
# The figures and the series come back through Wine's Z: drive, the Unix root.
status=0
"$ZORVA_WINE" build/win64/bin/soak.exe --figures "$(windows_path "$work/figures.md")" \
  --series "$(windows_path "$work/series.txt")" "$@" >&2 2>"$work/wine-stderr.txt" || status=$?
elapsed=$(($(date +%s) - started))
load_after=$(zorva_bench_load)
if ((status != 0)) || [[ ! -s $work/figures.md ]]; then
  echo "soak: soak.exe failed (exit $status); Wine's output:" >&2
  tail -n 40 "$work/wine-stderr.txt" >&2
  exit 1
fi

# The four series against the recovery count.
plot=bench/soak.png
gnuplot <<EOF
set terminal pngcairo size 1200,800 font ",10"
set output "$plot"
set multiplot layout 2,2 title "Soak: one watchdog (/LMR 1) through $(tail -n 1 "$work/series.txt" | cut -d' ' -f1) recoveries, read from outside"
set xlabel "recoveries"
set key top left reverse Left
set grid
set title "Handles"
set yrange [0:*]
plot "$work/series.txt" using 1:2 with linespoints title "all", \
     "" using 1:3 with linespoints title "events", \
     "" using 1:4 with linespoints title "every other type", \
     "" using 1:5 with lines dashtype 2 linewidth 2 linecolor "black" title "events: the first ones and Wine's one a start"
set title "Threads"
# A flat line at the top of the frame would hide: room above it.
set offsets 0, 0, 1, 0
plot "$work/series.txt" using 1:6 with linespoints title "threads"
set offsets 0, 0, 0, 0
set title "Private bytes (KiB)"
set yrange [0:*]
plot "$work/series.txt" using 1:7 with linespoints title "private bytes"
set title "Working set (KiB)"
set yrange [0:*]
plot "$work/series.txt" using 1:8 with linespoints title "working set"
unset multiplot
EOF

block=$work/block.md
{
  echo "<!-- soak:begin -->"
  echo "<!-- Written by scripts/soak.sh: everything between these markers is replaced on every run. -->"
  echo
  echo "Run of $(date) with \`bash scripts/soak.sh${*:+ $*}\`, $((elapsed / 60)) min $((elapsed % 60)) s, on commit $commit."
  echo
  zorva_bench_machine "$load_before" "$load_after"
  echo
  cat "$work/figures.md"
  echo
  echo "![Handles, threads, private bytes and working set of the watchdog against the recoveries](soak.png)"
  echo
  echo "<!-- soak:end -->"
} >"$block"
cat "$block"

readme=bench/README.md
zorva_bench_keep soak "$block" || { echo; echo "## Soak"; echo; cat "$block"; } >>"$readme"
echo "soak: the figures are in $readme, the plot in $plot" >&2
