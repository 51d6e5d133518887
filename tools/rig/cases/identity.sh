# What the kernel and udev make of the adapter, and whether the CLI finds
# it under every name a technician may use.
zot-update-cli --list-ports
for port in /dev/ttyUSB0 auto serial:ZOT0001 usb:1-1 /dev/serial/by-id/*; do
  zot-update-cli --check --port "$port" >/tmp/check 2>&1
  echo "rig: check $port exit $?"
  cat /tmp/check
done
