#!/usr/bin/env bash
# Reads the built LV2 bundle with lilv (lv2info) and checks that exactly the two sidechain inputs
# carry lv2:isSideChain, so that hosts offer them as a sidechain rather than as main inputs.
#   lv2-sidechain-ports.sh <bundle> <uri>
set -euo pipefail
bundle=$1 uri=$2
command -v lv2info >/dev/null || { echo "lv2info (lilv-utils) is not installed"; exit 77; }
marked=$(LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)" lv2info "$uri" | awk '
    /^\tPort [0-9]+:/ { symbol = "" }
    /Symbol:/ { symbol = $2 }
    /lv2core#isSideChain/ { print symbol }' | sort | tr '\n' ' ')
echo "ports marked as sidechain: ${marked:-none}"
[ "$marked" = "audio_in_3 audio_in_4 " ]
