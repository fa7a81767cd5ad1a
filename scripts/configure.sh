#!/usr/bin/env bash
# Configures the main build folder (given as the first argument) the one way ./run.sh,
# ./test.sh and the tools share: optimised, with debug information. Further arguments go to
# cmake (./test.sh turns the tests and benchmarks on with them).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir="${1:-build}"
shift || true
# CMake refuses a build folder made for a checkout elsewhere (this one, copied or moved with its
# build folder): such a folder is started afresh.
if [ -f "$dir/CMakeCache.txt" ]; then
  home="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")"
  if [ "$(cd "$home" 2>/dev/null && pwd -P)" != "$(pwd -P)" ]; then
    echo "configure: $dir was made for $home; starting it afresh for $(pwd -P)"
    rm -rf "$dir"
  fi
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
