#!/usr/bin/env bash
# The long fuzz run: the splitter, the number parsers, the watchdog's argument
# reading and parameter joining, under ASan and UBSan, for RUNS executions
# (10 million unless given). The corpus is kept in build/fuzz/corpus.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
runs=${1:-10000000}
bash scripts/setup.sh >/dev/null
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
build/fuzz/tests/fuzz/split_parse_fuzz -runs="$runs" -max_len=512 -print_final_stats=1 build/fuzz/corpus
