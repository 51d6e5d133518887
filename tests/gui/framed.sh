#!/usr/bin/env bash
# Runs a program as on a desktop: a private X server with a window manager,
# where windows get frames (the offscreen platform has none), and a session
# bus, where the accessibility bus starts on demand for screen readers.
#   tests/gui/framed.sh PROGRAM [ARGS]
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  QT_QPA_PLATFORM=xcb "$@"
' framed "$@"
