#!/bin/sh
# Every version number a user meets is the project's: what the programs say
# to --version (the window's About says the same), the manual pages, the
# metainfo's newest release and the changelog's newest entry. The package,
# the installer and the Windows programs' resources take it from the build.
#   versions_agree.sh VERSION SOURCE_DIR CLI WINDOW_PROGRAM BUILT_CHANGELOG
set -eu
version=$1 source=$2 cli=$3 window=$4 changelog=$5
wrong=0
check() {  # WHERE FOUND
  [ "$2" = "$version" ] || { echo "$1 says '$2', not $version"; wrong=1; }
}
check "zot-update-cli --version" "$("$cli" --version | sed -n '1s/^zot-update-cli //p')"
check "zot-update --version" "$(QT_QPA_PLATFORM=offscreen "$window" --version | sed -n '1s/^zot-update //p')"
for page in "$source"/docs/man/*.1; do
  check "${page##*/}" "$(sed -n 's/^\.TH .* "[a-z-]* \([^"]*\)".*/\1/p' "$page")"
done
check "the metainfo" "$(grep -o '<release version="[^"]*"' "$source"/packaging/linux/*.metainfo.xml | head -1 |
  sed 's/.*"\(.*\)"/\1/')"
check "the changelog" "$(sed -n '1s/^[a-z-]* (\([^)]*\)).*/\1/p' "$changelog")"
exit $wrong
