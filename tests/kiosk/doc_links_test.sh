#!/usr/bin/env bash
# Every relative link of the project's Markdown files leads to a file that exists and, with a
# "#heading", to a heading of that page: pages move and headings change, and a link left behind fails here.
set -euo pipefail
root=${1:?usage: doc_links_test.sh SOURCE_FOLDER}
cd "$root"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mapfile -t pages < <(find . \( -name build -o -name dist -o -name .git \) -prune -o -name '*.md' -print |
  sed 's|^\./||' | sort)
((${#pages[@]} > 0)) || { echo "FAILED: no Markdown files under $root"; exit 1; }

# Of each page, outside fenced blocks and code spans: every heading's anchor as
# GitHub makes it (lower case, punctuation dropped, blanks as hyphens, a repeat
# numbered "-1", "-2", ...), and every link "[text](target)", which must lie on
# one line for this check to follow it.
found=$(awk '
  FNR == 1 { fenced = 0; delete seen }
  /^ *```/ { fenced = !fenced; next }
  fenced { next }
  /^#+ / {
    slug = $0
    sub(/^#+ +/, "", slug); sub(/ +#* *$/, "", slug)
    slug = tolower(slug)
    gsub(/[]!"#$%&'"'"'()*+,.\/:;<=>?@[\\^`{|}~]/, "", slug)
    gsub(/ /, "-", slug)
    anchor = slug
    if (seen[slug]++) anchor = slug "-" (seen[slug] - 1)
    print "anchor\t" FILENAME "\t" anchor
  }
  {
    line = $0
    gsub(/`[^`]*`/, "", line)
    while (match(line, /\[[^]]*\]\([^)]*\)/)) {
      link = substr(line, RSTART, RLENGTH)
      sub(/^.*\]\(/, "", link)
      print "link\t" FILENAME ":" FNR "\t" substr(link, 1, length(link) - 1)
      line = substr(line, RSTART + RLENGTH)
    }
    if (line ~ /\]\(/) print "split\t" FILENAME ":" FNR
  }
' "${pages[@]}")

checked=0
while IFS=$'\t' read -r kind where target; do
  case $kind in
    split) fail "$where: a link split over lines (keep each link on one line)"; continue ;;
    link) ;;
    *) continue ;;
  esac
  case $target in
    http://* | https://* | mailto:*) continue ;;
  esac
  checked=$((checked + 1))
  page=${where%:*}
  path=${target%%#*}
  heading=
  [[ $target == *"#"* ]] && heading=${target#*#}
  if [[ -z $path ]]; then
    file=$page
  else
    file=$(realpath -m --relative-to=. "$(dirname "$page")/$path")
    if [[ ! -e $file ]]; then fail "$where: [$target] leads to no file ($file)"; continue; fi
  fi
  if [[ -n $heading && $file == *.md ]] &&
     ! grep -qxF "anchor"$'\t'"$file"$'\t'"$heading" <<<"$found"; then
    fail "$where: [$target]: $file has no heading #$heading"
  fi
done <<<"$found"

if ((failed)); then exit 1; fi
echo "${#pages[@]} Markdown files: $checked relative links, each to a file and heading that exist"
