#pragma once

#include <QTest>

// A step of a walk through the running program: a helper's failure ends the test function there.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
