#!/usr/bin/env bash
# Runs the user guide's Command Prompt lines under Wine, as written, where Wine has the command,
# in a prefix of their own (build/wine-kiosk); every other command must be one checked by reading.
set -euo pipefail
root=${1:?usage: guide_commands_test.sh SOURCE_FOLDER FOLDER_OF_THE_X86_64_PROGRAMS}
bin=${2:?usage: guide_commands_test.sh SOURCE_FOLDER FOLDER_OF_THE_X86_64_PROGRAMS}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorva-guide.XXXXXX")
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Every line of every fenced block of the guide, with its page (the title of
# one of the user's pages) and the block's shell: "cmd", "powershell", "ini",
# ... or "" for a block that names none.
bash "$root/scripts/user-guide.sh" "$root" >"$work/guide.md"
awk '/^ *```/ { if (inside) { inside = 0 } else { inside = 1; shell = $0; sub(/^ *```/, "", shell) } next }
     !inside && /^# / { section = substr($0, 3) }
     inside { line = $0; sub(/^ +/, "", line); sub(/\r$/, "", line); print section "\t" shell "\t" line }' \
  "$work/guide.md" >"$work/blocks.tsv"

# A command in a block that does not say its shell: the reader cannot know
# whether to type it into cmd.exe or into PowerShell.
if unshell=$(awk -F'\t' '$2 == "" && $3 ~ /^(schtasks|taskkill|reg|icacls|powercfg|mkdir|copy|set|New-|Get-|Register-|Start-|Remove-)/' "$work/blocks.tsv") &&
   [[ -n $unshell ]]; then
  fail "commands in a block that names no shell:"$'\n'"$unshell"
fi
task_name=$(awk -F'\t' '$2 == "cmd" && $3 ~ /^schtasks \/create / { print $3 }' "$work/blocks.tsv" |
  sed -n 's/.*\/tn "\([^"]*\)".*/\1/p' | head -n 1)

export ZORVA_WINEPREFIX=$root/build/wine-kiosk
source "$root/scripts/wine-env.sh"
zorva_wine_prepare
stop_wine() { "$ZORVA_WINESERVER" -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap stop_wine EXIT
"$ZORVA_WINESERVER" -p >/dev/null 2>&1 </dev/null &
"$ZORVA_WINE" wineboot -u >/dev/null 2>&1 </dev/null || true
drive_c=$WINEPREFIX/drive_c
wine_quiet() { "$ZORVA_WINE" "$@" </dev/null 2>/dev/null; }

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
# in for the player (a program that does not echo the heartbeat, hence N).
task_value() { xmllint --xpath "string(//*[local-name()='$1'])" "$root/kiosk/kiosk-task.xml"; }
task_command=$(task_value Command)
task_arguments=$(task_value Arguments)
player=$(sed -n 's/^[^"]*"\([^"]*\)".*/\1/p' <<<"$task_arguments")
unix_path() { # C:\a\b -> the prefix's file
  local path=${1//\\//}
  path=${path/\%ProgramData\%/C:/ProgramData}
  printf '%s/%s' "$drive_c" "${path#[Cc]:/}"
}
mkdir -p "$(dirname "$(unix_path "$player")")"
cp "$drive_c/windows/system32/notepad.exe" "$(unix_path "$player")"
watchdog_folder=$(unix_path "$(dirname "${task_command//\\//}")")
# The log is beside Zorvadog.exe, unless the settings file that the kiosk's
# guide has written there names a LogFolder.
log_file() {
  local folder
  folder=$(sed -n 's/^LogFolder=\(.*\)\r$/\1/p' "$watchdog_folder/Zorvadog.ini" 2>/dev/null)
  if [[ -n $folder ]]; then printf '%s/WatchDog.log' "$(unix_path "$folder")"
  else printf '%s/WatchDog.log' "$watchdog_folder"; fi
}

# A line as typed at the prompt, in the zip's folder: a batch file holds it
# unchanged and hands on its exit code.
run_line() {
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$zip/line.cmd"
  (cd "$zip" && "$ZORVA_WINE" cmd /c line.cmd </dev/null 2>/dev/null)
}
wait_for_record() { # TEXT: up to 30 s for the log to hold it
  local deadline=$((SECONDS + 30)) log
  log=$(log_file)
  until grep -q -- "$1" "$log" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.3
  done
}

ran=() read_only=()
watchdog=""
while IFS=$'\t' read -r section shell line; do
  [[ -n $line ]] || continue
  # The kiosk's settings file, saved beside the watchdog as the guide says.
  if [[ $shell == ini && $section == "Running a kiosk for months" ]]; then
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
    *" /s "*)
      read_only+=("needs a second machine: $line") ;;
    icacls\ *)
      read_only+=("Wine's icacls is a stub that changes nothing: $line") ;;
    powercfg\ *)
      read_only+=("Wine has no powercfg: $line") ;;
    "schtasks /change "*" /disable" | "schtasks /run "* | "schtasks /query "* | "schtasks /end "*)
      read_only+=("Wine's schtasks has no /disable, /run, /query or /end: $line") ;;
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
      target=$(sed -n 's/^copy [^ ]* "\(.*\)"$/\1/p' <<<"$line")
      source=$(sed -n 's/^copy \([^ ]*\) .*/\1/p' <<<"$line")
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
      # The logon the task waits for: its action, as Task Scheduler starts it.
      printf '@"%s" %s\r\n@exit /b %%errorlevel%%\r\n' "$task_command" "$task_arguments" >"$zip/logon.cmd"
      (cd "$zip" && "$ZORVA_WINE" cmd /c logon.cmd </dev/null >/dev/null 2>&1) &
      watchdog=$!
      wait_for_record "Watchdog resume" || fail "the task's action guards no program: $(cat "$(log_file)" 2>/dev/null)" ;;
    "schtasks /change /tn "*" /enable")
      run_line "$line" >/dev/null || fail "[$line] failed"
      ran+=("$line") ;;
    "taskkill /im Zorvadog.exe")
      [[ -n $watchdog ]] || fail "[$line] comes before the task that starts the watchdog"
      run_line "$line" >/dev/null || fail "[$line] failed"
      wait_for_record "Watchdog end .* Stopped" || fail "[$line]: no Stopped record: $(cat "$(log_file)" 2>/dev/null)"
      code=0
      wait "$watchdog" || code=$?
      [[ $code == 0 ]] || fail "[$line]: the watchdog ended with $code, not 0"
      ran+=("$line") ;;
    "taskkill /im "*)
      # It finds the program running: the stopped watchdog left it so.
      run_line "$line" >/dev/null || fail "[$line] found no program to close"
      ran+=("$line") ;;
    *)
      fail "a command of the guide that no test runs and no reason keeps from running: [$line]" ;;
  esac
done <"$work/blocks.tsv"

echo "Run under Wine as written (${#ran[@]}):"
printf '  %s\n' "${ran[@]}"
echo "Checked by reading (${#read_only[@]}):"
printf '  %s\n' "${read_only[@]}"
if ((failed)); then exit 1; fi
