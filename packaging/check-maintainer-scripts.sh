#!/bin/sh
# The package's maintainer scripts and the station's service, run as dpkg
# runs them, on nothing of this machine: a removal stops the service where
# systemd runs, a purge disables it where it was enabled, nothing starts or
# restarts it, and without systemd nothing is asked of it.
#   check-maintainer-scripts.sh FOLDER UNIT
# FOLDER holds postinst, prerm and postrm (the package's control files or
# their sources); UNIT is the station's service unit.
set -eu
scripts=$1
unit=$2
service=$(basename "$unit")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-maintainer-scripts: $*" >&2; exit 1; }
for script in postinst prerm postrm; do
  [ -f "$scripts/$script" ] || fail "there is no $script"
done

# The tools the scripts call, each noting its arguments; deb-systemd-helper
# says that the service was installed before and was enabled.
mkdir "$work/bin"
for tool in deb-systemd-invoke deb-systemd-helper systemctl udevadm; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$work" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
# What the scripts look at under /run and for deb-systemd-helper is looked
# for in a root of the test's own.
copy() {  # copy ROOT HELPER: the scripts into ROOT, asking HELPER's presence
  mkdir -p "$1/scripts"
  for script in postinst prerm postrm; do
    sed "s|/run/|$1/run/|g; s|\"/usr/bin/deb-systemd-helper\"|\"$2\"|g" "$scripts/$script" > "$1/scripts/$script"
  done
}
copy "$work/running" "$work/bin/deb-systemd-helper"
mkdir -p "$work/running/run/systemd/system" "$work/running/run/udev"
copy "$work/nosystemd" "$work/bin/deb-systemd-helper"

# run ROOT SCRIPT ARGS...: the calls it made, one a line.
run() {
  root=$1 script=$2
  shift 2
  : > "$work/calls"
  PATH="$work/bin:$PATH" DPKG_MAINTSCRIPT_PACKAGE=zot-update DPKG_MAINTSCRIPT_NAME=$script \
    sh -e "$root/scripts/$script" "$@" || fail "$script $* ended with $?"
  cat "$work/calls"
}
called() {  # called CALLS LINE WHAT
  printf '%s\n' "$1" | grep -qxF -- "$2" || fail "$3: no '$2' among the calls: $1"
}
never() {  # never CALLS PATTERN WHAT
  if printf '%s\n' "$1" | grep -Eq -- "$2"; then fail "$3: a call that must not be: $1"; fi
}
starts='^(deb-systemd-invoke|systemctl) .*(start|enable|reload-or)'

calls=$(run "$work/running" prerm remove)
called "$calls" "deb-systemd-invoke stop $service" "prerm remove where systemd runs"
calls=$(run "$work/running" prerm upgrade 0.1.0)
[ -z "$calls" ] || fail "prerm upgrade: the station is left running, yet: $calls"
calls=$(DPKG_ROOT=$work/elsewhere run "$work/running" prerm remove)
[ -z "$calls" ] || fail "prerm remove into another root: the system's service is not this one's, yet: $calls"
calls=$(run "$work/running" postrm remove)
called "$calls" "systemctl --system daemon-reload" "postrm remove where systemd runs"
calls=$(run "$work/running" postrm purge)
called "$calls" "deb-systemd-helper purge $service" "postrm purge"
for upgrade in "" 0.1.0; do
  calls=$(run "$work/running" postinst configure $upgrade)
  called "$calls" "deb-systemd-helper update-state $service" "postinst configure $upgrade"
  called "$calls" "systemctl --system daemon-reload" "postinst configure $upgrade"
  never "$calls" "$starts" "postinst configure $upgrade: the service is installed disabled and an upgrade restarts nothing"
done
# Without systemd: nothing is asked of it; a purge still removes the links.
for args in "prerm remove" "postrm remove" "postrm purge" "postinst configure" "postinst configure 0.1.0"; do
  # shellcheck disable=SC2086 # the arguments split
  calls=$(run "$work/nosystemd" $args)
  never "$calls" "^(systemctl|deb-systemd-invoke) " "$args without systemd"
done
calls=$(run "$work/nosystemd" postrm purge)
called "$calls" "deb-systemd-helper purge $service" "postrm purge without systemd"

# Debian's own deb-systemd-helper on a root of files: installed disabled,
# enabled by the administrator, it stays enabled through an upgrade and a
# removal and is disabled by the purge.
command -v deb-systemd-helper >/dev/null 2>&1 || fail "deb-systemd-helper (init-system-helpers) is missing"
real=$(command -v deb-systemd-helper)
rm "$work/bin/deb-systemd-helper"
target=$work/target
copy "$target" "$real"
mkdir -p "$target/usr/lib/systemd/system"
cp "$unit" "$target/usr/lib/systemd/system/"
link=$target/etc/systemd/system/multi-user.target.wants/$service
in_target() { DPKG_ROOT=$target run "$target" "$@" >/dev/null; }
in_target postinst configure
if [ -L "$link" ]; then fail "installing the package enabled the service"; fi
mkdir -p "$(dirname "$link")"
ln -s "/usr/lib/systemd/system/$service" "$link"
in_target postinst configure 0.1.0
[ -L "$link" ] || fail "an upgrade disabled the service"
in_target prerm remove
rm "$target/usr/lib/systemd/system/$service"
in_target postrm remove
[ -L "$link" ] || fail "a removal disabled the service (that is the purge's)"
in_target postrm purge
[ ! -L "$link" ] || fail "the purge left the service enabled: $link"
echo "check-maintainer-scripts: the service is stopped on removal and disabled on purge"
