#!/usr/bin/env bash
# Fails when the front page and the manual in docs/ no longer hold together:
# a relative link (a page, a picture, a file) that leads nowhere, an anchor
# that no heading of its page makes, a page of docs/ that the front page does
# not list, or exit statuses of the exit-status page that differ from what
# the programs' --help says.
#   usage: tests/docs_check.sh ROOT SCAN_PROGRAM CROSS_PROGRAM
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 ROOT SCAN_PROGRAM CROSS_PROGRAM" >&2; exit 2; }
root=$1
fail=0

# GitHub's anchor of a heading: lower case, punctuation but '-' and '_'
# dropped, blanks made '-'.
slugs() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

for page in "$root"/README.md "$root"/docs/*.md; do
  dir=$(dirname "$page")
  # Inline links and pictures, ](target), outside indented code.
  while IFS= read -r target; do
    case $target in http://* | https://* | mailto:*) continue ;; esac
    file=${target%%#*}
    anchor=
    [ "$file" = "$target" ] || anchor=${target#*#}
    [ -n "$file" ] && path=$dir/$file || path=$page
    if [ ! -e "$path" ]; then
      echo "$page: the link '$target' leads to no file" >&2
      fail=1
    elif [ -n "$anchor" ] && ! slugs "$path" | grep -qxF "$anchor"; then
      echo "$page: no heading of $file makes the anchor '#$anchor'" >&2
      fail=1
    fi
  done < <(grep -v '^    ' "$page" | grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//')
done

for page in "$root"/docs/*.md; do
  name=docs/$(basename "$page")
  grep -qF "]($name)" "$root/README.md" || {
    echo "$root/README.md: the front page does not list $name" >&2
    fail=1
  }
done

# The paragraph "Exit status: ..." of each program's --help, in the page's
# words (line breaks apart).
text=$(tr '\n' ' ' < "$root/docs/exit-status.md" | tr -s ' ')
for program in "$2" "$3"; do
  want=$("$program" --help | sed -n '/^Exit status:/,/^$/p' | tr '\n' ' ' | tr -s ' ')
  want=${want% }
  [ -n "$want" ] || { echo "$0: '$program --help' says no exit status" >&2; exit 2; }
  case $text in
    *"$want"*) ;;
    *) echo "$root/docs/exit-status.md: not the exit status of '$program --help': $want" >&2
       fail=1 ;;
  esac
done
exit $fail
