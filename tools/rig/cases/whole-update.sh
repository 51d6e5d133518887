# A whole update by an ordinary user (in the serial ports' group), and the
# adapter's latency before and after it.
latency=/sys/bus/usb-serial/devices/ttyUSB0/latency_timer
echo "rig: latency before $(cat $latency)"
{ su tech -c 'zot-update-cli --port /dev/ttyUSB0 --yes --no-record'; echo "rig: run exit $?"; } 2>&1 | cat
echo "rig: latency after $(cat $latency)"
