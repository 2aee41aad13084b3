#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# then runs every test offscreen, including short runs of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/configure.sh

build=build/test
tavlin_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTAVLIN_SANITIZE=ON -DTAVLIN_FUZZ=ON -DTAVLIN_BENCHMARKS=OFF
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 -LE "soak|timing"
