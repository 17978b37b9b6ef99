#!/usr/bin/env bash
# Reads the hang dump that HangDump.WrittenBeforeTheKillBesideTheWatchdog left
# with two readers that are not ours: LLVM's obj2yaml must see a minidump with
# the test application's module and its threads, and lldb's backtrace must
# name the function the application hung in.
set -euo pipefail
bin=$1
shopt -s nullglob
dumps=("$bin"/e2e-tmp/HangDump.WrittenBeforeTheKillBesideTheWatchdog.dog/guarded_app_*.dmp)
[[ ${#dumps[@]} -eq 1 ]] || { echo "expected one dump, found ${#dumps[@]}" >&2; exit 1; }
dump=${dumps[0]}

yaml=$(obj2yaml-14 "$dump")
for expected in '^--- !minidump' 'Type: *ThreadList' 'Thread Id:' 'Type: *ModuleList' \
                "Module Name: *'.*guarded_app\\.exe'"; do
  grep -Eq "$expected" <<<"$yaml" || { echo "obj2yaml: no line matching $expected" >&2; exit 1; }
done

# lldb finds the modules by name: the application beside the tests, Wine's own
# DLLs (to unwind through them) in Wine's folder.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
backtrace=$(lldb-14 -b -o "settings set target.exec-search-paths $bin $wine_dlls" \
                    -o "target create --core $dump" -o "bt all" 2>/dev/null)
if ! grep -q 'guarded_app\.exe`GuardedAppHangsHere' <<<"$backtrace"; then
  echo "lldb's backtrace does not name GuardedAppHangsHere:" >&2
  echo "$backtrace" >&2
  exit 1
fi
echo "$backtrace" | grep -A3 'GuardedAppHangsHere'
