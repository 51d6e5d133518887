#!/bin/sh
# The committed character widths are what their generator makes from the
# Unicode data that the file names; not compared (77) where this Python
# carries other data.
#   character_widths_made.sh SOURCE_DIR
set -eu
made=$(mktemp)
trap 'rm -f "$made"' EXIT
have=$(python3 -c 'import unicodedata; print(unicodedata.unidata_version)')
want=$(sed -n '1s/.*from Unicode \([0-9.]*\);.*/\1/p' "$1/cli/uCharacterWidths.cpp")
if [ "$have" != "$want" ]; then
  echo "this Python carries Unicode $have, cli/uCharacterWidths.cpp was made from $want: not compared"
  exit 77
fi
python3 "$1/tools/make_character_widths.py" "$made"
if ! cmp -s "$made" "$1/cli/uCharacterWidths.cpp"; then
  echo "cli/uCharacterWidths.cpp is not what tools/make_character_widths.py makes; run it:"
  diff "$made" "$1/cli/uCharacterWidths.cpp" | head -20
  exit 1
fi
