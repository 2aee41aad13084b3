#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libeigen3-dev                     # least-squares calibration (Levenberg-Marquardt)
    libglpk-dev                       # linear programmes of the minimum-zone feature fits
    clang libclang-rt-14-dev          # sanitizers and libFuzzer for the test build
    qt6-base-dev qt6-serialport-dev qt6-multimedia-dev
    qt6-svg-dev                       # the logo (QSvgRenderer) and SVG pictures of the views
    qt6-base-private-dev              # tests: the title Qt gives the window system
    libqcustomplot-dev libsimpleini-dev
    fonts-dejavu-core                 # a sans-serif font for offscreen rendering
    poppler-utils                     # pdftotext, pdfinfo: the report tests read the PDF back
    python3                           # its csv module reads the spreadsheet export back in a test
    desktop-file-utils appstream      # tests: menu entries and metainfo validated
    dpkg-dev file                     # the package's dependencies (dpkg-shlibdeps)
    libqt6sql6-sqlite libqt6sql6-psql # the results store: Qt SQL's SQLite and PostgreSQL drivers
    libsqlite3-dev                    # the results store binds its rows through SQLite's own interface
    libboost-dev                      # chi-square and normal quantiles of the capability intervals
    postgresql                        # tests: a private PostgreSQL server for the results store
)

# Making the package also runs Debian's package checker.
if [ "${TAVLIN_PACKAGING:-}" = 1 ]; then
    packages+=(lintian)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
