# Sourced by the demo and gui scripts: starts zot-logger-sim on a
# pseudo-terminal at $dir/ttyLOGGER and stops it, and removes $dir, on exit.
#   start_simulator BUILD_DIR [simulator options]
dir=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

start_simulator() {
  local build=$1
  shift
  "$build/sim/zot-logger-sim" --link "$dir/ttyLOGGER" "$@" > "$dir/ready" 2> "$dir/sim.log" &
  sim_pid=$!
  for _ in $(seq 50); do grep -q ready "$dir/ready" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$dir/ready" || { echo "the simulator did not start:"; cat "$dir/sim.log"; exit 1; }
}
