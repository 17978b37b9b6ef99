#!/usr/bin/env bash
# The benchmarks in one command: builds both Windows builds, runs bench.exe
# (the x86_64 build) under Wine in a prefix of its own, measures the sizes and
# imports of both builds' executables, prints the tables and keeps them in
# bench/README.md between its markers, with the date and the machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null

echo "== building the Windows programs (x86_64 and i686)" >&2
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target bench >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Zorvadog Zorvacmd >/dev/null

# A prefix of its own: stopping its wineserver at the end touches no one
# else's programs, and nobody else's tests run beside the measurements.
export ZORVA_WINEPREFIX=${ZORVA_BENCH_WINEPREFIX:-$root/build/wine-bench}
# shellcheck source=SCRIPTDIR/wine-env.sh
source scripts/wine-env.sh
figures=$(mktemp)
block=$(mktemp)
cleanup() {
  zorva_wineserver_stop
  rm -f "$figures" "$block"
}
trap cleanup EXIT
echo "== preparing Wine ($WINEPREFIX)" >&2
zorva_wineserver_start

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== running bench.exe under $ZORVA_WINE (a few minutes)" >&2
"$ZORVA_WINE" build/win64/bin/bench.exe "$@" >"$figures"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Size and imports, read from the files: the i686 build is what ships.
kib_limit=256
size_rows() {
  local build=$1 target_name=$2 objdump=$3 exe path bytes dlls foreign
  for exe in Zorvadog.exe Zorvacmd.exe; do
    path=build/$build/bin/$exe
    bytes=$(stat -c %s "$path")
    dlls=$("$objdump" -p "$path" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r' | sort -f | paste -sd, - | sed 's/,/, /g')
    foreign=$("$objdump" -p "$path" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' |
      grep -vxE 'kernel32\.dll|user32\.dll|gdi32\.dll|shell32\.dll|advapi32\.dll|msvcrt\.dll' || true)
    local ratio verdict target
    ratio=$(awk -v b="$bytes" -v l="$kib_limit" 'BEGIN { printf "%.4f", b / (l * 1024) }')
    if [[ $build == win32 ]]; then
      target="<= 1.00x"
      verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.0) ? "met" : "**missed**" }')
    else
      target="none (the i686 build ships)"
      verdict="-"
    fi
    printf '| Size: %s (%s) | %s bytes = %.1f KiB | %s KiB | %sx | %s | %s |\n' "$exe" "$target_name" "$bytes" \
      "$(awk -v b="$bytes" 'BEGIN { print b / 1024 }')" "$kib_limit" "$ratio" "$target" "$verdict"
    printf "| Imports: %s (%s) | %s | Windows' own DLLs | - | nothing else | %s |\n" "$exe" "$target_name" "$dlls" \
      "$([[ -z $foreign ]] && echo met || echo "**missed**: $foreign")"
  done
}
sizes=$({
  echo "| Figure | Measured | Baseline | Ratio | Target | Result |"
  echo "|---|---|---|---|---|---|"
  size_rows win32 i686 i686-w64-mingw32-objdump
  size_rows win64 x86_64 x86_64-w64-mingw32-objdump
})

{
  echo "<!-- bench:begin -->"
  echo "<!-- Written by scripts/bench.sh: everything between these markers is replaced on every run. -->"
  echo
  echo "Run of $(date) with \`bash scripts/bench.sh${*:+ $*}\`."
  echo
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r)"
  echo "- Wine: $("$ZORVA_WINE" --version), the x86_64 build run by $ZORVA_WINE (wine64)"
  echo "- Load average (1, 5, 15 min): $load_before before, $load_after after"
  echo
  echo "### Timing, cost and scale (x86_64 build under Wine)"
  echo
  cat "$figures"
  echo
  echo "### Size and imports (both builds)"
  echo
  echo "$sizes"
  echo
  echo "<!-- bench:end -->"
} >"$block"

cat "$block"

# Only the part between the markers is replaced; the rest of the file is kept.
readme=bench/README.md
if [[ ! -f $readme ]]; then
  printf '# Benchmarks\n\n' >"$readme"
fi
if grep -q '^<!-- bench:begin -->$' "$readme" && grep -q '^<!-- bench:end -->$' "$readme"; then
  awk -v block="$block" '
    /^<!-- bench:begin -->$/ { while ((getline line < block) > 0) print line; skipping = 1; next }
    /^<!-- bench:end -->$/ { skipping = 0; next }
    !skipping { print }
  ' "$readme" >"$readme.new"
else
  # First run on this file: the block goes after the title, before anything else.
  awk -v block="$block" '
    !done && /^# / { print; print ""; while ((getline line < block) > 0) print line; done = 1; next }
    { print }
    END { if (!done) while ((getline line < block) > 0) print line }
  ' "$readme" >"$readme.new"
fi
mv "$readme.new" "$readme"
echo "bench: the figures are in $readme" >&2
