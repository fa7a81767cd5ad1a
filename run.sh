#!/usr/bin/env bash
# Sets up, builds (Release) and starts the game.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target fortress -j"$(nproc)"
exec build/fortress "$@"
