#!/usr/bin/env bash
# Retakes docs/screenshot.png: the real game window in a virtual X server, a few seconds into
# play, with the view tilted down by a real pointer movement.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
command -v import >/dev/null || { [ "$(id -u)" -eq 0 ] && s="" || s=sudo; $s apt-get install -y -qq imagemagick; }
scripts/configure.sh build
cmake --build build --target fortress -j"$(nproc)"
out="${1:-docs/screenshot.png}"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  build/app/fortress </dev/null & game=$!
  sleep 2
  xdotool mousemove 60 445       # first motion: yaw a little right, pitch 10 degrees down
  sleep 1
  xdotool mousedown 1; sleep 0.5; xdotool mouseup 1
  sleep 3
  import -window root "$0"
  kill $game' "$out"
echo "wrote $out"
