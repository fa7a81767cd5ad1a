#!/usr/bin/env bash
# Retakes a still of the real game window in a virtual X server, a few seconds into play with
# one shot fired: tools/screenshot.sh [OUT.png [GAME ARGUMENTS...]] (default docs/screenshot.png).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build-game.sh imagemagick
out="${1:-docs/screenshot.png}"
shift || true
scripts/virtual-screen.sh bash -c '
  out="$0"
  build/app/fortress "$@" </dev/null >/dev/null & game=$!
  sleep 3
  xdotool mousedown 1; sleep 0.5; xdotool mouseup 1
  sleep 3
  import -window root "$out"
  kill $game' "$out" "$@"
echo "wrote $out"
