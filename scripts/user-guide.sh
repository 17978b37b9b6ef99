#!/usr/bin/env bash
# Prints the user guide, which ships as README.txt: README.md's list of the two programs and the
# user's pages of docs/, in the order a user reads them, less the developer's notes.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# Callers that named README.md itself get the folder that holds it.
if [[ -f $root ]]; then root=$(dirname "$root"); fi
cd "$root"

# The user's pages, in the order of README.txt.
pages=(watchdog.md keeping.md settings.md kiosk.md fleet.md eventlog.md commander.md)
files=(README.md)
for page in "${pages[@]}"; do files+=("docs/$page"); done

# Of each file, every stretch from a line "<!-- user-guide:begin -->" to the
# next "<!-- user-guide:end -->", less the developer's notes within it, which
# run from "<!-- developer:begin -->" to "<!-- developer:end -->". README.txt
# ships alone: a link to one of these pages or to a heading becomes its text
# (the text names the section), and a link to a file of the source would lead
# nowhere, so the guide may hold none.
awk -v pages=" ${pages[*]} " '
  function fail(text) { print "user guide: " FILENAME ":" FNR ": " text > "/dev/stderr"; failed = 1 }
  function page_link(target) {
    sub(/^docs\//, "", target)
    sub(/#.*$/, "", target)
    return target == "" || index(pages, " " target " ") > 0
  }
  # Each link on the line to a page of the guide, as its text.
  function unlink(line,   out, link, text, target) {
    out = ""
    while (match(line, /\[[^]]*\]\([^)]*\)/)) {
      link = substr(line, RSTART, RLENGTH)
      text = link; sub(/\]\(.*$/, "", text); text = substr(text, 2)
      target = link; sub(/^.*\]\(/, "", target); target = substr(target, 1, length(target) - 1)
      if (target ~ /^https?:/) out = out substr(line, 1, RSTART + RLENGTH - 1)
      else {
        if (!page_link(target)) fail("a link to a file that is not in the zip: " target)
        out = out substr(line, 1, RSTART - 1) text
      }
      line = substr(line, RSTART + RLENGTH)
    }
    if (line ~ /\]\(/) fail("a link that is not on one line")
    return out line
  }
  FNR == 1 { if (guide) fail("the last user-guide:begin of the file before has no end"); guide = 0; developer = 0 }
  /^<!-- user-guide:begin -->$/ { if (guide) fail("user-guide:begin inside the user guide"); guide = 1; found = 1; next }
  /^<!-- user-guide:end -->$/   { if (!guide || developer) fail("user-guide:end out of place"); guide = 0; next }
  /^<!-- developer:begin -->$/  { if (!guide || developer) fail("developer:begin out of place"); developer = 1; next }
  /^<!-- developer:end -->$/    { if (!developer) fail("developer:end without a begin"); developer = 0; next }
  guide && !developer { print unlink($0) }
  END {
    if (guide) fail("the last user-guide:begin has no end")
    if (!found) fail("no user-guide markers")
    exit failed
  }
' "${files[@]}"
