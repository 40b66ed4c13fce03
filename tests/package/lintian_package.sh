#!/bin/sh
# Builds the Debian package as a release would (a release build of its own, then cpack) and runs
# lintian on it: any error or warning fails. Exit status 77 (skipped) where lintian, cpack or
# dpkg-deb is not installed.
set -eu
source_dir=${1:?usage: lintian_package.sh SOURCE_DIR BUILD_DIR CXX_COMPILER}
build_dir=${2:?usage: lintian_package.sh SOURCE_DIR BUILD_DIR CXX_COMPILER}
compiler=${3:?usage: lintian_package.sh SOURCE_DIR BUILD_DIR CXX_COMPILER}
for tool in lintian cpack dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 77; }
done
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$compiler" -DDEPOT_TESTS=OFF -DDEPOT_BENCH=OFF -DDEPOT_PICTURES=OFF >/dev/null
cmake --build "$build_dir" -j 4 >/dev/null
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
set -- "$build_dir"/*.deb
[ -f "$1" ] || { echo "cpack made no package" >&2; exit 1; }
status=0
findings=$(lintian --fail-on error,warning --display-info --pedantic "$1" 2>&1) || status=$?
# lintian's own warning against running as root is not a finding about the package.
printf '%s\n' "$findings" | grep -v "running with root privileges" || true
exit $status
