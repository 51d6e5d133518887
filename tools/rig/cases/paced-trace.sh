# A whole update with its trace, printed once the run has ended so that
# the console does not slow the run: ./dev bench times its flash phase.
zot-update-cli --port /dev/ttyUSB0 --yes --no-record --trace 2>/tmp/trace >/dev/null
echo "rig: run exit $?"
echo "rig: trace begins"
cat /tmp/trace
echo "rig: trace ends"
