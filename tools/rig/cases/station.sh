# Station mode as a line worker meets it: plug, update, pull, plug, update.
# The host pulls and plugs; the station ends after its second run's result,
# of either kind, and the host judges them.
# The file is there before the follower starts: the station's own
# redirection happens in its process, maybe later.
: >/tmp/station
su tech -c 'exec zot-update-cli --watch --yes --no-record --port-filter 0403:6001' >>/tmp/station 2>&1 &
station=$!
tail -f /tmp/station &
follower=$!
for i in $(seq 1 1200); do
  [ "$(grep -c -e ': done' -e ': FAILED' /tmp/station)" -ge 2 ] && break
  sleep 0.5
done
kill -INT $station
wait $station
status=$?
kill $follower
# The follower may go before it shows the station's last line.
grep 'runs succeeded' /tmp/station
echo "rig: station exit $status"
