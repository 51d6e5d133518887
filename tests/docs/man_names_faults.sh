#!/bin/sh
# The simulator's manual page names every fault that its --help offers.
#   man_names_faults.sh PROGRAM PAGE
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# --help: the first word of each fault line, indented by four under "Faults".
"$1" --help | awk '/^Faults/ { on = 1; next } on && /^    [a-z]/ { print $1 }' > "$dir/help"
# The page as one word a line: font requests and escapes gone, the pieces
# of a highlighted line joined ("statusN@W", "bad-crc[=N]").
sed -n '/\\-\\-fault/,$p' "$2" |
  sed -E 's/\\-/-/g; s/\\f[BIRP]//g; /^\.B[IR]? /{ s/^\.B[IR]? //; s/[" ]//g; }' | tr ', ;' '\n\n\n' > "$dir/page"
[ -s "$dir/help" ] || { echo "no faults found in $(basename "$1") --help"; exit 1; }
missing=0
while read -r fault; do
  grep -qxF -- "$fault" "$dir/page" || { echo "$(basename "$2") does not name the fault $fault"; missing=1; }
done < "$dir/help"
exit $missing
