#!/usr/bin/env bash
# Checks that the release is reproducible: scripts/release.sh on two copies of the
# tracked files (folders of other names and depths, built one after the other) must
# give the same dist/, holding both builds in the zip and in their MSIs, and the very
# programs in build/win32/bin and build/win64/bin that the tests ran. The release
# is made unsigned, whatever the environment says.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
started=$SECONDS

# The copies are no git checkouts: both get the commit's time for the zip.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorva-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
first=$work/first
second=$work/elsewhere/a/second-copy

# The tracked files as they are now, uncommitted edits included (a tracked file
# deleted but not yet committed stays out).
copy_tracked() {
  mkdir -p "$1"
  git ls-files -z | while IFS= read -r -d '' file; do
    if [[ -e $file || -L $file ]]; then printf '%s\0' "$file"; fi
  done | tar --null -T - -cf - | tar -xf - -C "$1"
}

# The second build also runs under another umask and time zone, which the
# release must not depend on.
release_in() {
  local dir=$1 log=$1.log
  shift
  echo "== reproducible: release in $dir"
  copy_tracked "$dir"
  if ! (cd "$dir" && env -u ZORVA_SIGN_PKCS12 -u ZORVA_SIGN_PASSWORD -u ZORVA_SIGN_TIMESTAMP "$@" bash scripts/release.sh) >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "== reproducible: FAILED: scripts/release.sh failed in $dir" >&2
    exit 1
  fi
}
release_in "$first" TZ=UTC
sleep 1  # the two builds must not share a second
(umask 0027 && release_in "$second" TZ=Pacific/Chatham)

# For a file that differs: where, how many bytes, and the headers or zip entries that differ.
show_difference() {
  local a=$1 b=$2
  cmp "$a" "$b" || true
  echo "   $(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes differ"
  case $a in
    # The x86_64 objdump reads the headers of both builds.
    *.exe) diff <(x86_64-w64-mingw32-objdump -p "$a" | tail -n +3) <(x86_64-w64-mingw32-objdump -p "$b" | tail -n +3) | head -n 20 || true ;;
    *SHA256SUMS) diff "$a" "$b" || true ;;
    # The summary (its times and package code) and the tables.
    *.msi)
      diff <(msiinfo suminfo "$a") <(msiinfo suminfo "$b") || true
      msidiff -t "$a" "$b" 2>/dev/null | head -n 20 || true
      ;;
    *.zip)
      diff <(zipinfo -v "$a" | tail -n +2) <(zipinfo -v "$b" | tail -n +2) | head -n 20 || true
      # and each entry that differs
      local unpacked_a unpacked_b entry
      unpacked_a=$(mktemp -d "$work/zip.XXXXXX")
      unpacked_b=$(mktemp -d "$work/zip.XXXXXX")
      unzip -q "$a" -d "$unpacked_a"
      unzip -q "$b" -d "$unpacked_b"
      for entry in $( (cd "$unpacked_a" && find . -type f; cd "$unpacked_b" && find . -type f) | sort -u); do
        same_file "$unpacked_a/$entry" "$unpacked_b/$entry" || true
      done
      ;;
  esac
}

status=0
same_file() {
  local a=$1 b=$2
  if [[ ! -f $a || ! -f $b ]]; then
    echo "DIFFERS: only one of $a and $b exists"
    status=1
    return 1
  elif ! cmp -s "$a" "$b"; then
    echo "DIFFERS: $a and $b"
    sha256sum "$a" "$b" | sed 's/^/   /'
    show_difference "$a" "$b"
    status=1
    return 1
  fi
}

echo "== reproducible: comparing"
names=$( (cd "$first/dist" && ls; cd "$second/dist" && ls) | sort -u)
for name in $names; do
  same_file "$first/dist/$name" "$second/dist/$name" || true
done
sha256sum "$first"/dist/* | sed "s|$first/||"

# The zip holds both builds and the task definition, nothing else, in this order.
zips=("$first"/dist/*.zip)
if [[ ${#zips[@]} -ne 1 ]]; then
  echo "DIFFERS: dist/ holds ${#zips[@]} zips, not one"
  exit 1
fi
zip_file=${zips[0]}
expected_entries=$'README.txt\nkiosk-task.xml\nx86/Zorvadog.exe\nx86/Zorvacmd.exe\nx64/Zorvadog.exe\nx64/Zorvacmd.exe'
if [[ $(zipinfo -1 "$zip_file") != "$expected_entries" ]]; then
  echo "DIFFERS: the zip's entries are not the release's:"
  diff <(echo "$expected_entries") <(zipinfo -1 "$zip_file") || true
  status=1
fi

# SHA256SUMS must hold for what the zip holds, and no program may carry a build folder.
unpacked=$work/unpacked
mkdir -p "$unpacked"
unzip -q "$zip_file" -d "$unpacked"
cp "$first/dist/SHA256SUMS" "$zip_file" "$first"/dist/*.msi "$unpacked/"
if ! (cd "$unpacked" && sha256sum --quiet -c SHA256SUMS); then
  echo "DIFFERS: dist/SHA256SUMS does not match the zip, the MSIs and the zip's files"
  status=1
fi
if [[ $(wc -l <"$unpacked/SHA256SUMS") -ne 9 ]]; then
  echo "DIFFERS: dist/SHA256SUMS should name the zip, the two MSIs and the zip's six files:"
  cat "$unpacked/SHA256SUMS"
  status=1
fi
# Each MSI: the release's version, and the zip's files of its build.
version=${zip_file##*/zorva-}
version=${version%-windows.zip}
for arch in x86 x64; do
  msi=$first/dist/zorva-$version-$arch.msi
  if [[ ! -f $msi ]]; then
    echo "DIFFERS: dist/ has no zorva-$version-$arch.msi"
    status=1
    continue
  fi
  product_version=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" { print $2 }')
  [[ $product_version == "$version" ]] || { echo "DIFFERS: $arch MSI's ProductVersion is $product_version"; status=1; }
  mkdir -p "$work/msi-$arch"
  # msiextract puts the x86 MSI's files under "Program Files", the x64 one's not.
  msiextract -C "$work/msi-$arch" "$msi" >/dev/null
  installed=$(find "$work/msi-$arch" -type d -name Zorva | head -n 1)
  for file in Zorvadog.exe Zorvacmd.exe; do
    same_file "$installed/$file" "$unpacked/$arch/$file" || echo "   ($file of the $arch MSI is not the zip's)"
  done
  for file in README.txt kiosk-task.xml; do
    same_file "$installed/$file" "$unpacked/$file" || echo "   ($file of the $arch MSI is not the zip's)"
  done
done
# Each folder holds its build: a 32-bit program in x86, a 64-bit one in x64.
for folder_format in x86:pei-i386 x64:pei-x86-64; do
  folder=${folder_format%%:*} format=${folder_format#*:}
  for program in Zorvadog.exe Zorvacmd.exe; do
    if ! x86_64-w64-mingw32-objdump -f "$unpacked/$folder/$program" | grep -q "file format $format\$"; then
      echo "DIFFERS: $folder/$program is not of the format $format"
      status=1
    fi
    if strings -a "$unpacked/$folder/$program" | grep -F -e "$work" -e "$root"; then
      echo "DIFFERS: $folder/$program carries the path of a build folder (above)"
      status=1
    fi
  done
done
# The task definition ships as it is in the source, with CR LF.
if ! tr -d '\r' <"$unpacked/kiosk-task.xml" | cmp -s - kiosk/kiosk-task.xml ||
   [[ $(grep -c $'\r$' "$unpacked/kiosk-task.xml") -ne $(wc -l <kiosk/kiosk-task.xml) ]]; then
  echo "DIFFERS: kiosk-task.xml in the zip is not kiosk/kiosk-task.xml with CR LF"
  status=1
fi

# The programs in the zip must be the ones the test command ran.
for folder_preset in x86:win32 x64:win64; do
  folder=${folder_preset%%:*} preset=${folder_preset#*:}
  for program in Zorvadog.exe Zorvacmd.exe; do
    if [[ -f build/$preset/bin/$program ]]; then
      same_file "$unpacked/$folder/$program" "$root/build/$preset/bin/$program" ||
        echo "   (is build/$preset older than the source? cmake --build --preset $preset, and run the tests again)"
    else
      echo "== reproducible: build/$preset/bin/$program not built here: not compared"
    fi
  done
done

if ((status)); then
  echo "== reproducible: FAILED: what differs is above"
  exit 1
fi
echo "== reproducible: passed in $((SECONDS - started)) s: dist/ is the same in both builds, holds both builds in the zip and the MSIs, and its programs are build/win32/bin's and build/win64/bin's"
