#!/usr/bin/env bash
# Makes the MSI of one build with wixl from installer/zorva.wxs:
#   scripts/msi.sh x64|x86 VERSION STAGE OUTPUT.msi
# STAGE holds Zorvadog.exe, Zorvacmd.exe, README.txt and kiosk-task.xml as they
# ship, and the custom action zorvamsi.dll; the settings file comes from installer/.
# The same inputs give the same bytes: every time in the MSI is SOURCE_DATE_EPOCH's
# (which must be set), and its product and package codes are made from its inputs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=${1:?usage: msi.sh x64|x86 VERSION STAGE OUTPUT.msi}
version=${2:?usage: msi.sh x64|x86 VERSION STAGE OUTPUT.msi}
stage=${3:?usage: msi.sh x64|x86 VERSION STAGE OUTPUT.msi}
output=${4:?usage: msi.sh x64|x86 VERSION STAGE OUTPUT.msi}
: "${SOURCE_DATE_EPOCH:?msi.sh: set SOURCE_DATE_EPOCH to the time the MSI should carry}"
case $arch in x64 | x86) ;; *) echo "msi.sh: no build $arch (x64 or x86)" >&2; exit 1 ;; esac

# A name-based UUID (the form of version 5) from a SHA-1.
uuid_of() {
  local h
  h=$(sha1sum | cut -c1-32)
  printf '%s-%s-5%s-%x%s-%s' "${h:0:8}" "${h:8:4}" "${h:13:3}" $(((16#${h:16:1} & 3) | 8)) "${h:17:3}" "${h:20:12}" |
    tr a-f A-F
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zorva-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT
files=(Zorvadog.exe Zorvacmd.exe README.txt kiosk-task.xml zorvamsi.dll)
for file in "${files[@]}"; do
  [[ -f $stage/$file ]] || { echo "msi.sh: $stage/$file is missing" >&2; exit 1; }
  cp "$stage/$file" "$work/"
done
cp "$root/installer/Zorvadog.ini" "$root/resources/zorva.ico" "$work/"
# The cabinet keeps each file's time; the files keep none of their own.
chmod 0644 "$work"/*
touch -d "@$SOURCE_DATE_EPOCH" "$work"/*

# A product code for each version of each build, for ever: a detection rule or a
# removal by product code names the same product wherever the MSI was made.
product_code=$(printf 'Zorva product %s %s' "$version" "$arch" | uuid_of)
# A package code for each different MSI: the same inputs give the same one.
package_code=$( (printf 'Zorva package %s %s\n' "$version" "$arch"
                 cd "$work" && sha256sum ./*
                 cd "$root" && sha256sum installer/zorva.wxs) | uuid_of)

# wixl stamps the time it runs into the summary and the storage, and draws a
# random package code, which msibuild then replaces: both run at the fixed time.
at_epoch=(env TZ=UTC faketime "$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')")
(cd "$work" && "${at_epoch[@]}" wixl --arch "$arch" -o out.msi \
   -D Arch="$arch" -D Version="$version" -D ProductCode="$product_code" "$root/installer/zorva.wxs")
# What wixl does not take from the source, set in the tables by msibuild's SQL:
# the settings file is never overwritten (128) and never removed (permanent,
# 16), nor is the data folder; the kept kiosk properties are written only with
# KIOSKUSER; the event source's message file is a REG_EXPAND_SZ ("#%"), as Windows
# documents it. The x64 build's components are 64-bit ones (256).
bits=$([[ $arch == x64 ]] && echo 256 || echo 0)
msibuild "$work/out.msi" \
  -q "UPDATE Component SET Attributes = $((bits + 16 + 128)) WHERE Component = 'Settings'" \
  -q "UPDATE Component SET Attributes = $((bits + 16)) WHERE Component = 'DataFolder'" \
  -q "UPDATE Component SET Condition = 'KIOSKUSER' WHERE Component = 'KioskKept'" \
  -q "UPDATE Registry SET Value = '#%[#ZorvadogExe]' WHERE Name = 'EventMessageFile'"
"${at_epoch[@]}" msibuild "$work/out.msi" -s "Zorva $version ($arch)" vandrel "$([[ $arch == x64 ]] && echo x64 || echo Intel);1033" \
  "{$package_code}"
mv "$work/out.msi" "$output"
