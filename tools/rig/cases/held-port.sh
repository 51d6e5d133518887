# Another program holds the port; then a user who may not open it.
sleep 60 <>/dev/ttyUSB0 &
holder=$!
sleep 0.5
zot-update-cli --check --port /dev/ttyUSB0 >/tmp/out 2>&1
echo "rig: held check exit $?"
cat /tmp/out
zot-update-cli --port /dev/ttyUSB0 --yes --no-record -q >/tmp/out 2>&1
echo "rig: held run exit $?"
cat /tmp/out
kill $holder
su guest -c 'zot-update-cli --check --port /dev/ttyUSB0' >/tmp/out 2>&1
echo "rig: guest check exit $?"
cat /tmp/out
