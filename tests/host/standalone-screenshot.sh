#!/usr/bin/env bash
# Opens the built Standalone on the X display in $DISPLAY (tests run it through under-xvfb.sh),
# screenshots the screen and checks that the plug-in window is really drawn: many colours, and
# the PHASE accent bar's violet among them. Exits 77 (skipped) where ImageMagick is missing.
set -u
app=$1
shot=$2

for tool in import convert xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh home: the Standalone keeps its audio settings there, and must open the same every run.
HOME=$work "$app" >"$work/app.log" 2>&1 &
pid=$!

# Wait for the window to be mapped, then give it a moment to paint.
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q 'Lumetta' && break
  sleep 0.2
done
xwininfo -root -tree 2>/dev/null | grep -q 'Lumetta' || { echo "the Lumetta window never appeared"; cat "$work/app.log"; exit 1; }
sleep 3

import -window root "$shot" || { echo "screenshot failed"; exit 1; }
colours=$(convert "$shot" -format '%k' info:)
violet=$(convert "$shot" -fill black +opaque '#A78BFA' -fill white -opaque '#A78BFA' -format '%[fx:int(mean*w*h+0.5)]' info:)
echo "screenshot $shot: $colours colours, $violet accent-bar pixels"
[ "$colours" -gt 200 ] || { echo "the window looks blank"; exit 1; }
[ "$violet" -ge 14 ] || { echo "the PHASE accent colour is missing"; exit 1; }
