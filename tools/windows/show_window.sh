#!/usr/bin/env bash
# The Windows desktop program under Wine on a virtual X display, updating the
# simulated logger through a Wine COM port: screenshots of the idle window, a
# run and its result, and a check that the run ended with the success text.
#   tools/windows/show_window.sh LINUX_BUILD WINDOWS_BUILD OUTPUT_DIR
# Needs xvfb, openbox, xdotool and imagemagick.
set -euo pipefail
linux=$(realpath "${1:?Linux build directory (the simulator)}")
windows=$(realpath "${2:?Windows build directory}")
out=$(realpath -m "${3:?output directory}")
wine_run=$(realpath "$(dirname "$0")/../../tests/wine/wine-run")
# A prefix of its own: the tests' prefix stays as the tests leave it.
prefix=$windows/show-prefix
title="ZOT WiFi-Q8R Firmware Update"
success="Update WLAN LM-153 V1.10 succesfully completed."
mkdir -p "$out"

dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -f "$prefix/dosdevices/com5"
  "$wine_run" "$prefix" --end
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 900x640x24 3>"$dir/display" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$dir/display")
openbox >/dev/null 2>&1 & pids+=($!)
xsetroot -solid '#3a6073' 2>/dev/null || true

"$linux/sim/zot-logger-sim" --link "$dir/ttyLOGGER" --quiet >"$dir/ready" 2>"$dir/sim.log" & pids+=($!)
for _ in $(seq 50); do grep -q ready "$dir/ready" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$dir/ready" || { echo "windows: the simulator did not start" >&2; cat "$dir/sim.log" >&2; exit 1; }

"$wine_run" "$prefix" --start
ln -sfn "$dir/ttyLOGGER" "$prefix/dosdevices/com5"
records=$prefix/drive_c/users/$(id -un)/AppData/Local/zot-update/runs.jsonl
rm -f "$records"

# The screen, trimmed to the windows on it.
shot() {
  import -window root "$dir/shot.png"
  convert "$dir/shot.png" -trim +repage -bordercolor black -border 8 "$out/$1.png"
}

"$wine_run" "$prefix" "$windows/app/zot-update.exe" port:COM5 & app=$!; pids+=($app)
main=$(timeout 60 xdotool search --sync --name "^$title\$" | head -1) \
  || { echo "windows: the window did not open" >&2; exit 1; }
sleep 2
shot windows-idle
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" 95 120 click 1   # Update
sleep 1
xdotool key Return                                  # yes, the measurements are saved
sleep 4
shot windows-running

# The run is over when its record is written, just before its result shows.
for _ in $(seq 120); do [ -s "$records" ] && break; sleep 1; done
sleep 2
shot windows-done
xdotool key Return                                  # OK
sleep 0.5
kill "$app" 2>/dev/null || true

if ! grep -qF "\"result\": \"done\"" "$records" 2>/dev/null \
   || ! grep -qF "\"text\": \"$success\"" "$records"; then
  echo "windows: the window's run did not succeed; its record:" >&2
  cat "$records" >&2 2>/dev/null || echo "(none)" >&2
  exit 1
fi
echo "windows: the window updated the simulated logger: \"$success\""
echo "windows: screenshots in $out"
