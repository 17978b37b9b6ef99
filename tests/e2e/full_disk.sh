#!/usr/bin/env bash
# The FullDisk tests on a real full disk: a small tmpfs mounted under the
# build's test folder (mounting needs root; where it cannot be mounted the
# tests are skipped with 77), named to the tests in ZORVA_FULL_DISK, and
# unmounted after them.
#   bash tests/e2e/full_disk.sh BUILD_BIN_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
disk=$bin/e2e-tmp/full-disk
mkdir -p "$disk"
mountpoint -q "$disk" && umount -l "$disk"
if ! mount -t tmpfs -o size=4m zorva-full-disk "$disk" 2>/dev/null; then
  echo "full_disk: no tmpfs can be mounted here (it needs root): skipped"
  exit 77
fi
# Lazily: the wineserver may hold the folder a moment after the tests.
trap 'umount -l "$disk"' EXIT
export ZORVA_FULL_DISK="Z:${disk//\//\\}\\"
"$here/../../scripts/wine-run.sh" "$bin/e2e_tests.exe" --gtest_filter='FullDisk.*'
