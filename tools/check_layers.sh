#!/usr/bin/env bash
# The layers' rule: every #include of the project's own headers points down
# the layers or stays in its own folder, never up:
#   app, windows, cli -> frontend -> worker, firmware -> platform -> common;
#   the simulator reaches only common. Prints each include that breaks it.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {
  case $1 in
    common) echo "common" ;;
    platform) echo "platform common" ;;
    firmware) echo "firmware platform common" ;;
    worker) echo "worker firmware platform common" ;;
    frontend) echo "frontend worker firmware platform common" ;;
    cli) echo "cli frontend worker firmware platform common" ;;
    app|windows) echo "app windows frontend worker firmware platform common" ;;
    sim) echo "sim common" ;;
  esac
}

broken=0
for layer in common platform firmware worker frontend cli app windows sim; do
  ok=$(allowed "$layer")
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$text")
    if [[ " $ok " != *" $target "* ]]; then
      echo "$file:$line: $layer reaches up or across to $target: $text"
      broken=1
    fi
  done < <(grep -rnE '^#include "[a-z]+/' "$layer" --include='*.h' --include='*.cpp' --include='*.in' || true)
done
exit $broken
