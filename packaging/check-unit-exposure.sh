#!/bin/sh
# The exposure that systemd rates a service at from its unit file alone
# (systemd-analyze security, offline), within a limit: 3.0 unless told.
# Above it, what exposes the service is shown.
#   check-unit-exposure.sh UNIT [LIMIT]
set -eu
unit=$1
limit=${2:-3.0}
# Rated in a root of its own: no drop-in of this machine's counts.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/usr/lib/systemd/system"
cp "$unit" "$root/usr/lib/systemd/system/"
report=$(systemd-analyze security --offline=yes --root="$root" --no-pager "$(basename "$unit")" 2>&1) || {
  echo "check-unit-exposure: systemd-analyze cannot rate $unit: $report" >&2
  exit 1
}
# The last line, "-> Overall exposure level for NAME: 1.2 OK", its arrow a
# glyph in a UTF-8 locale.
figure=$(printf '%s\n' "$report" | sed -n 's/.*Overall exposure level for [^:]*: \([0-9][0-9.]*\) .*/\1/p')
[ -n "$figure" ] || { echo "check-unit-exposure: no exposure figure for $unit: $report" >&2; exit 1; }
if awk -v figure="$figure" -v limit="$limit" 'BEGIN { exit !(figure + 0 <= limit + 0) }'; then
  echo "check-unit-exposure: $(basename "$unit") is rated $figure (at most $limit)"
else
  printf '%s\n' "$report" | grep -v '^✓' >&2
  echo "check-unit-exposure: $(basename "$unit") is rated $figure, above $limit" >&2
  exit 1
fi
