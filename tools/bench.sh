#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them, then the tests'
# wall-clock checks (CTest label "timing", left out of tools/test.sh because a
# loaded machine can miss them).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/configure.sh
build=build/bench
tavlin_configure "$build" -DCMAKE_BUILD_TYPE=Release -DTAVLIN_TESTS=ON -DTAVLIN_BENCHMARKS=ON
cmake --build "$build" --target all_benchmarks timing_tests
for b in "$build"/benchmarks/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$PWD/$build/xdg "$b" "$@"
done
echo "== wall-clock checks (label timing)"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -L timing)
