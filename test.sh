#!/usr/bin/env bash
# Sets up, builds and runs every test: the full suite under a virtual X server, the installed
# game, the Debian package and a program built against the installed libraries, the tests that
# need no window again under AddressSanitizer + UndefinedBehaviorSanitizer, a short run of each
# fuzz target, and last the README's ./run.sh, started and ended with Esc as a player would.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps.sh
jobs="$(nproc)"

echo "== build"
scripts/configure.sh build -DBUILD_TESTING=ON -DFORTRESS_BENCHMARKS=ON
cmake --build build -j"$jobs"
echo "== tests"
(cd build && ../scripts/virtual-screen.sh ctest --output-on-failure -j"$jobs" --timeout 600)

echo "== install, Debian package, a program using the installed libraries"
scripts/check-install.sh build

echo "== sanitizer build (address + undefined), tests without a window"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFORTRESS_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -LE window --timeout 900)

echo "== fuzz targets (short runs)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFORTRESS_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -L fuzz --timeout 300)

echo "== ./run.sh starts the game, Esc ends it"
scripts/check-run.sh
