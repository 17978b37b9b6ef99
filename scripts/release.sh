#!/usr/bin/env bash
# Makes the release from clean builds of both programs for i686 and x86_64:
# dist/zorva-<version>-windows.zip (x86\ and x64\, README.txt, kiosk-task.xml),
# dist/zorva-<version>-x64.msi and -x86.msi, and dist/SHA256SUMS.
# With ZORVA_SIGN_PKCS12 (and ZORVA_SIGN_PASSWORD, and ZORVA_SIGN_TIMESTAMP for a
# timestamp server) the programs, the MSIs' custom action and the MSIs are signed
# (scripts/sign.sh); without, the release is the same bytes wherever it is made.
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

echo "== release: a clean build of the win32 preset"
# Built as the test command builds it (the linker would read SOURCE_DATE_EPOCH),
# so that what ships is byte for byte what the tests ran.
env -u SOURCE_DATE_EPOCH cmake --preset win32 --fresh >/dev/null
env -u SOURCE_DATE_EPOCH cmake --build --preset win32 --clean-first -j 2
# What ships is checked for its imports and its version blocks.
ctest --preset win32
signing=""
if [[ -n ${ZORVA_SIGN_PKCS12:-} ]]; then
  signing=yes
  echo "== release: signing with $ZORVA_SIGN_PKCS12"
fi

# The x86_64 programs, built as the test command builds them but in a folder of
# their own: build/win64 holds the tests, which a clean build would throw away.
echo "== release: a clean build of the win64 preset's programs"
x64_build=build/release-x64
rm -rf "$x64_build"
env -u SOURCE_DATE_EPOCH cmake --preset win64 -B "$x64_build" >/dev/null
env -u SOURCE_DATE_EPOCH cmake --build "$x64_build" --target Zorvadog Zorvacmd zorvamsi -j 2
ctest --test-dir "$x64_build" -R '^((imports|version|manifest|messages)\.Zorva(dog|cmd)|imports\.zorvamsi)$' \
  --no-tests=error --output-on-failure

version=$(<build/win32/release-version.txt)
name=zorva-$version-windows
stage=build/release
rm -rf dist "$stage"
mkdir -p dist "$stage/x86" "$stage/x64"
cp build/win32/bin/Zorvadog.exe build/win32/bin/Zorvacmd.exe "$stage/x86/"
cp "$x64_build/bin/Zorvadog.exe" "$x64_build/bin/Zorvacmd.exe" "$stage/x64/"
# Each MSI's custom action, which it carries but does not install.
mkdir -p "$stage/msi-x86" "$stage/msi-x64"
cp build/win32/bin/zorvamsi.dll "$stage/msi-x86/"
cp "$x64_build/bin/zorvamsi.dll" "$stage/msi-x64/"
if [[ -n $signing ]]; then
  bash scripts/sign.sh "$stage"/x86/*.exe "$stage"/x64/*.exe "$stage"/msi-x86/zorvamsi.dll "$stage"/msi-x64/zorvamsi.dll
fi
# Text files with CR LF, for every Notepad since Windows 7.
{
  printf '# Zorva %s: the watchdog Zorvadog.exe and the commander Zorvacmd.exe\n\n' "$version"
  bash scripts/user-guide.sh
} | cat -s | sed -e '${/^$/d}' -e 's/$/\r/' >"$stage/README.txt"
sed -e 's/$/\r/' kiosk/kiosk-task.xml >"$stage/kiosk-task.xml"

# Fixed order, time and permissions. -X leaves out the owner and the extra
# time stamps, -D the folders' own entries, the DOS time is read as UTC, and
# zip's own settings from the environment (ZIPOPT, ZIP) are left out.
files=(README.txt kiosk-task.xml x86/Zorvadog.exe x86/Zorvacmd.exe x64/Zorvadog.exe x64/Zorvacmd.exe)
(
  cd "$stage"
  chmod 0644 "${files[@]}"
  touch -d "@$SOURCE_DATE_EPOCH" "${files[@]}"
  env -u ZIPOPT -u ZIP TZ=UTC zip -X -D -q "$root/dist/$name.zip" "${files[@]}"
)

# The MSIs hold the zip's files (signed as they are), and a settings file of their own.
msis=()
for arch in x86 x64; do
  cp "$stage/$arch/Zorvadog.exe" "$stage/$arch/Zorvacmd.exe" "$stage/README.txt" "$stage/kiosk-task.xml" "$stage/msi-$arch/"
  bash scripts/msi.sh "$arch" "$version" "$stage/msi-$arch" "dist/zorva-$version-$arch.msi"
  msis+=("zorva-$version-$arch.msi")
done
if [[ -n $signing ]]; then
  (cd dist && bash "$root/scripts/sign.sh" "${msis[@]}")
fi

# Every file of the zip, checked with the zip unpacked beside SHA256SUMS.
(cd dist && sha256sum "$name.zip" "${msis[@]}") >dist/SHA256SUMS
(cd "$stage" && sha256sum "${files[@]}") >>dist/SHA256SUMS

echo "== release: dist/"
ls -l dist
cat dist/SHA256SUMS
