#!/usr/bin/env bash
# Records a few seconds of the real game window in a virtual X server, with enemies rolling in,
# the view turning and shots being fired by real X input, as an animated GIF:
#   tools/record.sh [OUT.gif [GAME ARGUMENTS...]]
# OUT.gif is taken from the folder the script is started in, ./fortress-play.gif there by
# default; the README's animation is retaken with tools/record.sh docs/play.gif from the root.
# Installs ffmpeg (a Debian package) the first time, beside what the game needs.
set -euo pipefail
out="${1:-fortress-play.gif}"
shift || true
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
[ -d "$(dirname "$out")" ] || { echo "record: no folder $(dirname "$out")" >&2; exit 2; }
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build-game.sh ffmpeg
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
scripts/virtual-screen.sh bash -c '
  set -eu
  work="$0"
  build/app/fortress "$@" </dev/null >/dev/null & game=$!
  sleep 7                                # the first wave rolls in from 100 units out
  ffmpeg -loglevel error -f x11grab -video_size 1024x768 -framerate 20 -i "$DISPLAY" -t 6 \
    -c:v libx264 -preset ultrafast -qp 0 "$work/play.mkv" & rec=$!
  sleep 0.5
  for i in $(seq 12); do xdotool mousemove_relative -- -4 0; sleep 0.05; done
  xdotool mousedown 1; sleep 0.6; xdotool mouseup 1
  sleep 1.2
  for i in $(seq 20); do xdotool mousemove_relative -- 4 1; sleep 0.05; done
  xdotool key v; xdotool mousedown 1; sleep 0.9; xdotool mouseup 1
  wait $rec
  kill $game' "$work" "$@"
ffmpeg -loglevel error -y -i "$work/play.mkv" -vf \
  "fps=12,scale=512:-1:flags=lanczos,split[a][b];[a]palettegen=max_colors=48:stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=4:diff_mode=rectangle" \
  "$out"
echo "wrote $out ($(du -k "$out" | cut -f1) KiB)"
