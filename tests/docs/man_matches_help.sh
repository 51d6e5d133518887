#!/bin/sh
# A manual page and its program's --help name the same long options.
#   man_matches_help.sh PROGRAM PAGE
set -eu
options() { grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$1" --help | options > "$dir/help"
sed 's/\\-/-/g; s/\\f[BIRP]//g' "$2" | options > "$dir/page"
if ! cmp -s "$dir/help" "$dir/page"; then
  echo "$(basename "$2") and $(basename "$1") --help disagree (< only in --help, > only in the page):"
  diff "$dir/help" "$dir/page" || true
  exit 1
fi
