#!/bin/sh
# The user guide's paragraph on exit statuses names every status that
# --help lists for a run.
#   guide_names_exit_statuses.sh PROGRAM GUIDE
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$1" --help | awk '/^Exit status/ { on = !done; done = 1; next } /^$/ { on = 0 } on && /^  [0-9]/ { print $1 }' |
  sort -u >"$dir/help"
[ -s "$dir/help" ] || { echo "$(basename "$1") --help lists no exit status"; exit 1; }
awk '/^Exit status:/ { on = 1 } on && /^$/ { exit } on' "$2" | grep -oE '[0-9]+' | sort -u >"$dir/guide"
missing=$(comm -23 "$dir/help" "$dir/guide")
if [ -n "$missing" ]; then
  echo "$(basename "$2") does not name these exit statuses of --help:" $missing
  exit 1
fi
