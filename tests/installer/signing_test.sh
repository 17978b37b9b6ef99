#!/usr/bin/env bash
# Signing as scripts/release.sh does it (scripts/sign.sh): a certificate made here, the
# programs, the custom action and an MSI made of the signed files, each verified against it.
set -euo pipefail
usage="usage: signing_test.sh SOURCE_FOLDER FOLDER_OF_THE_X86_64_PROGRAMS"
root=${1:?$usage}
bin=${2:?$usage}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorva-signing-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# A throwaway code-signing certificate, and another that signed nothing.
certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1.key" -out "$work/$1.pem" -days 2 \
    -subj "/CN=Zorva test signer $1" -addext extendedKeyUsage=codeSigning 2>/dev/null
  openssl pkcs12 -export -inkey "$work/$1.key" -in "$work/$1.pem" -out "$work/$1.p12" -passout "pass:$2"
}
certificate signer 'a pass word'
certificate other other

stage=$work/stage
mkdir -p "$stage"
cp "$bin/Zorvadog.exe" "$bin/Zorvacmd.exe" "$bin/zorvamsi.dll" "$stage/"
printf 'guide\r\n' >"$stage/README.txt"
sed -e 's/$/\r/' "$root/kiosk/kiosk-task.xml" >"$stage/kiosk-task.xml"
export ZORVA_SIGN_PKCS12=$work/signer.p12 ZORVA_SIGN_PASSWORD='a pass word'
bash "$root/scripts/sign.sh" "$stage/Zorvadog.exe" "$stage/Zorvacmd.exe" "$stage/zorvamsi.dll" >/dev/null
SOURCE_DATE_EPOCH=1700000000 bash "$root/scripts/msi.sh" x64 1.0.0 "$stage" "$work/zorva.msi" 2>/dev/null
bash "$root/scripts/sign.sh" "$work/zorva.msi" >/dev/null

# What the MSI installs is what was signed.
mkdir -p "$work/extracted"
msiextract -C "$work/extracted" "$work/zorva.msi" >/dev/null
verify() { osslsigncode verify -CAfile "$work/$1.pem" -in "$2" >"$work/verify.log" 2>&1; }
for file in "$stage/Zorvadog.exe" "$stage/Zorvacmd.exe" "$stage/zorvamsi.dll" "$work/zorva.msi" \
            "$work/extracted/Zorva/Zorvadog.exe" "$work/extracted/Zorva/Zorvacmd.exe"; do
  verify signer "$file" || fail "osslsigncode verify refuses ${file#"$work"/}: $(tail -n 3 "$work/verify.log")"
  ! verify other "$file" || fail "${file#"$work"/} verifies against a certificate that did not sign it"
done
# Nothing signs without the certificate's password.
cp "$bin/Zorvacmd.exe" "$work/unsigned.exe"
! ZORVA_SIGN_PASSWORD=wrong bash "$root/scripts/sign.sh" "$work/unsigned.exe" >/dev/null 2>&1 ||
  fail "sign.sh signed with a wrong password"
cmp -s "$bin/Zorvacmd.exe" "$work/unsigned.exe" || fail "a failed signing changed the file"

if ((failed)); then exit 1; fi
echo "Signed and verified against the certificate: both programs, the custom action, the MSI and the programs in it"
