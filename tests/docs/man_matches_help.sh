#!/bin/sh
# A manual page and its program's --help name the same options, long and
# short, and the same exit statuses, each in the same words.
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
# One line per status: "10 the serial port is not ready", the words joined
# as a reader sees them (the page's font macros and its full stop dropped).
# --help's first list is that of a run.
awk '/^Exit status/ { on = !done; done = 1; next } /^$/ { on = 0 }
     on && /^  [0-9]/ { if (line) print line; line = $0; next }
     on && line != "" { line = line " " $0 }
     END { if (line) print line }' "$dir/help-text" >"$dir/help"
awk '/^\.SH EXIT STATUS/ { on = 1; next } /^\.SH/ || /^\.PP/ { on = 0 }
     on && /^\.TP/ { if (line) print line; line = ""; next }
     on && /^\.B [0-9]/ { line = $2; next }
     on && line != "" { sub(/^\.BR? /, ""); line = line " " $0 }
     END { if (line) print line }' "$dir/page-text" | sed 's/ ,/,/g; s/\.$//' >"$dir/page"
for list in help page; do tr -s ' ' <"$dir/$list" | sed 's/^ //' | sort -n >"$dir/$list.sorted"; done
mv "$dir/help.sorted" "$dir/help"
mv "$dir/page.sorted" "$dir/page"
cmp -s "$dir/help" "$dir/page" || disagree "$1" "$2" "exit statuses"
