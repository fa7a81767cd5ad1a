#!/usr/bin/env bash
# Takes a still of the real game window in a virtual X server, a few seconds into play with one
# shot fired: tools/screenshot.sh [OUT.png [GAME ARGUMENTS...]]. OUT.png is taken from the folder
# the script is started in, ./fortress-screenshot.png there by default; the README's picture is
# retaken with tools/screenshot.sh docs/screenshot.png from the repository's root.
set -euo pipefail
out="${1:-fortress-screenshot.png}"
shift || true
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
[ -d "$(dirname "$out")" ] || { echo "screenshot: no folder $(dirname "$out")" >&2; exit 2; }
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build-game.sh imagemagick
scripts/virtual-screen.sh bash -c '
  out="$0"
  build/app/fortress "$@" </dev/null >/dev/null & game=$!
  sleep 3
  xdotool mousedown 1; sleep 0.5; xdotool mouseup 1
  sleep 3
  # The game window alone, whatever size -geometry gave it: the only window this screen shows,
  # in its top left corner.
  size="$(xdotool search --onlyvisible --name . getwindowgeometry --shell %1 | tr "\n" " ")"
  size="$(sed -n "s/.*WIDTH=\([0-9]*\) HEIGHT=\([0-9]*\).*/\1x\2/p" <<<"$size")"
  import -window root -crop "${size:-1024x768}+0+0" +repage "$out"
  kill $game' "$out" "$@"
echo "wrote $out"
