# The host pulls the adapter during the module's restart and plugs another
# one (another serial number, another logger) into the same USB port: the
# port, named by its socket, then leads to the other adapter. The run must
# end with 11 and leave the other logger untouched.
udevadm settle --timeout=20
link=$(ls /dev/serial/by-path/* | head -n 1)
echo "rig: port $link"
{ su tech -c "zot-update-cli --port $link --yes --no-record"; echo "rig: run exit $?"; } 2>&1 | cat
for i in $(seq 1 150); do
  [ -e /dev/ttyUSB1 ] || [ -e /dev/ttyUSB0 ] && break
  sleep 0.2
done
udevadm settle --timeout=20
echo "rig: link now $(readlink -f "$link")"
