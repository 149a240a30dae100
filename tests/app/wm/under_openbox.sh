#!/usr/bin/env bash
# Runs a test program on a virtual X server whose windows openbox manages, so
# that frames, decorations and their hints are real.
#   under_openbox.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in xvfb-run openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null" EXIT
  # Openbox has taken over once it names itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  QT_QPA_PLATFORM=xcb "$@"
' under_openbox "$@"
