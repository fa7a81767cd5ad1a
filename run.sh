#!/usr/bin/env bash
# Sets up, builds and starts the game. The build folder and its configuration are the ones
# ./test.sh uses, so neither undoes the other's build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/build-game.sh
exec build/app/fortress "$@"
