#!/usr/bin/env bash
# The soak run: the measuring program's window, engine and the stage simulator
# with random line faults for 20,000 exchanges, built in release mode. It is not
# part of the default test run (tools/test.sh leaves out the label "soak").
#
# Settings (environment; see tests/soak/tst_soak.cpp):
#   SOAK_EXCHANGES=20000 SOAK_SEED=7 SOAK_POLL_MS=1 SOAK_PACING=0
#   SOAK_FAULT_RATES=2,2,10,10 SOAK_MAX_DELAY=400
# SOAK_POLL_MS=150 SOAK_PACING=1 runs at the program's real pace (about an hour).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/configure.sh

build=build/soak
tavlin_configure "$build" -DCMAKE_BUILD_TYPE=Release -DTAVLIN_TESTS=ON -DTAVLIN_BENCHMARKS=OFF
cmake --build "$build" --target tst_soak stagesim
log="$build/soak.log"
status=0
ctest --test-dir "$build" -L soak --output-on-failure --verbose >"$log" 2>&1 || status=$?
grep -E 'soak:|PASS|FAIL!|Loc:|Actual|Expected|tests passed|Total Test time' "$log" |
    sed -E 's/^[0-9]+: //'
echo "full output: $log"
exit "$status"
