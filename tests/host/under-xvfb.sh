#!/usr/bin/env bash
# Runs a command on a fresh virtual X display (Xvfb) and exits with the command's status.
# Exits 77 (skipped) where Xvfb is missing.
set -u

for tool in Xvfb xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Tests run side by side: each takes a display number nobody holds. Xvfb claims its number
# with a lock file, so a number taken between the check and the start makes it fail: try the next.
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do
    DISPLAY=":$n" xwininfo -root >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if DISPLAY=":$n" xwininfo -root >/dev/null 2>&1; then
    export DISPLAY=":$n"
    break
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
done
[ -n "$xvfb" ] || { echo "no X display could be started"; cat "$work/xvfb.log"; exit 1; }

# On a desktop the window manager has made these atoms long before any plug-in window opens. A
# bare Xvfb has none of them, and JUCE then sets window properties named by atom 0 (BadAtom).
# (-noreset above keeps them: by default the server forgets its atoms when its last client leaves.)
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
  xprop -root -f "$atom" 32a -set "$atom" "$atom" || exit 1
done

"$@"
