#!/bin/sh
# Checks a built package as a user's machine meets it: lintian finds no
# error, it unpacks, its programs run from where it puts them, its desktop
# entry and metainfo validate, the station's service is hardened and its
# maintainer scripts stop and disable it, every manual page renders without
# a warning, the shell completion and the JSON contract are there, and what
# the pages link to.
#   check-package.sh PACKAGE.deb
set -eu
deb=$1
here=$(dirname "$0")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

lintian --fail-on error "$deb" 2>/dev/null || fail "lintian found errors in $deb"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb cannot read $deb"
dpkg-deb -x "$deb" "$root"
cli=$root/usr/bin/zot-update-cli
version=$(dpkg-deb -f "$deb" Version)
"$cli" --version | grep -qx "zot-update-cli $version" ||
  fail "the installed zot-update-cli --version does not say the package's version $version"
"$cli" --list-firmware | grep -q 'WLAN LM-153' || fail "the installed zot-update-cli lists no firmware"
"$root/usr/bin/zot-logger-sim" --help >/dev/null || fail "the installed zot-logger-sim does not start"
desktop-file-validate "$root/usr/share/applications/zot-update.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.tessarin.ZotUpdate.metainfo.xml" >/dev/null ||
  fail "the metainfo is not valid"
[ -f "$root/usr/lib/udev/rules.d/70-zot-update.rules" ] || fail "the udev rule is missing"
# The station's service: systemd reads it without a complaint, and its
# command is one the station takes: it waits for FTDI adapters, and a stop
# ends it with 0 when it ran nothing.
unit=$root/usr/lib/systemd/system/zot-update-station.service
[ -f "$unit" ] || fail "the station's service unit is missing"
checked=$(mktemp -d)
trap 'rm -rf "$root" "$checked"' EXIT
sed "s|/usr/bin/|$root/usr/bin/|" "$unit" > "$checked/zot-update-station.service"
complaints=$(systemd-analyze verify --man=no "$checked/zot-update-station.service" 2>&1) &&
  [ -z "$complaints" ] || fail "systemd finds fault with the station's service: $complaints"
command=$(sed -n "s|^ExecStart=/usr/bin/|$root/usr/bin/|p" "$unit")
mkdir "$checked/sysfs"
SYSFS_PATH=$checked/sysfs $command > "$checked/station.out" 2>&1 &
station=$!
for _ in $(seq 100); do
  grep -q "waiting for adapters matching 0403:6001" "$checked/station.out" && break
  kill -0 "$station" 2>/dev/null || break
  sleep 0.1
done
grep -q "waiting for adapters matching 0403:6001" "$checked/station.out" ||
  fail "the station's service command did not wait for FTDI adapters: $(cat "$checked/station.out")"
kill -TERM "$station"
wait "$station" || fail "the station's service command ended with $? on a stop: $(cat "$checked/station.out")"
# It may use little (systemd rates its exposure), its device policy has the
# module it names the adapters' ttys by from boot on, and the maintainer
# scripts stop it on removal and disable it on purge.
"$here/check-unit-exposure.sh" "$unit" >/dev/null || fail "systemd rates the station's service as too exposed"
grep -qx usbserial "$root/usr/lib/modules-load.d/zot-update.conf" 2>/dev/null ||
  fail "usbserial, which the station's device policy needs, is not loaded at boot (usr/lib/modules-load.d/zot-update.conf)"
dpkg-deb -e "$deb" "$checked/control"
for script in postinst prerm postrm; do
  [ -x "$checked/control/$script" ] || fail "the maintainer script $script is missing"
done
"$here/check-maintainer-scripts.sh" "$checked/control" "$unit" >/dev/null ||
  fail "the maintainer scripts do not stop the station's service on removal and disable it on purge"
bash -c ". '$root/usr/share/bash-completion/completions/zot-update-cli' && complete -p zot-update-cli" >/dev/null ||
  fail "the bash completion does not load"
grep -q '^#compdef zot-update-cli' "$root/usr/share/zsh/vendor-completions/_zot-update-cli" ||
  fail "the zsh completion is missing"
doc=$root/usr/share/doc/zot-update
[ -f "$doc/docs/json.md" ] || fail "the JSON contract is missing"
# Every link between the installed pages leads to an installed file, and to
# one of its headings where it names one (as GitHub makes their anchors).
anchors() { grep '^#' "$1" | sed 's/^#* *//' | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'; }
for page in "$doc"/*.md "$doc"/docs/*.md; do
  for link in $(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//' | grep -v '://' | sort -u); do
    file=${link%%#*}
    target=$page
    [ -z "$file" ] || target=$(dirname "$page")/$file
    [ -f "$target" ] || fail "${page#"$doc"/} links to $file, which is not installed"
    [ "$file" = "$link" ] || anchors "$target" | grep -qxF -- "${link#*#}" ||
      fail "${page#"$doc"/} links to $link, a heading that is not there"
  done
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page") does not render cleanly: $warnings"
done
[ "$(ls "$root"/usr/share/man/man1 | wc -l)" -eq 3 ] || fail "a manual page is missing"
echo "check-package: $(basename "$deb") passes"
