#!/usr/bin/env bash
# Makes the release from a clean build of the shipping i686 programs:
# dist/zorva-<version>-win32.zip (Zorvadog.exe, Zorvacmd.exe, README.txt) and dist/SHA256SUMS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null

# Every entry of the zip carries this one time: SOURCE_DATE_EPOCH when set (the
# reproducibility check sets it for its copies, which are no git checkouts),
# else the time of the commit.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "release: $root is not a git checkout: set SOURCE_DATE_EPOCH to the time the files should carry" >&2
    exit 1
  fi
fi
if [[ -n $(git status --porcelain --untracked-files=no 2>/dev/null) ]]; then
  echo "release: warning: uncommitted changes go into this release, which is then not the commit's" >&2
fi

# The user's part of README.md: every stretch from a line "<!-- user-guide:begin -->"
# to the next "<!-- user-guide:end -->", less the developer's notes within it,
# each from "<!-- developer:begin -->" to "<!-- developer:end -->". README.txt
# ships alone: a link to a file of the source there would lead nowhere.
user_guide() {
  awk '
    function fail(text) { print "release: README.md:" NR ": " text > "/dev/stderr"; failed = 1 }
    guide && !developer && /\]\([^)]/ && !/\]\(https?:/ { fail("a link to a file that is not in the zip") }
    /^<!-- user-guide:begin -->$/ { if (guide) fail("user-guide:begin inside the user guide"); guide = 1; found = 1; next }
    /^<!-- user-guide:end -->$/   { if (!guide || developer) fail("user-guide:end out of place"); guide = 0; next }
    /^<!-- developer:begin -->$/  { if (!guide || developer) fail("developer:begin out of place"); developer = 1; next }
    /^<!-- developer:end -->$/    { if (!developer) fail("developer:end without a begin"); developer = 0; next }
    guide && !developer { print }
    END {
      if (guide) fail("the last user-guide:begin has no end")
      if (!found) fail("no user-guide markers")
      exit failed
    }
  ' README.md
}

echo "== release: a clean build of the win32 preset"
# Built as the test command builds it (the linker would read SOURCE_DATE_EPOCH),
# so that what ships is byte for byte what the tests ran.
env -u SOURCE_DATE_EPOCH cmake --preset win32 --fresh >/dev/null
env -u SOURCE_DATE_EPOCH cmake --build --preset win32 --clean-first -j 2
# What ships is checked for its imports and its version blocks.
ctest --preset win32

version=$(<build/win32/release-version.txt)
name=zorva-$version-win32
stage=build/win32/release
rm -rf dist "$stage"
mkdir -p dist "$stage"
cp build/win32/bin/Zorvadog.exe build/win32/bin/Zorvacmd.exe "$stage/"
{
  printf '# Zorva %s: the watchdog Zorvadog.exe and the commander Zorvacmd.exe\n\n' "$version"
  user_guide
} | cat -s | sed -e '${/^$/d}' -e 's/$/\r/' >"$stage/README.txt"

# Fixed order, time and permissions. -X leaves out the owner and the extra
# time stamps, the DOS time is read as UTC, and zip's own settings from the
# environment (ZIPOPT, ZIP) are left out.
files=(Zorvadog.exe Zorvacmd.exe README.txt)
(
  cd "$stage"
  chmod 0644 "${files[@]}"
  touch -d "@$SOURCE_DATE_EPOCH" "${files[@]}"
  env -u ZIPOPT -u ZIP TZ=UTC zip -X -D -q "$root/dist/$name.zip" "${files[@]}"
)

(cd dist && sha256sum "$name.zip") >dist/SHA256SUMS
(cd "$stage" && sha256sum Zorvadog.exe Zorvacmd.exe) >>dist/SHA256SUMS

echo "== release: dist/"
ls -l dist
cat dist/SHA256SUMS
