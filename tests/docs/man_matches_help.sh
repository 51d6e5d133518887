#!/bin/sh
# A manual page and its program's --help name the same options, long and
# short, and the same exit statuses.
#   man_matches_help.sh PROGRAM PAGE
set -eu
options() { grep -oE -- '(--[a-z][a-z-]*[a-z]|(^|[ ,])-[a-zA-Z]([ ,]|$))' | tr -d ' ,' | sort -u; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$1" --help >"$dir/help-text"
sed 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g' "$2" >"$dir/page-text"
disagree() {
  echo "$(basename "$2") and $(basename "$1") --help disagree on $3 (< only in --help, > only in the page):"
  diff "$dir/help" "$dir/page" || true
  exit 1
}
options <"$dir/help-text" >"$dir/help"
options <"$dir/page-text" >"$dir/page"
cmp -s "$dir/help" "$dir/page" || disagree "$1" "$2" options
awk '/^Exit status/ { on = 1 } on && /^  [0-9]/ { print $1 }' "$dir/help-text" | sort -u >"$dir/help"
awk '/^\.SH EXIT STATUS/ { on = 1; next } /^\.SH/ { on = 0 } on && /^\.B [0-9]/ { print $2 }' "$dir/page-text" |
  sort -u >"$dir/page"
cmp -s "$dir/help" "$dir/page" || disagree "$1" "$2" "exit statuses"
