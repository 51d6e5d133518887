# The host pulls the adapter mid-flash and plugs it back once the first
# run has ended; the second run then finds it on the same name.
uptime() { cut -d' ' -f1 /proc/uptime; }
{
  su tech -c 'zot-update-cli --port /dev/ttyUSB0 --yes --no-record'
  status=$?
  echo "rig: first run ended at $(uptime)"
  echo "rig: first run exit $status"
} 2>&1 | cat
echo "rig: disconnect at $(dmesg | sed -n 's/^\[ *\([0-9.]*\)\] usb 1-1: USB disconnect.*/\1/p' | head -1)"
for i in $(seq 1 150); do
  [ -e /dev/ttyUSB0 ] && break
  sleep 0.2
done
udevadm settle --timeout=20
{ su tech -c 'zot-update-cli --port /dev/ttyUSB0 --yes --no-record'; echo "rig: second run exit $?"; } 2>&1 | cat
