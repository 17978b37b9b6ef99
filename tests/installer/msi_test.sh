#!/usr/bin/env bash
# The MSI (scripts/msi.sh) read back with msiinfo, then installed, upgraded twice and removed
# with Wine's msiexec, in a prefix of its own (build/wine-msi), with the x86_64 programs.
set -euo pipefail
usage="usage: msi_test.sh SOURCE_FOLDER FOLDER_OF_THE_X86_64_PROGRAMS VERSION"
root=${1:?$usage}
bin=${2:?$usage}
version=${3:?$usage}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorva-msi-test.XXXXXX")
failed=0
fail() { echo "FAILED: $*"; failed=1; }
upgrade_code="{4F0A7C1E-2B6D-4E8A-9C3F-5D1B7A9E0C24}"

# Two later versions of the same source, for the upgrades.
IFS=. read -r major minor _ <<<"$version"
second=$major.$((minor + 1)).0
third=$major.$((minor + 2)).0

# The files as the release stages them.
stage=$work/stage
mkdir -p "$stage"
cp "$bin/Zorvadog.exe" "$bin/Zorvacmd.exe" "$bin/zorvamsi.dll" "$stage/"
bash "$root/scripts/user-guide.sh" "$root/README.md" | sed -e 's/$/\r/' >"$stage/README.txt"
sed -e 's/$/\r/' "$root/kiosk/kiosk-task.xml" >"$stage/kiosk-task.xml"
export SOURCE_DATE_EPOCH=1700000000
for v in "$version" "$second" "$third"; do
  bash "$root/scripts/msi.sh" x64 "$v" "$stage" "$work/zorva-$v-x64.msi" 2>"$work/wixl.log" ||
    { cat "$work/wixl.log"; exit 1; }
done
bash "$root/scripts/msi.sh" x86 "$version" "$stage" "$work/zorva-$version-x86.msi" 2>/dev/null

# --- The tables, as msiinfo reads them.
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
for row in "x64|x64;1033|ProgramFiles64Folder" "x86|Intel;1033|ProgramFilesFolder"; do
  IFS='|' read -r arch template folder <<<"$row"
  msi=$work/zorva-$version-$arch.msi
  [[ $(property "$msi" ProductVersion) == "$version" ]] || fail "$arch: ProductVersion is [$(property "$msi" ProductVersion)], not $version"
  [[ $(property "$msi" UpgradeCode) == "$upgrade_code" ]] || fail "$arch: UpgradeCode is [$(property "$msi" UpgradeCode)]"
  # Per machine: ALLUSERS 1, and no dialog that could wait for a person.
  [[ $(property "$msi" ALLUSERS) == 1 ]] || fail "$arch: ALLUSERS is [$(property "$msi" ALLUSERS)], not 1 (per machine)"
  ! msiinfo tables "$msi" | grep -qx Dialog || fail "$arch: the MSI has dialogs"
  msiinfo suminfo "$msi" | grep -qx "Template: $template" || fail "$arch: the summary's platform is not $template"
  [[ $(msiinfo export "$msi" Directory | tr -d '\r' | awk -F'\t' '$1 == "INSTALLDIR" { print $2 "\\" $3 }') == "$folder\\Zorva" ]] ||
    fail "$arch: Zorva is not in [$folder]"
done
# A product code for each version, the same wherever the MSI is made.
codes=$(for v in "$version" "$second" "$third"; do property "$work/zorva-$v-x64.msi" ProductCode; done | sort -u | wc -l)
[[ $codes == 3 ]] || fail "the three versions share product codes"

# --- Wine's msiexec, in a prefix of its own.
export ZORVA_WINEPREFIX=$root/build/wine-msi
source "$root/scripts/wine-env.sh"
trap 'zorva_wineserver_stop; rm -rf "$work"' EXIT
zorva_wineserver_start
wine_quiet() { "$ZORVA_WINE" "$@" </dev/null 2>/dev/null; }
drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/Zorva
data=$drive_c/ProgramData/Zorva
task=$drive_c/windows/system32/tasks/Zorva\ kiosk
# A machine without Zorva, with Task Scheduler's service running.
for v in "$version" "$second" "$third"; do cp "$work/zorva-$v-x64.msi" "$drive_c/"; done
wine_quiet net start schedule >/dev/null || true
for v in "$version" "$second" "$third"; do wine_quiet msiexec /x "C:\\zorva-$v-x64.msi" /qn || true; done
wine_quiet reg delete 'HKLM\SOFTWARE\Zorva' /f >/dev/null || true
rm -rf "$installed" "$data" "$task"

# msiexec with its log, in C:\; the exit code.
msiexec() {
  local log=$1
  shift
  wine_quiet msiexec "$@" /qn /l*v "C:\\$log.log"
}
log_lines() { tr -d '\r\0' <"$drive_c/$1.log" | grep -a 'Zorva: '; }
# A key's values, or nothing when there is no such key.
key_values() { wine_quiet reg query "$1" | tr -d '\r' | grep -v '^reg: ' || true; }
event_source() { key_values 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Zorvadog'; }
products() { # the Zorva entries among the installed programs: "version" each
  wine_quiet reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    awk '/DisplayName +REG_SZ +Zorva$/ { zorva = 1 } /^HKEY/ { zorva = 0 } zorva && /DisplayVersion/ { print $3 }' | sort
}

# KIOSKUSER and PROGRAM go together: one alone installs nothing (Windows ends
# such an msiexec with 1603, Wine with 67).
code=0
msiexec half /i "C:\\zorva-$version-x64.msi" PROGRAM='C:\Player\player.exe' || code=$?
[[ $code != 0 && ! -e $installed/Zorvadog.exe ]] || fail "PROGRAM without KIOSKUSER: exit code $code, not a failure with nothing installed"

# 1. Without the properties: the programs, the guide, the task file, the
#    settings file, the data folder and the event source; no task.
msiexec first /i "C:\\zorva-$version-x64.msi" || fail "msiexec /i of $version failed"
for file in Zorvadog.exe Zorvacmd.exe README.txt kiosk-task.xml; do
  cmp -s "$stage/$file" "$installed/$file" || fail "$file is not installed as it ships"
done
cmp -s "$root/installer/Zorvadog.ini" "$installed/Zorvadog.ini" || fail "the settings file is not installer/Zorvadog.ini"
[[ ! -e $installed/zorvamsi.dll ]] || fail "the custom action's DLL is installed"
[[ -d $data ]] || fail "%ProgramData%\\Zorva is not made"
source_values=$(event_source)
[[ $source_values =~ EventMessageFile\ +REG_EXPAND_SZ\ +C:\\Program\ Files\\Zorva\\Zorvadog\.exe ]] ||
  fail "the event source's message file is not the installed watchdog: $source_values"
[[ $source_values =~ TypesSupported\ +REG_DWORD\ +0x7 ]] || fail "the event source's TypesSupported is not 7: $source_values"
[[ ! -e $task ]] || fail "a task is registered without KIOSKUSER"
[[ $(products) == "$version" ]] || fail "installed: [$(products)], not $version"

# The administrator's settings and the kiosk's evidence, which nothing may take.
printf '[Defaults]\r\nLogFolder=D:\\Evidence\r\n' >"$installed/Zorvadog.ini"
cp "$installed/Zorvadog.ini" "$work/edited.ini"
echo evidence >"$data/WatchDog.log"

# 2. An upgrade with the kiosk's properties: the account gets the data folder,
#    and the task is registered with the account, the program and its parameters.
msiexec second /i "C:\\zorva-$second-x64.msi" KIOSKUSER=kiosk PROGRAM='C:\Player\player.exe' ARGUMENTS='/fullscreen /x' ||
  fail "msiexec /i of $second with the kiosk's properties failed"
[[ $(products) == "$second" ]] || fail "after the upgrade to $second: [$(products)] installed"
cmp -s "$work/edited.ini" "$installed/Zorvadog.ini" || fail "the upgrade to $second replaced the edited Zorvadog.ini"
[[ -e $task ]] || fail "no task after an install with KIOSKUSER"
lines=$(log_lines second)
[[ $lines == *'icacls.exe "C:\ProgramData\Zorva" /inheritance:r /grant:r "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F" "kiosk:(OI)(CI)M": exit code 0'* ]] ||
  fail "the data folder's permissions were not set: $lines"
[[ $lines == *'the logon task for kiosk: C:\Program Files\Zorva\Zorvadog.exe, program "C:\Player\player.exe", parameters "/fullscreen /x"'* &&
   $lines == *'schtasks.exe /create /tn "Zorva kiosk" /xml "C:\Program Files\Zorva\Zorva kiosk.xml" /f: exit code 0'* ]] ||
  fail "the task was not registered as asked: $lines"
[[ ! -e $installed/Zorva\ kiosk.xml ]] || fail "the task's file is left beside the template"

# 3. An upgrade without the properties keeps the kiosk: the same task again.
msiexec third /i "C:\\zorva-$third-x64.msi" || fail "msiexec /i of $third failed"
[[ $(products) == "$third" ]] || fail "after the upgrade to $third: [$(products)] installed"
cmp -s "$work/edited.ini" "$installed/Zorvadog.ini" || fail "the upgrade to $third replaced the edited Zorvadog.ini"
[[ -e $task ]] || fail "the upgrade to $third lost the task"
[[ $(log_lines third) == *'program "C:\Player\player.exe", parameters "/fullscreen /x"'* ]] ||
  fail "the upgrade to $third did not keep the kiosk's properties: $(log_lines third)"
[[ $(log_lines third) != *'/delete'* ]] || fail "the upgrade deleted the task: $(log_lines third)"

# 4. The removal: the programs, the event source, the kept properties and the
#    task go; the administrator's settings and the evidence stay.
msiexec removal /x "C:\\zorva-$third-x64.msi" || fail "msiexec /x failed"
for file in Zorvadog.exe Zorvacmd.exe README.txt kiosk-task.xml; do
  [[ ! -e $installed/$file ]] || fail "$file is left after the removal"
done
[[ -z $(event_source) ]] || fail "the event source is left after the removal: $(event_source)"
[[ -z $(key_values 'HKLM\SOFTWARE\Zorva') ]] || fail "HKLM\\SOFTWARE\\Zorva is left after the removal"
[[ ! -e $task ]] || fail "the task is left after the removal: $(log_lines removal)"
[[ -z $(products) ]] || fail "still installed after the removal: [$(products)]"
cmp -s "$work/edited.ini" "$installed/Zorvadog.ini" || fail "the removal took the edited Zorvadog.ini"
[[ $(cat "$data/WatchDog.log" 2>/dev/null) == evidence ]] || fail "the removal took %ProgramData%\\Zorva's files"

if ((failed)); then exit 1; fi
echo "The MSI: its tables read back; installed, upgraded twice (with and without the kiosk's properties) and removed under Wine"
