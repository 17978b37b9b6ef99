#!/usr/bin/env bash
# Runs the user guide's Command Prompt lines under Wine, as written, where Wine has the command,
# in a prefix of their own (build/wine-kiosk), the kiosk's share \\KIOSK01\C$ being the prefix's
# drive C:; a line that Wine lacks is stood in for where the test can do what it does, and every
# other command must be one checked by reading.
set -euo pipefail
root=${1:?usage: guide_commands_test.sh SOURCE_FOLDER FOLDER_OF_THE_X86_64_PROGRAMS}
bin=${2:?usage: guide_commands_test.sh SOURCE_FOLDER FOLDER_OF_THE_X86_64_PROGRAMS}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorva-guide.XXXXXX")
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Every line of every fenced block of the guide, with its page (the title of
# one of the user's pages), its section (the page's last "## " heading) and
# the block's shell: "cmd", "powershell", "ini", ... or "" for a block that
# names none.
bash "$root/scripts/user-guide.sh" "$root" >"$work/guide.md"
awk '/^ *```/ { if (inside) { inside = 0 } else { inside = 1; shell = $0; sub(/^ *```/, "", shell) } next }
     !inside && /^# / { page = substr($0, 3); section = "" }
     !inside && /^## / { section = substr($0, 4) }
     inside { line = $0; sub(/^ +/, "", line); sub(/\r$/, "", line); print page "\t" section "\t" shell "\t" line }' \
  "$work/guide.md" >"$work/blocks.tsv"

# A command in a block that does not say its shell: the reader cannot know
# whether to type it into cmd.exe or into PowerShell.
if unshell=$(awk -F'\t' '$3 == "" && $4 ~ /^(schtasks|taskkill|reg|icacls|powercfg|mkdir|copy|del|echo|find|net|set|New-|Get-|Set-|Add-|Register-|Start-|Remove-|Invoke-)/' "$work/blocks.tsv") &&
   [[ -n $unshell ]]; then
  fail "commands in a block that names no shell:"$'\n'"$unshell"
fi
task_name=$(awk -F'\t' '$3 == "cmd" && $4 ~ /^schtasks \/create / { print $4 }' "$work/blocks.tsv" |
  sed -n 's/.*\/tn "\([^"]*\)".*/\1/p' | head -n 1)

export ZORVA_WINEPREFIX=$root/build/wine-kiosk
source "$root/scripts/wine-env.sh"
trap 'zorva_wineserver_stop; rm -rf "$work"' EXIT
zorva_wineserver_start
drive_c=$WINEPREFIX/drive_c
wine_quiet() { "$ZORVA_WINE" "$@" </dev/null 2>/dev/null; }

# The kiosk reached from afar: Wine maps \\SERVER\SHARE to dosdevices/unc,
# where KIOSK01's administrative share C$ is this prefix's drive C:.
kiosk_share=$(sed -n 's/.*"\\\\\([^\\"]*\)\\\([^\\"]*\)\\.*/\1\t\2/p' "$work/blocks.tsv" | head -n 1)
if [[ -n $kiosk_share ]]; then
  mkdir -p "$WINEPREFIX/dosdevices/unc/${kiosk_share%%$'\t'*}"
  ln -sfn "$drive_c" "$WINEPREFIX/dosdevices/unc/${kiosk_share%%$'\t'*}/${kiosk_share#*$'\t'}"
fi

# A machine as the guide finds it: no task, no folders of ours, no WER keys
# (a run before this one left them), and Task Scheduler's service running.
wine_quiet net start schedule >/dev/null || true
wine_quiet schtasks /delete /tn "$task_name" /f >/dev/null || true
wine_quiet reg delete "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting" /f >/dev/null || true
rm -rf "$drive_c/Program Files/Zorva" "$drive_c/Program Files/Player" "$drive_c/ProgramData/Zorva"

# The unpacked zip, as far as the guide's lines use it.
zip=$work/zip
mkdir -p "$zip/x64"
cp "$bin/Zorvadog.exe" "$zip/x64/"
sed -e 's/$/\r/' "$root/kiosk/kiosk-task.xml" >"$zip/kiosk-task.xml"

# The kiosk's program, in the place the task names: Wine's own notepad stands
# in for the player (a program that does not echo the heartbeat, hence N, and
# that closes when asked). Its new version, which an update copies over it, is
# the same program with bytes of its own appended.
task_value() { xmllint --xpath "string(//*[local-name()='$1'])" "$root/kiosk/kiosk-task.xml"; }
task_command=$(task_value Command)
task_arguments=$(task_value Arguments)
player=$(sed -n 's/^[^"]*"\([^"]*\)".*/\1/p' <<<"$task_arguments")
unix_path() { # C:\a\b, %ProgramData%\a or \\KIOSK01\C$\a -> the prefix's file
  local path=$1
  if [[ -n $kiosk_share ]]; then path=${path/#\\\\${kiosk_share%%$'\t'*}\\${kiosk_share#*$'\t'}/C:}; fi
  path=${path//\\//}
  path=${path/\%ProgramData\%/C:/ProgramData}
  printf '%s/%s' "$drive_c" "${path#[Cc]:/}"
}
mkdir -p "$(dirname "$(unix_path "$player")")"
cp "$drive_c/windows/system32/notepad.exe" "$(unix_path "$player")"
{ cat "$drive_c/windows/system32/notepad.exe"; printf 'the new version'; } >"$zip/$(basename "${player//\\//}")"
watchdog_folder=$(unix_path "$(dirname "${task_command//\\//}")")
# The log is beside Zorvadog.exe, unless the settings file that the kiosk's
# guide has written there names a LogFolder.
log_file() {
  local folder
  folder=$(sed -n 's/^LogFolder=\(.*\)\r$/\1/p' "$watchdog_folder/Zorvadog.ini" 2>/dev/null)
  if [[ -n $folder ]]; then printf '%s/WatchDog.log' "$(unix_path "$folder")"
  else printf '%s/WatchDog.log' "$watchdog_folder"; fi
}
records() {
  local count
  count=$(grep -c -- "$1" "$(log_file)" 2>/dev/null) || true
  printf '%s' "${count:-0}"
}

# A line as typed at the prompt, in the zip's folder: a batch file holds it
# unchanged and hands on its exit code.
run_line() {
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$zip/line.cmd"
  (cd "$zip" && "$ZORVA_WINE" cmd /c line.cmd </dev/null 2>/dev/null)
}
wait_for_records() { # TEXT COUNT: up to 30 s for the log to hold COUNT records with TEXT
  local deadline=$((SECONDS + 30))
  until (($(records "$1") >= $2)); do
    ((SECONDS < deadline)) || return 1
    sleep 0.3
  done
}
the_log() { tr -d '\r' <"$(log_file)" 2>/dev/null | tail -n 12; }

# The task's action as Task Scheduler starts it, at the logon or by its
# repetition or schtasks /run; with IgnoreNew, nothing while its watchdog runs.
watchdog=""
task_start() {
  if [[ -n $watchdog ]] && kill -0 "$watchdog" 2>/dev/null; then return; fi
  local resumes
  resumes=$(records "Watchdog resume")
  printf '@"%s" %s\r\n@exit /b %%errorlevel%%\r\n' "$task_command" "$task_arguments" >"$zip/logon.cmd"
  (cd "$zip" && "$ZORVA_WINE" cmd /c logon.cmd </dev/null >/dev/null 2>&1) &
  watchdog=$!
  wait_for_records "Watchdog resume" $((resumes + 1)) || fail "the task's action guards no program: $(the_log)"
}
watchdog_ended() { # CODE...: the task's watchdog has ended with one of them
  local code=0
  wait "$watchdog" || code=$?
  watchdog=""
  [[ " $* " == *" $code "* ]] || fail "the watchdog ended with $code, not ${*// / or }"
}
# Wine's tasklist lists nothing; its wmic answers in UTF-16.
the_player_runs() {
  wine_quiet wmic process get name | iconv -f UTF-16 -t UTF-8 | tr -d '\r' |
    grep -qix "$(basename "${player//\\//}") *"
}

ran=() stood_in=() read_only=()
while IFS=$'\t' read -r page section shell line; do
  [[ -n $line ]] || continue
  # The kiosk's settings file, saved beside the watchdog as the guide says.
  if [[ $shell == ini && $page == "Running a kiosk for months" ]]; then
    mkdir -p "$watchdog_folder"
    printf '%s\r\n' "$line" >>"$watchdog_folder/Zorvadog.ini"
    continue
  fi
  if [[ $shell == powershell ]]; then
    read_only+=("PowerShell (Wine's powershell.exe runs nothing): $line")
    continue
  fi
  [[ $shell == cmd ]] || continue
  case $line in
    "taskkill /s "*" /im Zorvadog.exe")
      # A remote taskkill is forced: the watchdog ends at once, writes nothing,
      # and leaves the program running.
      [[ -n $watchdog ]] || fail "[$line] comes when no watchdog runs"
      ends=$(records "Watchdog end")
      wine_quiet taskkill /f /im Zorvadog.exe >/dev/null || fail "[$line]: no watchdog to end"
      # Windows' taskkill /f leaves the exit code 1, Wine's 0.
      watchdog_ended 0 1
      (($(records "Watchdog end") == ends)) || fail "[$line]: a watchdog ended by force wrote its end: $(the_log)"
      the_player_runs || fail "[$line]: the program ended with its watchdog"
      stood_in+=("by Wine's taskkill /f, as the kiosk runs it: $line") ;;
    "schtasks /run "*)
      if [[ $section == "When the watchdog was killed" ]]; then
        # The case the section is for: a watchdog ended by force.
        [[ -n $watchdog ]] || task_start
        wine_quiet taskkill /f /im Zorvadog.exe >/dev/null || true
        watchdog_ended 0 1
      fi
      task_start
      the_player_runs || fail "[$line]: no program runs"
      stood_in+=("by the task's action, as Task Scheduler starts it (Wine's taskschd runs no action): $line") ;;
    *" /s "*)
      read_only+=("needs a second machine: $line") ;;
    net\ user\ *)
      read_only+=("Wine's net has no user command: $line") ;;
    icacls\ *)
      read_only+=("Wine's icacls is a stub that changes nothing: $line") ;;
    powercfg\ *)
      read_only+=("Wine has no powercfg: $line") ;;
    "schtasks /change "*" /disable" | "schtasks /query "* | "schtasks /end "*)
      read_only+=("Wine's schtasks has no /disable, /query or /end: $line") ;;
    "echo "*"> \""*.hold\")
      # The hold: the program closes, and the record follows its end.
      holds=$(records "Watchdog hold")
      run_line "$line" >/dev/null || fail "[$line] failed"
      hold_file=$(sed -n 's/^echo .*> "\(.*\)"$/\1/p' <<<"$line")
      [[ -f $(unix_path "$hold_file") ]] || fail "[$line] made no hold file"
      hold_text=$(sed -n 's/^echo \(.*\)> ".*$/\1/p' <<<"$line")
      wait_for_records "Watchdog hold .* --> $hold_text, Process handle: " $((holds + 1)) ||
        fail "[$line]: no hold record: $(the_log)"
      the_player_runs && fail "[$line]: the program runs during the hold"
      ran+=("$line") ;;
    "find \"Watchdog hold\" "*)
      output=$(run_line "$line" | tr -d '\r') || fail "[$line] found nothing"
      [[ $output == *"Watchdog hold"*"--> $hold_text, Process handle: "* ]] || fail "[$line] shows [$output]"
      ran+=("$line") ;;
    "del \""*.hold\")
      releases=$(records "Watchdog release") resumes=$(records "Watchdog resume")
      run_line "$line" >/dev/null || fail "[$line] failed"
      [[ ! -e $(unix_path "$(sed -n 's/^del "\(.*\)"$/\1/p' <<<"$line")") ]] || fail "[$line] left the hold file"
      wait_for_records "Watchdog release .* --> Held " $((releases + 1)) || fail "[$line]: no release record: $(the_log)"
      wait_for_records "Watchdog resume" $((resumes + 1)) || fail "[$line]: the program was not started again: $(the_log)"
      the_player_runs || fail "[$line]: no program runs after the release"
      ran+=("$line") ;;
    "set /a 0x"*)
      # At the prompt, not in a batch file, set /a shows its result.
      expected=$((16#${line#set /a 0x}))
      output=$(printf '%s\r\n' "$line" | (cd "$zip" && "$ZORVA_WINE" cmd 2>/dev/null) | tr -d '\r')
      [[ $output == *">$expected"* ]] || fail "[$line] does not show $expected: $output"
      ran+=("$line") ;;
    mkdir\ *)
      run_line "$line" >/dev/null || fail "[$line] failed"
      folder=$(sed -n 's/^mkdir "\(.*\)"$/\1/p' <<<"$line")
      [[ -d $(unix_path "$folder") ]] || fail "[$line] made no folder $folder"
      ran+=("$line") ;;
    copy\ *)
      run_line "$line" >/dev/null || fail "[$line] failed"
      target=$(sed -n 's/^copy \(\/y \)\?[^ ]* "\(.*\)"$/\2/p' <<<"$line")
      source=$(sed -n 's/^copy \(\/y \)\?\([^ ]*\) .*/\2/p' <<<"$line")
      cmp -s "$zip/${source//\\//}" "$(unix_path "$target")/$(basename "${source//\\//}")" ||
        fail "[$line] did not copy $source"
      ran+=("$line") ;;
    "reg add "*)
      run_line "$line" >/dev/null || fail "[$line] failed"
      key=$(sed -n 's/^reg add "\([^"]*\)".*/\1/p' <<<"$line")
      name=$(sed -n 's/.* \/v \([^ ]*\) .*/\1/p' <<<"$line")
      type=$(sed -n 's/.* \/t \([^ ]*\) .*/\1/p' <<<"$line")
      data=$(sed -n 's/.* \/d \("[^"]*"\|[^ ]*\) .*/\1/p' <<<"$line" | tr -d '"')
      data=${data//%ProgramData%/C:\\ProgramData}
      [[ $type == REG_DWORD ]] && data=$(printf '0x%x' "$data")
      shown=$(wine_quiet reg query "$key" /v "$name" | tr -d '\r')
      [[ $shown == *"$name"*"$type"*"$data"* ]] || fail "[$line]: reg query shows [$shown]"
      ran+=("$line") ;;
    "reg delete "*" /f")
      run_line "$line" >/dev/null || fail "[$line] failed"
      key=$(sed -n 's/^reg delete "\([^"]*\)".*/\1/p' <<<"$line")
      ! wine_quiet reg query "$key" >/dev/null || fail "[$line]: the key is still there"
      ran+=("$line") ;;
    msiexec\ *)
      read_only+=("the MSI's own test installs, upgrades and removes it under Wine (Installer.MsiInstallsUpgradesAndRemovesUnderWine): $line") ;;
    signtool\ *)
      read_only+=("signtool is not Windows' own (the Windows SDK has it): $line") ;;
    "schtasks /create /tn "*" /xml "*)
      run_line "$line" >/dev/null || fail "[$line] failed: Wine's schtasks did not take the task"
      # Wine keeps only the task's settings (its triggers, principal and
      # actions are stubs there): those must have come through.
      stored=$(cat "$drive_c/windows/system32/tasks/$(sed -n 's/.*\/tn "\([^"]*\)".*/\1/p' <<<"$line")" 2>/dev/null || true)
      for setting in "<ExecutionTimeLimit>PT0S<" "<DisallowStartIfOnBatteries>false<" \
                     "<StopIfGoingOnBatteries>false<" "<MultipleInstancesPolicy>IgnoreNew<"; do
        [[ $stored == *"$setting"* ]] || fail "[$line]: the registered task lacks $setting"
      done
      ran+=("$line")
      # The guide's layout: the evidence goes where the kiosk account may write.
      [[ $(log_file) == "$drive_c/ProgramData/"* ]] ||
        fail "the kiosk's settings file leaves the log beside the watchdog, under Program Files"
      # The logon the task waits for.
      task_start ;;
    "schtasks /change /tn "*" /enable")
      run_line "$line" >/dev/null || fail "[$line] failed"
      ran+=("$line") ;;
    "taskkill /im Zorvadog.exe")
      [[ -n $watchdog ]] || fail "[$line] comes when no watchdog runs"
      stopped=$(records "Watchdog end .* Stopped")
      run_line "$line" >/dev/null || fail "[$line] failed"
      wait_for_records "Watchdog end .* Stopped" $((stopped + 1)) || fail "[$line]: no Stopped record: $(the_log)"
      watchdog_ended 0
      the_player_runs || fail "[$line]: the program ended with its watchdog"
      ran+=("$line") ;;
    *)
      fail "a command of the guide that no test runs and no reason keeps from running: [$line]" ;;
  esac
done <"$work/blocks.tsv"

echo "Run under Wine as written (${#ran[@]}):"
printf '  %s\n' "${ran[@]}"
echo "Stood in for (${#stood_in[@]}):"
printf '  %s\n' "${stood_in[@]}"
echo "Checked by reading (${#read_only[@]}):"
printf '  %s\n' "${read_only[@]}"
if ((failed)); then exit 1; fi
