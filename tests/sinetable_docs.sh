#!/usr/bin/env bash
# Fails when the manual's tables of the sinusoid (docs/cycle.md) are not what
# the table tool prints now: every table row of the tool's output must stand
# in the page, in the same order.
#   usage: tests/sinetable_docs.sh TOOL PAGE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 TOOL PAGE" >&2; exit 2; }
[ -r "$2" ] || { echo "$0: cannot read '$2'" >&2; exit 2; }
want=$("$1" | grep '^| [0-4] ') || { echo "$0: '$1' failed" >&2; exit 2; }
have=$(grep -F -x -f <(printf '%s\n' "$want") "$2" || true)
if [ "$want" != "$have" ]; then
  echo "$0: the sinusoid tables of '$2' differ from what '$1' prints:" >&2
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$have") >&2 || true
  exit 1
fi
