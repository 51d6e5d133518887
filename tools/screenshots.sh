#!/usr/bin/env bash
# Screenshots of the desktop program for the README, taken from the real
# program under Xvfb with a small window manager, against the simulator.
#   tools/screenshots.sh BUILD_DIR OUTPUT_DIR
# Needs xvfb, openbox, xdotool and imagemagick.
set -euo pipefail
build=$(realpath "${1:?build directory}")
out=$(realpath "${2:?output directory}")
# A fixed, neutral place, so that the pictures show the same port name every time.
dir=/tmp/zot-screenshots
rm -rf "$dir"
mkdir -p "$dir"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

export DISPLAY=:97
Xvfb :97 -screen 0 900x640x24 >/dev/null 2>&1 & pids+=($!)
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
xsetroot -solid '#3a6073' 2>/dev/null || true
# At a real line's pace, so that the bar's time left and rate are what a
# person sees.
"$build/sim/zot-logger-sim" --pace --link "$dir/ttyUSB0" --quiet > "$dir/ready" & pids+=($!)
sleep 0.5

# The screen, trimmed to the windows on it.
shot() {
  sleep "$2"
  import -window root "$dir/shot.png"
  convert "$dir/shot.png" -trim +repage -bordercolor black -border 8 "$out/$1.png"
}
window() { xdotool search --sync --name "$1" | head -1; }
# The run's final message, once it shows (a whole update takes about 100 s).
final_message() { timeout 200 xdotool search --sync --name '^Information$' >/dev/null; }

# Normal mode: idle, a run in progress, the final message.
"$build/app/zot-update" "port:$dir/ttyUSB0" & app=$!; pids+=($app)
main=$(window "ZOT WiFi-Q8R Firmware Update")
shot idle 1
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" 95 120 click 1   # Update
sleep 0.5
xdotool key Return              # yes, the measurements are saved
shot running 20
final_message
shot done 0.5
xdotool key Return              # OK
sleep 0.3
kill "$app"; wait "$app" 2>/dev/null || true

# Internal mode with file selection, and the firmware overview.
mkdir -p "$dir/config/Tessarin"
printf '[General]\nintern=8916\n' > "$dir/config/Tessarin/Zot.conf"
XDG_CONFIG_HOME="$dir/config" "$build/app/zot-update" "port:$dir/ttyUSB0" f:+ & app=$!; pids+=($app)
main=$(window "ZOT WiFi-Q8R Firmware Update")
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" 70 120 click 1   # Update: no question in internal mode
shot internal 4                                     # the report past the power-on frame
final_message
xdotool key Return                                  # OK
sleep 0.5
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" 40 8 click 1     # the Info menu
sleep 1
xdotool mousemove --window "$main" 60 32 click 1    # Firmware
shot overview 1
xdotool key Return
kill "$app"; wait "$app" 2>/dev/null || true
echo "screenshots in $out"
