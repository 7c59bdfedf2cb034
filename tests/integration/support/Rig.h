#pragma once

#include <QTest>

// Integration tests use real services: outside the headless session of scripts/rig they would touch the
// developer's own desktop, calendars and accessibility settings, so they skip themselves there.
namespace Rig {
inline bool isActive()
{
    return qEnvironmentVariable("VEYRA_RIG") == QLatin1StringView("1");
}
} // namespace Rig

// The first statement of every integration test's initTestCase().
#define REQUIRE_RIG()                                                                                                  \
    do {                                                                                                               \
        if (!Rig::isActive())                                                                                          \
            QSKIP("needs the headless session of scripts/rig");                                                        \
    } while (false)
