#!/bin/sh
# A manual page and its program's --help name the same options, long and
# short.
#   man_matches_help.sh PROGRAM PAGE
set -eu
options() { grep -oE -- '(--[a-z][a-z-]*[a-z]|(^|[ ,])-[a-zA-Z]([ ,]|$))' | tr -d ' ,' | sort -u; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$1" --help | options > "$dir/help"
sed 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g' "$2" | options > "$dir/page"
if ! cmp -s "$dir/help" "$dir/page"; then
  echo "$(basename "$2") and $(basename "$1") --help disagree (< only in --help, > only in the page):"
  diff "$dir/help" "$dir/page" || true
  exit 1
fi
