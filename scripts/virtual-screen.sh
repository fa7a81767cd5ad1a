#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own (Xvfb, 24-bit colour, no network listener):
#   scripts/virtual-screen.sh COMMAND [ARGUMENTS...]
# The screen is 1024 x 768 unless VIRTUAL_SCREEN_SIZE says otherwise (e.g. 1920x1080).
set -euo pipefail
size="${VIRTUAL_SCREEN_SIZE:-1024x768}"
exec xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$@"
