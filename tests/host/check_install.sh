#!/bin/sh
# Installs the built library into a temporary prefix and builds the example host against it
# the way a user does: once through the CMake package (find_package(velquin2 CONFIG), target
# velquin2::velquin2), once through pkg-config. Each host runs on the sample control file in
# a folder of its own and must print the expected text and write the expected log beside it.
#
#   check_install.sh <cmake> <build dir> <source dir> <C compiler> <lib dir> <version> [C flags]
#
# <lib dir> is the library folder below the prefix; the C flags are those the consumer needs
# to link against this build (the sanitizer flags of a sanitizer build). Exits 77 (skipped)
# after the CMake check when pkg-config is not installed.
set -eu
cmake=$1 build=$2 source=$3 cc=$4 libdir=$5 version=$6 cflags=${7-}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vq2-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.txt"

cat >"$tmp/expected.txt" <<'TEXT'

Trying to open (I) file control.txt...OK.  File Unit:  10

Trying to open (O) file control.log...OK.  File Unit:  11
Grid Spacing          | 5.0
                        grid spacing as a number: 5.
Read GIS Z Shape      | gis\levels.shp
START 1D DOMAIN       | 
Set Zpts              | 12.5
END 1D DOMAIN         | 
Report Interval       | 300

NoXY: WARNING 0060 - Command line is missing "==".
Problematic Line: PRINT SUMMARY
PRINT SUMMARY         | 

________________________________________________________________________________
Errors: 0
Warnings: 1
Checks: 0
...Closed File Unit:  10
...Closed File Unit:  11
TEXT
cat >"$tmp/expected.log" <<'TEXT'

NoXY: WARNING 0060 - Command line is missing "==".
Problematic Line: PRINT SUMMARY
Wiki Link: https://wiki.velquin2.org/index.php?title=ORVANE_Message_0060

________________________________________________________________________________
TEXT

# Runs the host <program> in the folder <run> next to a copy of the sample control file.
run_host() {
  mkdir "$2"
  cp "$source/examples/control.txt" "$2/"
  (cd "$2" && "$1" >out.txt)
  diff "$tmp/expected.txt" "$2/out.txt"
  diff "$tmp/expected.log" "$2/control.log"
}

# CMake package.
"$cmake" -S "$source/tests/host/consumer" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DVQ2_EXPECTED_VERSION="$version" \
  -DVQ2_HOST_SOURCE="$source/examples/host.c" >"$tmp/configure.txt" ||
  { cat "$tmp/configure.txt"; exit 1; }
grep -q -x -F "velquin2_DIR:PATH=$prefix/$libdir/cmake/velquin2" "$tmp/cmake/CMakeCache.txt" ||
  { echo "the package was not found in the prefix"; exit 1; }
"$cmake" --build "$tmp/cmake" >"$tmp/build.txt" || { cat "$tmp/build.txt"; exit 1; }
run_host "$tmp/cmake/vq2_consumer_host" "$tmp/run-cmake"
echo "CMake package: found version $version, host built and run"

# pkg-config, restricted to the prefix.
if ! command -v pkg-config >/dev/null 2>&1; then
  echo "pkg-config is not installed: its check is skipped"
  exit 77
fi
PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
export PKG_CONFIG_LIBDIR
found=$(pkg-config --modversion velquin2)
[ "$found" = "$version" ] || { echo "pkg-config gives version $found, not $version"; exit 1; }
mkdir "$tmp/pc"
# shellcheck disable=SC2046,SC2086  # the flags are lists of words
"$cc" $cflags "$source/examples/host.c" $(pkg-config --cflags --libs velquin2) \
  -o "$tmp/pc/vq2_consumer_host"
LD_LIBRARY_PATH=$prefix/$libdir run_host "$tmp/pc/vq2_consumer_host" "$tmp/run-pc"
echo "pkg-config: version $version, host built and run"
