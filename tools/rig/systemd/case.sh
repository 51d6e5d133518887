#!/bin/sh
# The systemd guest's case, named on the kernel's command line
# (zot.case=NAME), against the station's service as the package installed
# and enabled it; the host plugs the adapter in. Each case ends with the
# service stopped, its state and its journal; then the machine powers off.
station=zot-update-station.service
now() { cut -d' ' -f1 /proc/uptime; }
# Waits until the station's journal has a line matching the pattern,
# looking often enough to catch a step of a few seconds while it goes on.
logged() {  # logged SECONDS PATTERN
  for _ in $(seq 1 $(($1 * 5))); do
    journalctl -u $station -o cat --no-pager | grep -q -E "$2" && return 0
    sleep 0.2
  done
  echo "rig: no \"$2\" within $1 s"
  return 1
}
ended='station: ttyUSB[0-9]+: (done|FAILED)'
case_name=$(sed -n 's/.*zot\.case=\([a-z0-9-]*\).*/\1/p' /proc/cmdline)
echo "rig: case $case_name at $(now) s"
case $case_name in
  stop-mid-flash)
    logged 240 'Progress [1-9]%'
    echo "rig: stopping at $(now) s"
    systemctl stop $station
    echo "rig: stopped at $(now) s"
    ;;
  replaced)
    # The manager tells a clean end's exit status at debug level only.
    systemctl log-level debug
    logged 240 'station: waiting for adapters'
    # As an upgrade does it: a new file renamed over the old one.
    cp -p /usr/bin/zot-update-cli /usr/bin/zot-update-cli.new
    mv /usr/bin/zot-update-cli.new /usr/bin/zot-update-cli
    echo "rig: program file replaced at $(now) s"
    logged 240 "$ended"
    ;;
  *)
    logged 240 "$ended"
    ;;
esac
systemctl stop $station
# Straight to the console: what the journal forwards there may come too late
# for the power-off.
{
  echo "rig: $(systemctl show -p Result -p NRestarts -p ActiveState $station | xargs)"
  echo "rig: the station's journal"
  journalctl -u $station -o short-monotonic --no-pager
  echo "rig: case ended at $(now) s"
} >/dev/console 2>&1
sleep 1
systemctl --force --force poweroff
