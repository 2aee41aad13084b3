#pragma once
// Wall-clock bounds hold on a quiet machine but not on one loaded by parallel
// builds. The default test run skips them; the same test run again with
// TAVLIN_TIMING set (its CTest entry <name>_timing, label "timing", started by
// tools/bench.sh) checks them. Checks tied to the program's own time-outs with
// room to spare belong in the default run, as plain QVERIFY.

#include <QtGlobal>
#include <QtTest>

inline bool timingChecksEnabled() {
    return qEnvironmentVariableIsSet("TAVLIN_TIMING");
}

#define TAVLIN_VERIFY_TIMING(condition, message)                                                   \
    do {                                                                                           \
        if (timingChecksEnabled())                                                                 \
            QVERIFY2(condition, message);                                                          \
    } while (false)
