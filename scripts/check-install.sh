#!/usr/bin/env bash
# Checks the game as users and other programs get it, from the build folder (first argument,
# default build/, already built): a build without tests or benchmarks looks for neither GoogleTest
# nor Google Benchmark; cmake --install fills a scratch prefix from which the game and modelview
# run anywhere; examples/drop builds against the installed CMake package and drops the shipped
# crate; cpack makes the Debian packages, whose dependencies name the libraries the game links
# and whose unpacked game runs; and a build folder made for another checkout is started afresh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="$(cd "${1:-build}" && pwd -P)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

echo "-- a build without tests or benchmarks"
cmake -S . -B "$scratch/plain" -DBUILD_TESTING=OFF -DFORTRESS_BENCHMARKS=OFF --trace-expand \
  >"$scratch/plain.log" 2>&1 || { tail -n 30 "$scratch/plain.log"; fail "configuring without tests failed"; }
if grep -E 'find_package\((GTest|benchmark)[ )]' "$scratch/plain.log"; then
  fail "a build without tests or benchmarks still looks for GoogleTest or Google Benchmark"
fi
rm -rf "$scratch/plain" "$scratch/plain.log"

# Runs an installed program's --help from / without a display; its first line must be the usage.
check_help() {
  local program="$1" first="$2" out
  out="$(cd / && env -u DISPLAY "$program" --help)" || fail "$program --help failed"
  [ "$(head -n 1 <<<"$out")" = "$first" ] || fail "$program --help printed: $(head -n 1 <<<"$out")"
}

echo "-- cmake --install"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/fortress bin/modelview share/fortress/models/crate.obj share/fortress/models/crate.jpg \
            share/applications/fortress.desktop share/icons/hicolor/128x128/apps/fortress.png \
            share/man/man6/fortress.6.gz share/man/man1/modelview.1.gz share/doc/fortress/README.md \
            share/doc/fortress/models-README.md include/fortress/model/obj.h \
            include/fortress/physics/nx/NxPhysics.h lib/cmake/Fortress/FortressConfig.cmake; do
  [ -s "$prefix/$file" ] || fail "cmake --install left out $file"
done
grep -qx 'Exec=fortress' "$prefix/share/applications/fortress.desktop" || fail "the menu entry does not start fortress"
zcat "$prefix/share/man/man6/fortress.6.gz" | grep -q '^\.SH EXIT STATUS' || fail "fortress.6 has no exit statuses"
check_help "$prefix/bin/fortress" \
  "usage: fortress [--model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]]..."
check_help "$prefix/bin/modelview" "usage: modelview [--strict] FILE.obj [GLUT options]"

echo "-- examples/drop against the installed package"
cmake -S examples/drop -B "$scratch/example" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/example" -j"$(nproc)" >/dev/null
crate="$prefix/share/fortress/models/crate.obj"
rest="$(cd / && "$scratch/example/drop" "$crate")" || fail "drop failed: $rest"
echo "$rest"
# The crate is 2 units wide: at rest its centre is 1 unit above the ground.
awk -v line="$rest" -v crate="$crate" 'BEGIN {
  n = split(line, w, " ")
  exit !(w[1] == crate && w[2] == "rests" && w[5] > 0.95 && w[5] < 1.05)
}' || fail "the crate does not rest on the ground: $rest"

echo "-- the Debian packages"
(cd "$build" && cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$(ls "$scratch"/deb/fortress_*_amd64.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "$(basename "$deb"): Depends: $depends"
for library in libbullet libglut libjpeg62-turbo libpng16 libjemalloc; do
  grep -q "$library" <<<"$depends" || fail "$(basename "$deb") does not depend on $library"
done
dpkg -x "$deb" "$scratch/root"
check_help "$scratch/root/usr/bin/fortress" \
  "usage: fortress [--model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]]..."
[ -s "$scratch/root/usr/share/fortress/models/crate.obj" ] || fail "$(basename "$deb") has no models"
dev_files="$(dpkg-deb -c "$(ls "$scratch"/deb/fortress-dev_*_amd64.deb)")"
grep -q 'usr/lib/cmake/Fortress/FortressConfig.cmake' <<<"$dev_files" || fail "fortress-dev has no CMake package"

echo "-- a build folder made for another checkout"
mkdir "$scratch/moved"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$scratch/elsewhere" >"$scratch/moved/CMakeCache.txt"
scripts/configure.sh "$scratch/moved" -DBUILD_TESTING=OFF -DFORTRESS_BENCHMARKS=OFF >/dev/null \
  || fail "configure.sh did not recover a build folder made elsewhere"
grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$scratch/moved/CMakeCache.txt" \
  || fail "the build folder made elsewhere was not started afresh"
echo "check-install: installed, packaged and used from another program"
