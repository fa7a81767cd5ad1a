#!/usr/bin/env bash
# Installs what the game needs (and the Debian packages named as arguments, for a tool that
# needs one more), then builds the game and modelview in build/, the folder ./test.sh uses too.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh "$@"
scripts/configure.sh build
cmake --build build --target fortress modelview -j"$(nproc)"
