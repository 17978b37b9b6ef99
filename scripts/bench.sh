#!/usr/bin/env bash
# The benchmarks in one command: builds both Windows builds, runs bench.exe
# (the x86_64 build) under Wine in a prefix of its own, measures the sizes and
# imports of both builds' executables, prints the tables and keeps them in
# bench/README.md between its markers, with the date and the machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=SCRIPTDIR/bench-env.sh
source scripts/bench-env.sh
zorva_bench_build bench
echo "== building the i686 programs" >&2
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target Zorvadog Zorvacmd >/dev/null
zorva_bench_wine "${ZORVA_BENCH_WINEPREFIX:-$root/build/wine-bench}"
figures=$work/figures.md
block=$work/block.md

load_before=$(zorva_bench_load)
echo "== running bench.exe under $ZORVA_WINE (a few minutes)" >&2
"$ZORVA_WINE" build/win64/bin/bench.exe "$@" >"$figures"
load_after=$(zorva_bench_load)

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
  zorva_bench_machine "$load_before" "$load_after"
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

readme=bench/README.md
if [[ ! -f $readme ]]; then
  printf '# Benchmarks\n\n' >"$readme"
fi
if ! zorva_bench_keep bench "$block"; then
  # First run on this file: the block goes after the title, before anything else.
  awk -v block="$block" '
    !done && /^# / { print; print ""; while ((getline line < block) > 0) print line; done = 1; next }
    { print }
    END { if (!done) while ((getline line < block) > 0) print line }
  ' "$readme" >"$readme.new"
  mv "$readme.new" "$readme"
fi
echo "bench: the figures are in $readme" >&2
