#!/usr/bin/env bash
# A whole update of the built-in firmware against the simulated logger.
#   tools/demo.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
source "$(dirname "$0")/sim-env.sh"
start_simulator "$build" --quiet
echo "Simulated logger on $dir/ttyLOGGER"
"$build/cli/zot-update-cli" --port "$dir/ttyLOGGER" --yes
