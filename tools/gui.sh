#!/usr/bin/env bash
# The desktop program against the simulated logger: press Update and watch.
#   tools/gui.sh BUILD_DIR [program options]
set -euo pipefail
build=${1:?build directory}
shift
source "$(dirname "$0")/sim-env.sh"
start_simulator "$build"
echo "Simulated logger on $dir/ttyLOGGER (its log: $dir/sim.log)"
"$build/app/zot-update" "port:$dir/ttyLOGGER" "$@"
