#!/usr/bin/env bash
# The desktop program against the simulated logger: press Update and watch.
#   tools/gui.sh BUILD_DIR [program options]
set -euo pipefail
build=${1:?build directory}
shift
dir=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

"$build/sim/zot-logger-sim" --link "$dir/ttyLOGGER" > "$dir/ready" 2> "$dir/sim.log" &
sim_pid=$!
for _ in $(seq 50); do grep -q ready "$dir/ready" 2>/dev/null && break; sleep 0.1; done
echo "Simulated logger on $dir/ttyLOGGER (its log: $dir/sim.log)"
"$build/app/zot-update" "port:$dir/ttyLOGGER" "$@"
