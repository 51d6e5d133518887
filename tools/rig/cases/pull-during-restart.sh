# The host pulls the adapter during the module's restart and plugs it back
# two seconds later: the run must have let go of the name by then, and a
# second run finds the logger where it was.
{ su tech -c 'zot-update-cli --port /dev/ttyUSB0 --yes --no-record'; echo "rig: first run exit $?"; } 2>&1 | cat
for i in $(seq 1 150); do
  [ -e /dev/ttyUSB0 ] || [ -e /dev/ttyUSB1 ] && break
  sleep 0.2
done
udevadm settle --timeout=20
echo "rig: ttys $(ls /dev/ttyUSB*)"
{ su tech -c 'zot-update-cli --port /dev/ttyUSB0 --yes --no-record'; echo "rig: second run exit $?"; } 2>&1 | cat
