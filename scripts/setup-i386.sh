#!/usr/bin/env bash
# Lets this machine run 32-bit programs where its kernel cannot: registers
# qemu-user for i386 programs in binfmt_misc. Says whether 32-bit programs run;
# when they cannot, it says why and the 32-bit smoke suite is skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine32-env.sh"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

binfmt=/proc/sys/fs/binfmt_misc
# The i386 ELF executable header (32-bit, little-endian, type EXEC or DYN,
# machine 386). O: qemu gets the open file; C: set-user-id programs keep their
# credentials; F: qemu is opened now, so that it is found from any mount namespace.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
registration=":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386:OCF"

# Each step may fail (no root, no binfmt_misc in this container); the check
# afterwards tells what is missing.
register() {
  if [[ ! -f $binfmt/status ]]; then
    $sudo mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || return 0
  fi
  if [[ -f $binfmt/qemu-i386 ]]; then
    grep -qx enabled "$binfmt/qemu-i386" || echo 1 | $sudo tee "$binfmt/qemu-i386" >/dev/null 2>&1 || true
  elif [[ -x /usr/bin/qemu-i386 ]]; then
    # Written in one piece: binfmt_misc reads each write as one registration,
    # and turns the \x escapes into bytes itself.
    printf '%s' "$registration" | $sudo tee "$binfmt/register" >/dev/null 2>&1 || true
  fi
}

if [[ -n $(zorva_i386_blocker) ]]; then
  register
fi
reason=$(zorva_i386_blocker)
if [[ -n $reason ]]; then
  echo "setup: 32-bit programs cannot run on this machine: $reason; the 32-bit smoke suite will be skipped" >&2
elif [[ -f $binfmt/qemu-i386 ]] && grep -qx enabled "$binfmt/qemu-i386"; then
  echo "setup: 32-bit programs run through qemu-user"
else
  echo "setup: 32-bit programs run natively"
fi
