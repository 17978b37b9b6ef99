# Sourced by the measuring scripts (bench.sh, soak.sh, logbench.sh) from the
# tree's root: their help, their build, their own Wine prefix, the facts of a
# run, and their block of figures kept in bench/README.md between its markers.
# shellcheck shell=bash

# With -h or --help among the arguments: the script's opening comment (its
# lines 2 to `last`), and the script ends.
zorva_bench_help() {
  local script=$1 last=$2 arg
  shift 2
  for arg in "$@"; do
    case $arg in
    -h | --help)
      sed -n "2,${last}p" "$script" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    esac
  done
}

# The machine set up, and the x86_64 build's `targets` built.
zorva_bench_build() {
  bash scripts/setup.sh >/dev/null
  echo "== building the x86_64 programs" >&2
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 --target "$@" >/dev/null
}

# A Wine prefix of the measurement's own, in `prefix`, with its wineserver
# running, and a folder `work` for the run's files; at the script's end the
# wineserver stops and the folder goes. Stopping that wineserver touches
# nobody else's programs, and nobody else's run beside the measurements.
zorva_bench_wine() {
  export ZORVA_WINEPREFIX=$1
  # shellcheck source=SCRIPTDIR/wine-env.sh
  source scripts/wine-env.sh
  work=$(mktemp -d)
  trap 'zorva_wineserver_stop; rm -rf "$work"' EXIT
  echo "== preparing Wine ($WINEPREFIX)" >&2
  zorva_wineserver_start
}

# The load average (1, 5, 15 min).
zorva_bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# The tree measured: its commit, and whether it had changes of its own.
zorva_bench_commit() {
  local commit
  commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  git diff --quiet HEAD 2>/dev/null || commit="$commit with changes not committed"
  echo "$commit"
}

# A Unix path as Windows programs under Wine name it, through the Z: drive (the Unix root).
windows_path() {
  local path=$1
  echo "Z:${path//\//\\}"
}

# The lines that say where the figures were taken: the machine, Wine, and the
# load average `before` and `after` the run.
zorva_bench_machine() {
  local before=$1 after=$2
  echo "- Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r)"
  echo "- Wine: $("$ZORVA_WINE" --version), the x86_64 build run by $ZORVA_WINE (wine64)"
  echo "- Load average (1, 5, 15 min): $before before, $after after"
}

# `block` (a file that opens and closes with the `name` markers) in place of
# what stands between those markers in bench/README.md; the rest of the file is
# kept. False, and the file untouched, where it has no such markers.
zorva_bench_keep() {
  local name=$1 block=$2 readme=bench/README.md
  grep -q "^<!-- $name:begin -->\$" "$readme" 2>/dev/null && grep -q "^<!-- $name:end -->\$" "$readme" || return 1
  awk -v block="$block" -v begin="<!-- $name:begin -->" -v end="<!-- $name:end -->" '
    $0 == begin { while ((getline line < block) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0; next }
    !skipping { print }
  ' "$readme" >"$readme.new"
  mv "$readme.new" "$readme"
}
