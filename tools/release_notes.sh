#!/bin/sh
# The release notes of the newest version, in Markdown, from a Debian
# changelog: its first entry's items.
#   tools/release_notes.sh CHANGELOG
set -eu
awk '
  NR == 1 { match($0, /\(([^)]*)\)/); print "# ZOT WiFi-Q8R Firmware Update " substr($0, RSTART + 1, RLENGTH - 2); print ""; next }
  /^ -- / { exit }
  /^  \* / { sub(/^  \* /, "- "); print; next }
  /^    / { sub(/^    /, "  "); print }
' "${1:?changelog}"
