#pragma once

#include <QTest>

// Integration tests use real services: outside the headless session of scripts/rig they would touch the
// developer's own desktop, calendars and accessibility settings, so they skip themselves there.
namespace Rig {
inline bool isActive()
{
    return qEnvironmentVariable("VEYRA_RIG") == QLatin1StringView("1");
}

// The test command installs every program the tests start (scripts/install-deps). Under CI (`CI=true`), where it
// has run, a missing one is a broken install and fails the test; elsewhere the case is skipped and the run ends
// with `skipReturnCode`, which CTest reports as a skip (SKIP_RETURN_CODE in tests/CMakeLists.txt), not a pass.
inline bool isCi()
{
    return qEnvironmentVariable("CI") == QLatin1StringView("true");
}
inline constexpr int skipReturnCode = 77;
inline bool& skippedForInstall()
{
    static bool skipped = false;
    return skipped;
}
// What the test's main returns: its failures, else the skip code when a case went without what it needs.
inline int exitStatus(int failures)
{
    return failures == 0 && skippedForInstall() ? skipReturnCode : failures;
}
} // namespace Rig

// The first statement of every integration test's initTestCase().
#define REQUIRE_RIG()                                                                                                  \
    do {                                                                                                               \
        if (!Rig::isActive())                                                                                          \
            QSKIP("needs the headless session of scripts/rig");                                                        \
    } while (false)

// A case that needs `what` (a string literal), which the test command installs, and has it when `present` holds.
// The test's main is then RIG_TEST_MAIN or RIG_TEST_GUILESS_MAIN, and its name is in the skip list of
// tests/CMakeLists.txt.
#define REQUIRE_INSTALLED(present, what)                                                                               \
    do {                                                                                                               \
        if (!(present)) {                                                                                              \
            if (Rig::isCi())                                                                                           \
                QFAIL(what " is missing though the test command installs it (scripts/install-deps)");                  \
            Rig::skippedForInstall() = true;                                                                           \
            QSKIP(what " is needed (scripts/install-deps)");                                                           \
        }                                                                                                              \
    } while (false)

// QTEST_MAIN and QTEST_GUILESS_MAIN, ending with Rig::exitStatus.
#define RIG_TEST_MAIN_WRAPPER(TestObject, ...)                                                                         \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return Rig::exitStatus(QTest::qExec(&tc, argc, argv));                                                         \
    }
#define RIG_TEST_MAIN(TestObject) RIG_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define RIG_TEST_GUILESS_MAIN(TestObject) RIG_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
