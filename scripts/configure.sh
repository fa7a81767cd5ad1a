#!/usr/bin/env bash
# Configures the main build folder (given as the first argument) the one way ./run.sh,
# ./test.sh and the tools share: optimised, with debug information.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake -S . -B "${1:-build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
