#!/usr/bin/env bash
# The kiosk's task definition (kiosk/kiosk-task.xml): of Task Scheduler's task schema, with
# the settings the guide promises, read back by xmllint, and the same as the guide's PowerShell form;
# and the guide's Shell Launcher configuration, of Shell Launcher's schema, for the same command line.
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
  "Triggers/LogonTrigger/Repetition/Interval|PT5M|Interval = 'PT5M'"
  "Principals/Principal/UserId|kiosk|New-ScheduledTaskPrincipal -UserId 'kiosk'"
  "Principals/Principal/LogonType|InteractiveToken|-LogonType Interactive"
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

# The repetition runs for as long as the logon's trigger holds: a Duration
# would end it (and StopAtDurationEnd the watchdog with it).
for element in Duration StopAtDurationEnd; do
  [[ $(count "Triggers/LogonTrigger/Repetition/$element") == 0 ]] ||
    fail "the logon trigger's repetition has a $element: it would stop starting a dead watchdog again"
done
[[ $powershell == *'$trigger.Repetition = '* && $powershell != *Duration* ]] ||
  fail "the guide's PowerShell form gives the logon trigger no repetition, or one that ends"
[[ $powershell == *'-Principal $principal'* ]] || fail "the guide's PowerShell form registers the task without its principal"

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

# The guide's Shell Launcher configuration: of Shell Launcher's schema, the
# task's command line as its shell, a watchdog stopped on purpose (0) or given
# a command line it cannot use (2) left stopped, and any other end restarted.
guide_xml() { # the guide's xml blocks that hold TEXT, each as one document
  bash "$root/scripts/user-guide.sh" "$root" |
    awk -v text="$1" '/^ *```xml$/ { block = ""; inside = 1; next }
         inside && /^ *```$/ { inside = 0; if (index(block, text)) printf "%s", block; next }
         inside { sub(/^ +/, ""); block = block $0 "\n" }'
}
launcher=$(mktemp)
trap 'rm -f "$launcher"' EXIT
guide_xml ShellLauncherConfiguration >"$launcher"
if [[ ! -s $launcher ]]; then
  fail "the guide has no Shell Launcher configuration"
elif ! xmllint --noout --schema "$root/tests/kiosk/shell-launcher-schema.xsd" "$launcher"; then
  fail "the guide's Shell Launcher configuration is not of Shell Launcher's schema (above)"
else
  launched() { xmllint --xpath "string(//*[local-name()='Profile']/*[local-name()='Shell']$1)" "$launcher"; }
  [[ $(launched /@Shell) == "\"$(value Actions/Exec/Command)\" $(value Actions/Exec/Arguments)" ]] ||
    fail "Shell Launcher's shell [$(launched /@Shell)] is not the task's command line"
  for row in "0|DoNothing" "2|DoNothing"; do
    IFS='|' read -r code action <<<"$row"
    actual=$(launched "/*[local-name()='ReturnCodeActions']/*[@ReturnCode='$code']/@Action")
    [[ $actual == "$action" ]] || fail "Shell Launcher's action for exit code $code is [$actual], not $action"
  done
  [[ $(launched "/*[local-name()='DefaultAction']/@Action") == RestartShell ]] ||
    fail "Shell Launcher does not start a watchdog that was killed again (DefaultAction RestartShell)"
fi

# The guide's example of an Arguments line with an address: XML, whose & is
# written &amp;, so that Task Scheduler takes the file.
arguments=$(guide_xml '<Arguments>')
if ! parsed=$(xmllint --xpath 'string(/Arguments)' - <<<"$arguments" 2>&1) || [[ $parsed != *'&'* ]]; then
  fail "the guide's Arguments example is not XML with an & in it: $parsed"
fi

if ((failed)); then exit 1; fi
echo "kiosk-task.xml: of the task schema; ${#settings[@]} settings read back as the guide has them, in both its forms; the guide's Shell Launcher configuration of its schema"
