#!/usr/bin/env bash
# The kiosk's task definition (kiosk/kiosk-task.xml): of Task Scheduler's task schema, with
# the settings the guide promises, read back by xmllint, and the same as the guide's PowerShell form.
set -euo pipefail
root=${1:?usage: task_definition_test.sh SOURCE_FOLDER}
task=$root/kiosk/kiosk-task.xml
failed=0
fail() { echo "FAILED: $*"; failed=1; }

if ! xmllint --noout --schema "$root/tests/kiosk/task-schema.xsd" "$task"; then
  fail "kiosk-task.xml is not of Task Scheduler's task schema (above)"
fi

# A path of element names below Task, each matched by its local name: the
# task schema's namespace needs no prefix then.
xpath() {
  local path="/*[local-name()='Task']" step
  local -a steps
  IFS=/ read -ra steps <<<"$1"
  for step in "${steps[@]}"; do
    case $step in
      @* | '*') path+="/$step" ;;
      *) path+="/*[local-name()='$step']" ;;
    esac
  done
  printf '%s' "$path"
}
value() { xmllint --xpath "string($(xpath "$1"))" "$task"; }
count() { xmllint --xpath "count($(xpath "$1"))" "$task"; }

# The guide's PowerShell form of the same task: the block that registers it.
powershell=$(bash "$root/scripts/user-guide.sh" "$root" |
  awk '/^ *```powershell$/ { block = ""; inside = 1; next }
       inside && /^ *```$/ { inside = 0; if (block ~ /Register-ScheduledTask/) printf "%s", block; next }
       inside { block = block $0 "\n" }')
if [[ -z $powershell ]]; then fail "the guide has no PowerShell block with Register-ScheduledTask"; fi

# Each setting: where the file has it, its value, and what the PowerShell form
# says for it (empty where that form keeps the default, which is the value).
settings=(
  "Settings/ExecutionTimeLimit|PT0S|-ExecutionTimeLimit 0"
  "Settings/DisallowStartIfOnBatteries|false|-AllowStartIfOnBatteries"
  "Settings/StopIfGoingOnBatteries|false|-DontStopIfGoingOnBatteries"
  "Settings/MultipleInstancesPolicy|IgnoreNew|-MultipleInstances IgnoreNew"
  "Settings/RestartOnFailure/Interval|PT1M|-RestartInterval (New-TimeSpan -Minutes 1)"
  "Settings/RestartOnFailure/Count|255|-RestartCount 255"
  "Settings/Priority|5|-Priority 5"
  "Settings/Enabled|true|"
  "Settings/AllowStartOnDemand|true|"
  "Triggers/LogonTrigger/Enabled|true|"
  "Triggers/LogonTrigger/UserId|kiosk|-AtLogOn -User 'kiosk'"
  "Principals/Principal/UserId|kiosk|-User 'kiosk' -RunLevel"
  "Principals/Principal/LogonType|InteractiveToken|"
  "Principals/Principal/RunLevel|LeastPrivilege|-RunLevel Limited"
  "Actions/Exec/Command|C:\\Program Files\\Zorva\\Zorvadog.exe|-Execute 'C:\\Program Files\\Zorva\\Zorvadog.exe'"
  "Actions/Exec/Arguments|/LNMR 10 \"C:\\Program Files\\Player\\player.exe\" /fullscreen|-Argument '/LNMR 10 \"C:\\Program Files\\Player\\player.exe\" /fullscreen'"
)
for row in "${settings[@]}"; do
  IFS='|' read -r path expected in_powershell <<<"$row"
  actual=$(value "$path")
  if [[ $actual != "$expected" ]]; then fail "$path is [$actual], not [$expected]"; fi
  if [[ -n $in_powershell && $powershell != *"$in_powershell"* ]]; then
    fail "the guide's PowerShell form lacks [$in_powershell] for $path"
  fi
done

# One trigger, one action, run as the one principal, which is the trigger's user.
[[ $(count "Triggers/*") == 1 ]] || fail "the task has $(count "Triggers/*") triggers, not the logon trigger alone"
[[ $(count "Actions/*") == 1 ]] || fail "the task has $(count "Actions/*") actions, not one"
[[ $(value "Actions/@Context") == "$(value "Principals/Principal/@id")" ]] ||
  fail "the action runs as [$(value "Actions/@Context")], not as the principal [$(value "Principals/Principal/@id")]"
[[ $(value "Triggers/LogonTrigger/UserId") == "$(value "Principals/Principal/UserId")" ]] ||
  fail "the logon of one account starts the task as another"

# The kiosk's letters: R keeps the program running; S and I would show boxes
# and popups on a screen that nobody attends.
letters=$(value "Actions/Exec/Arguments" | awk '{ print toupper($1) }')
[[ $letters == /*R* ]] || fail "the watchdog's letters $letters lack R"
[[ $letters != *S* && $letters != *I* ]] || fail "the watchdog's letters $letters show boxes or popups (S, I)"

if ((failed)); then exit 1; fi
echo "kiosk-task.xml: of the task schema; ${#settings[@]} settings read back as the guide has them, in both its forms"
