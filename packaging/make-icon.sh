#!/usr/bin/env bash
# Makes the menu icon, packaging/fortress.png, from the game's own picture: a square around the
# crosshair of docs/screenshot.png (the horizon and the ground grid), scaled to 128 x 128. Run
# once after a new screenshot and commit the result; needs ImageMagick (Debian's imagemagick).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
convert docs/screenshot.png -crop 320x320+362+218 +repage -resize 128x128 \
  -define png:color-type=2 -strip packaging/fortress.png
