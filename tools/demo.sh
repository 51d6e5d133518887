#!/usr/bin/env bash
# A whole update of the built-in firmware against the simulated logger.
#   tools/demo.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
dir=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

"$build/sim/zot-logger-sim" --link "$dir/ttyLOGGER" --quiet > "$dir/ready" &
sim_pid=$!
for _ in $(seq 50); do grep -q ready "$dir/ready" 2>/dev/null && break; sleep 0.1; done
echo "Simulated logger on $dir/ttyLOGGER"
"$build/cli/zot-update-cli" --port "$dir/ttyLOGGER" --yes
