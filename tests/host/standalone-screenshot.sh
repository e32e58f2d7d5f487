#!/usr/bin/env bash
# Opens the built Standalone on the X display in $DISPLAY (tests run it through under-xvfb.sh),
# screenshots the screen and checks that the plug-in window is really drawn: many colours, and
# the PHASE accent bar's violet among them. Then clicks the SIDECHAIN tab and checks that the
# window turns to the SIDECHAIN module's orange, and that "?" opens the help, which a click
# outside its panel closes. Exits 77 (skipped) where ImageMagick or xdotool is missing.
set -u
app=$1
shot=$2

for tool in import convert xwininfo xdotool; do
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

# The accent bar beside the module heading is the only run of 14 pixels of its exact colour; the
# SIDECHAIN tab's centre lies 443 px right of its left end and 21 px up on the canvas.
accentBar() {
  convert "$1" -fill black +opaque "$2" txt:- | awk -F'[,:]' -v colour="$2" '
    index(toupper($0), colour) {
      if ($2 == y && $1 == x + 1) run++; else { run = 1; start = $1 }
      x = $1; y = $2
      if (run == 14) { print start, y; exit }
    }'
}
read -r barX barY < <(accentBar "$shot" '#A78BFA')
[ -n "${barX:-}" ] || { echo "the PHASE accent bar was not found"; exit 1; }

xdotool mousemove $((barX + 443)) $((barY - 21)) click 1
sleep 1
sidechainShot=${shot%.png}-sidechain.png
import -window root "$sidechainShot" || { echo "screenshot failed"; exit 1; }
read -r scX scY < <(accentBar "$sidechainShot" '#F0A93A')
echo "after clicking SIDECHAIN ($sidechainShot): accent bar at ${scX:-none},${scY:-none}"
[ "${scX:-}" = "$barX" ] && [ "${scY:-}" = "$barY" ] || { echo "the SIDECHAIN tab did not switch the module"; exit 1; }

# "?" in the footer opens the help over the window: its panel (#1A1A2E) covers much of the screen
# and dims the accent bar. A click outside the panel closes it. "?" lies 1215 px right of the
# accent bar's left end and 702 px down on the canvas; the click goes to the left of the panel.
panelPixels() {
  convert "$1" -fill black +opaque '#1A1A2E' -fill white -opaque '#1A1A2E' -format '%[fx:int(mean*w*h+0.5)]' info:
}
closedPanel=$(panelPixels "$sidechainShot")
xdotool mousemove $((barX + 1215)) $((barY + 702)) click 1
sleep 1
helpShot=${shot%.png}-help.png
import -window root "$helpShot" || { echo "screenshot failed"; exit 1; }
openPanel=$(panelPixels "$helpShot")
read -r helpX helpY < <(accentBar "$helpShot" '#F0A93A')
echo "after clicking ? ($helpShot): $openPanel help panel pixels (closed: $closedPanel), accent bar at ${helpX:-none},${helpY:-none}"
[ "$openPanel" -ge $((closedPanel + 300000)) ] || { echo "? did not open the help"; exit 1; }
[ -z "${helpX:-}" ] || { echo "the help does not cover the window"; exit 1; }

xdotool mousemove $((barX + 56)) $((barY + 403)) click 1
sleep 1
closedShot=${shot%.png}-help-closed.png
import -window root "$closedShot" || { echo "screenshot failed"; exit 1; }
read -r backX backY < <(accentBar "$closedShot" '#F0A93A')
echo "after clicking outside the panel ($closedShot): $(panelPixels "$closedShot") help panel pixels, accent bar at ${backX:-none},${backY:-none}"
[ "${backX:-}" = "$barX" ] && [ "${backY:-}" = "$barY" ] || { echo "a click outside the panel did not close the help"; exit 1; }
