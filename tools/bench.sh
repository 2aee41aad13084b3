#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/configure.sh
build=build/bench
tavlin_configure "$build" -DCMAKE_BUILD_TYPE=Release -DTAVLIN_TESTS=OFF -DTAVLIN_BENCHMARKS=ON
cmake --build "$build"
for b in "$build"/benchmarks/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$PWD/$build/xdg "$b" "$@"
done
