#!/usr/bin/env bash
# Signs programs, DLLs and MSIs in place with osslsigncode (Authenticode, SHA-256):
#   ZORVA_SIGN_PKCS12=cert.p12 ZORVA_SIGN_PASSWORD=... [ZORVA_SIGN_TIMESTAMP=URL] scripts/sign.sh FILE...
# The certificate and its key come from the PKCS#12 file; a timestamp server
# (RFC 3161) is asked only when ZORVA_SIGN_TIMESTAMP names one. scripts/release.sh
# calls it when ZORVA_SIGN_PKCS12 is set.
set -euo pipefail
pkcs12=${ZORVA_SIGN_PKCS12:?sign.sh: set ZORVA_SIGN_PKCS12 to the PKCS#12 file of the certificate and its key}
[[ -f $pkcs12 ]] || { echo "sign.sh: $pkcs12 is not a file" >&2; exit 1; }
(($# > 0)) || { echo "usage: sign.sh FILE..." >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zorva-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The password goes to osslsigncode in a file that only this user may read,
# never on a command line, which every user of the machine may see.
(umask 077 && printf '%s' "${ZORVA_SIGN_PASSWORD:-}" >"$work/password")
timestamp=()
if [[ -n ${ZORVA_SIGN_TIMESTAMP:-} ]]; then timestamp=(-ts "$ZORVA_SIGN_TIMESTAMP"); fi

for file in "$@"; do
  if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass "$work/password" -h sha256 "${timestamp[@]}" \
       -n Zorva -in "$file" -out "$work/signed" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "sign.sh: $file could not be signed (above)" >&2
    exit 1
  fi
  # In place, keeping the file's mode.
  cat "$work/signed" >"$file"
  rm -f "$work/signed"
  echo "sign.sh: signed $file"
done
