#!/usr/bin/env bash
# Installs everything the builds and tests need on Debian 12, and is quick
# when all of it is already there. Used by the README, .ci/run and developers.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

packages=(
  cmake ninja-build make g++ clang libclang-rt-14-dev googletest
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-apps x11-utils imagemagick procps
  qemu-user wine32:i386
  # obj2yaml and lldb read the hang dumps (the tests and the demo).
  llvm-14 lldb-14
  # llvm-readobj reads the version blocks back (the version.* tests); zip and
  # unzip make and check the release.
  llvm zip unzip
  # xmllint reads the kiosk's task definition back and checks it against the
  # task schema's types (the kiosk tests).
  libxml2-utils
  # gnuplot draws the soak's plot (scripts/soak.sh), PNG through its pngcairo terminal.
  gnuplot-nox
  # wixl makes the MSIs and msiinfo (msitools) reads them back; osslsigncode
  # signs the release for those who sign, and openssl makes the tests' certificate.
  wixl msitools osslsigncode openssl
  # faketime shifts the watchdog's clock (a change to summer time, a start
  # within the daily minute) in the daily restart's end-to-end test, and runs
  # wixl at the release's time, which wixl would otherwise take from the clock.
  faketime
)
# wine32 (the 32-bit smoke suite) comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# /usr/bin/wine refuses to start 64-bit programs when wine32 is present; the
# tests call the 64-bit loader directly.
test -x /usr/lib/wine/wine64 || { echo "setup: /usr/lib/wine/wine64 is missing" >&2; exit 1; }
bash "$here/setup-i386.sh"
echo "setup: ready"
