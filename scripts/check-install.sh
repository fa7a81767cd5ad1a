#!/usr/bin/env bash
# Checks the game as users and other programs get it, from the build folder (first argument,
# default build/, already built): a build without tests or benchmarks looks for neither GoogleTest
# nor Google Benchmark; cmake --install fills a scratch prefix from which the game and modelview
# run anywhere; examples/drop builds against the installed CMake package and against its
# pkg-config file, and drops the shipped crate; a fresh build of only the two programs, as
# ./run.sh makes, installs the same files, and its cpack builds nothing more and makes Debian
# packages lintian finds no error in, whose dependencies name the libraries the game links and
# whose unpacked game runs; the AppStream file validates; and a build folder made for another
# checkout is started afresh.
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
for file in games/fortress bin/modelview share/fortress/models/crate.obj share/fortress/models/crate.jpg \
            share/applications/fortress.desktop share/icons/hicolor/128x128/apps/fortress.png \
            share/metainfo/io.github.fortress.Fortress.metainfo.xml \
            share/man/man6/fortress.6.gz share/man/man1/modelview.1.gz share/doc/fortress/README.md \
            share/doc/fortress/models-README.md share/doc/fortress/copyright share/doc/fortress/changelog.gz \
            share/doc/fortress-dev/copyright share/doc/fortress-dev/changelog.gz include/fortress/model/obj.h \
            include/fortress/physics/nx/NxPhysics.h lib/cmake/Fortress/FortressConfig.cmake \
            lib/pkgconfig/fortress.pc; do
  [ -s "$prefix/$file" ] || fail "cmake --install left out $file"
done
grep -qx "Exec=$prefix/games/fortress" "$prefix/share/applications/fortress.desktop" \
  || fail "the menu entry does not start the installed game: $(grep '^Exec=' "$prefix/share/applications/fortress.desktop")"
zcat "$prefix/share/man/man6/fortress.6.gz" | grep -q '^\.SH EXIT STATUS' || fail "fortress.6 has no exit statuses"
grep -q '^License: Expat' "$prefix/share/doc/fortress/copyright" || fail "the copyright file names no MIT licence"
check_help "$prefix/games/fortress" \
  "usage: fortress [--model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]"
check_help "$prefix/bin/modelview" "usage: modelview [--strict] [--up y|z|x] FILE.obj [GLUT options]"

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
# The same program built with what pkg-config says, from any folder, must come to the same rest.
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs fortress >"$scratch/pc.flags" \
  || fail "pkg-config does not find fortress"
# shellcheck disable=SC2046 # the flags are words
g++ -std=c++17 examples/drop/drop.cpp -o "$scratch/drop-pc" $(cat "$scratch/pc.flags") \
  || fail "examples/drop does not build with pkg-config --cflags --libs fortress"
[ "$(cd / && "$scratch/drop-pc" "$crate")" = "$rest" ] || fail "drop built with pkg-config rests elsewhere"

echo "-- a fresh build of the two programs, as ./run.sh makes, installs and packs"
# Configured as scripts/build-game.sh does (tests on, as by default), only the programs built.
scripts/configure.sh "$scratch/run"
cmake --build "$scratch/run" --target fortress modelview -j"$(nproc)" >"$scratch/run.log" 2>&1 \
  || { tail -n 30 "$scratch/run.log"; fail "building fortress and modelview failed"; }
cmake --install "$scratch/run" --prefix "$scratch/run-prefix" >/dev/null \
  || fail "cmake --install fails right after building the two programs"
diff <(cd "$prefix" && find . -type f | sort) <(cd "$scratch/run-prefix" && find . -type f | sort) \
  || fail "the two programs' build installs other files than the whole build"

echo "-- the Debian packages"
(cd "$scratch/run" && cpack -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
built_tests="$(find "$scratch/run/tests" "$scratch/run/bench" -type f -perm -u+x 2>/dev/null || true)"
[ -z "$built_tests" ] || fail "cpack built tests or benchmarks it does not pack: $built_tests"
deb="$(ls "$scratch"/deb/fortress_*_amd64.deb)"
dev_deb="$(ls "$scratch"/deb/fortress-dev_*_amd64.deb)"
# Errors fail the check; warnings are printed (the README says which stay, and why).
lintian --tag-display-limit 0 "$deb" "$dev_deb" >"$scratch/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$scratch/lintian.log" || true
if grep -q '^E:' "$scratch/lintian.log"; then fail "lintian finds errors in the Debian packages"; fi
appstreamcli validate --no-net "$scratch/run-prefix/share/metainfo/io.github.fortress.Fortress.metainfo.xml" \
  || fail "the AppStream file does not validate"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "$(basename "$deb"): Depends: $depends"
for library in libbullet libglut libjpeg62-turbo libpng16 libjemalloc; do
  grep -q "$library" <<<"$depends" || fail "$(basename "$deb") does not depend on $library"
done
dpkg -x "$deb" "$scratch/root"
check_help "$scratch/root/usr/games/fortress" \
  "usage: fortress [--model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]"
[ -s "$scratch/root/usr/share/fortress/models/crate.obj" ] || fail "$(basename "$deb") has no models"
file "$scratch/root/usr/games/fortress" | grep -q ', stripped' || fail "$(basename "$deb") holds an unstripped game"
dev_files="$(dpkg-deb -c "$dev_deb")"
grep -q 'usr/lib/cmake/Fortress/FortressConfig.cmake' <<<"$dev_files" || fail "fortress-dev has no CMake package"
grep -q 'usr/lib/pkgconfig/fortress.pc' <<<"$dev_files" || fail "fortress-dev has no pkg-config file"

echo "-- a build folder made for another checkout"
mkdir "$scratch/moved"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$scratch/elsewhere" >"$scratch/moved/CMakeCache.txt"
scripts/configure.sh "$scratch/moved" -DBUILD_TESTING=OFF -DFORTRESS_BENCHMARKS=OFF >/dev/null \
  || fail "configure.sh did not recover a build folder made elsewhere"
grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$scratch/moved/CMakeCache.txt" \
  || fail "the build folder made elsewhere was not started afresh"
echo "check-install: installed, packaged and used from another program"
