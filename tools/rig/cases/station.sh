# Station mode as a line worker meets it: plug, update, pull, plug, update.
# The host pulls and plugs; the station ends after its second update.
su tech -c 'exec zot-update-cli --watch --yes --no-record --port-filter 0403:6001' >/tmp/station 2>&1 &
station=$!
tail -f /tmp/station &
follower=$!
for i in $(seq 1 1200); do
  [ "$(grep -c ': done' /tmp/station)" -ge 2 ] && break
  sleep 0.5
done
kill -INT $station
wait $station
status=$?
sleep 0.5
kill $follower
echo "rig: station exit $status"
