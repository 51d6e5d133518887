#!/usr/bin/env bash
# Bench mode against four simulated loggers at once, the third of which
# answers its fifth block with an error.
#   tools/demo_bench.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
source "$(dirname "$0")/sim-env.sh"
start_simulator "$build" --quiet --count 4 --fault 3:status11@block:5
for _ in $(seq 50); do [ "$(grep -c ready "$dir/ready")" -ge 4 ] && break; sleep 0.1; done
echo "Four simulated loggers on $dir/ttyLOGGER1 to 4"
"$build/cli/zot-update-cli" --yes --no-record \
  --port "$dir/ttyLOGGER1" --port "$dir/ttyLOGGER2" --port "$dir/ttyLOGGER3" --port "$dir/ttyLOGGER4" || true
