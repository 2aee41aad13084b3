#!/usr/bin/env bash
# Builds the programs in release mode and makes the Debian package
# build/package/tavlinsoft_<version>_<arch>.deb (install it with
# `sudo apt install ./build/package/tavlinsoft_*.deb`).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/configure.sh
build=build/package
TAVLIN_PACKAGING=1 tavlin_configure "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTAVLIN_TESTS=OFF -DTAVLIN_BENCHMARKS=OFF
cmake --build "$build"
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/*.deb)
# The control file as apt shows it: no list separators, dependencies found.
dpkg-deb -f "$deb" Description | grep -q ';' && { echo "bad description in $deb" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "no Qt dependency in $deb" >&2; exit 1; }
# Debian's package checker: errors stop here, warnings are shown.
if command -v lintian >/dev/null 2>&1; then
    lintian --tag-display-limit 0 "$deb" | tee "$build/lintian.txt"
    if grep -q '^E: ' "$build/lintian.txt"; then
        echo "lintian found errors in $deb" >&2
        exit 1
    fi
fi
echo "$deb"
