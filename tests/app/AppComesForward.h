#pragma once

// A second launch of the program always brings something forward: the windows it has open or, with none, the
// popover; and a window manager's close always closes. Five rounds of: the popover's settings button, the settings
// window closed by Alt+F4 as the window manager takes it, then a second `veyra`, whose coming forward must show the
// popover and keep it shown.

#include "app/AppDesktopDriver.h"
#include "integration/support/AccessibilityActions.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/FileContents.h"
#include "integration/support/Rig.h"
#include "integration/support/RigDesktop.h"
#include "integration/support/VeyraAppRun.h"

#include <QGuiApplication>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

class tst_AppComesForward : public QObject {
    Q_OBJECT

    std::unique_ptr<VeyraAppRun> m_app;
    std::unique_ptr<QProcess> m_windowManager;
    AccessibilityActions::Reader m_reader;

    // Starts another copy, which hands over to the running one and ends.
    bool launchAgain()
    {
        VeyraAppRun second;
        second.environment() = m_app->environment();
        return second.start() && second.waitForExit(10000) && second.process().exitCode() == 0;
    }

    static bool popoverShows()
    {
        return QTest::qWaitFor([] { return DesktopWindows::visibleWindows(u"Veyra"_s).size() == 1; }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(m_reader.isConnected());
        // The plain rig has no window manager: openbox takes Alt+F4 there, as on a small desktop without a tray.
        if (RigDesktop::session() == u"x11"_s) {
            m_windowManager = AppDesktopDriver::startWindowManager();
            QVERIFY2(m_windowManager, "openbox is needed (scripts/install-deps)");
        }
    }
    void cleanupTestCase()
    {
        if (m_windowManager)
            AppDesktopDriver::stopWindowManager(m_windowManager);
    }

    void aSecondLaunchAfterTheSettingsWindowClosedShowsThePopover()
    {
        m_app = std::make_unique<VeyraAppRun>();
        m_app->writeOnboardingDone();
        QVERIFY(m_app->start());
        QVERIFY2(AccessibilityRig::waitForRegistration(m_app->pid()), "the program is not on the accessibility bus");
        for (int round = 1; round <= 5; ++round) {
            const QString when = u" (round %1)"_s.arg(round);
            QVERIFY2(launchAgain(), qPrintable(u"the second copy did not hand over"_s + when));
            QVERIFY2(popoverShows(),
                qPrintable(u"a second launch shows no popover"_s + when + u"; the program's log:\n"_s
                    + QString::fromUtf8(FileContents::read(m_app->logPath()))));
            // Past the moment the program returns the closed window's memory (2 s after it closed).
            QTest::qWait(3000);
            QVERIFY2(DesktopWindows::visibleWindows(u"Veyra"_s).size() == 1,
                qPrintable(u"the popover a second launch showed closed again by itself"_s + when));

            // The gear clicked with the pointer, as a user does.
            const AppDesktopDriver::Element gear
                = AppDesktopDriver::waitFor(m_app->pid(), u"Open settings"_s, {}, 5000);
            QVERIFY2(gear.extents.isValid(), qPrintable(u"the popover shows no settings button"_s + when));
            AppDesktopDriver::click(gear);
            QVERIFY2(
                QTest::qWaitFor([] { return DesktopWindows::visibleWindows(u"Veyra Settings"_s).size() == 1; }, 5000),
                qPrintable(u"no settings window"_s + when));
            const QString settings = DesktopWindows::visibleWindows(u"Veyra Settings"_s).constFirst();
            // The window that opened has the keyboard: Alt+F4 goes to it, as the user presses it.
            QTest::qWait(300);
            qInfo() << "active" << AppDesktopDriver::activeWindow() << "settings" << settings;
            AppDesktopDriver::key(u"alt+F4"_s);
            QVERIFY2(
                QTest::qWaitFor([] { return DesktopWindows::visibleWindows(u"Veyra Settings"_s).isEmpty(); }, 5000),
                qPrintable(u"the settings window stays open after Alt+F4"_s + when));
            QVERIFY2(DesktopWindows::visibleWindows(u"Veyra"_s).isEmpty(),
                qPrintable(u"the popover is still open beside the settings window"_s + when));
        }
        QCOMPARE(FileContents::read(m_app->logPath()).count("A second copy was started; coming forward"), 5);
        QVERIFY(m_app->stop());
    }
};

// The test in a session of `session` of the rig (run again inside one where the rig's is another).
#define APP_COMES_FORWARD_MAIN(session)                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (const int status = RigDesktop::runInside(QStringLiteral(session), argc, argv); status >= 0)                \
            return status;                                                                                             \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                             \
        QGuiApplication application(argc, argv);                                                                       \
        tst_AppComesForward test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
