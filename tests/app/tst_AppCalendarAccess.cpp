#include "app/AppDesktopDriver.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace AppDesktopDriver;

namespace {
QByteArray recordedAnswer(const VeyraAppRun& run)
{
    QFile file(run.configDir() + u"/Veyra/calendar-access.json"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The question is up: its window is on the screen, above the "Calendar Access" window, and holds the keyboard.
void verifyQuestionAboveTheWindow(const QString& screenshotName)
{
    QList<quint64> question;
    QTRY_VERIFY_WITH_TIMEOUT(!(question = windowsTitled(u"Calendar Permission"_s)).isEmpty(), 10000);
    const QList<quint64> asking = windowsTitled(u"Calendar Access"_s);
    QCOMPARE(asking.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(stacking().contains(question.first()) && stacking().contains(asking.first()), 5000);
    const QList<quint64> order = stacking();
    QVERIFY2(order.indexOf(question.first()) > order.indexOf(asking.first()),
        "the question is stacked below the window that asks it");
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), question.first(), 5000);
    screenshot(screenshotName);
}
} // namespace

// Calendar access through the running program's windows, on a desktop with a window manager: the question shows
// above the "Calendar Access" window; after "Don't Allow" the window says so, and every way to grant leads back to
// the question; "Allow Full Access" then grants and the window closes itself.
class tst_AppCalendarAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void deniedThenGrantedThroughTheWindows()
    {
        VeyraAppRun run;
        QVERIFY(run.isValid());
        run.writeOnboardingDone();
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        QVERIFY2(desktop.launch(run), qPrintable(desktop.failure()));
        const qint64 pid = run.pid();

        // The popover's prompt opens the window, and half a second later the question stands above it.
        QVERIFY(desktop.activate());
        const Element allow = waitFor(pid, u"Allow read-only calendar access"_s);
        QVERIFY2(allow.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
        click(allow);
        verifyQuestionAboveTheWindow(u"app-calendar-question"_s);

        const Element dontAllow = waitFor(pid, u"Don\u2019t Allow"_s);
        QVERIFY(dontAllow.extents.isValid());
        click(dontAllow);
        QTRY_VERIFY_WITH_TIMEOUT(windowsTitled(u"Calendar Permission"_s).isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(recordedAnswer(run).contains("denied"), 5000);
        // No question is up any more, and the window does not pretend one is.
        QVERIFY(waitFor(pid, u"Calendar access was not allowed, so Veyra is not scanning your calendars."_s)
                    .extents.isValid());
        QVERIFY(!names(pid).contains(
            u"Click Allow Full Access in the dialog to let Veyra scan your calendars for bot attendees."_s));
        screenshot(u"app-calendar-denied"_s);

        // Closed, then asked for again from the popover: one window comes back and says access is off.
        const QList<quint64> asking = windowsTitled(u"Calendar Access"_s);
        QCOMPARE(asking.size(), 1);
        DesktopWindows::run(u"xdotool"_s, { u"windowactivate"_s, u"--sync"_s, QString::number(asking.first()) });
        key(u"alt+F4"_s);
        QTRY_VERIFY_WITH_TIMEOUT(windowsTitled(u"Calendar Access"_s).isEmpty(), 5000);
        // The tray icon toggles the popover: a popover still open from before closes on the first activation.
        // Opened again from the popover; Escape, then Ctrl+W, close it as desktop dialogs close.
        for (const QString& closing : { u"Escape"_s, u"ctrl+w"_s, QString() }) {
            Element again;
            for (int attempt = 0; attempt < 2 && !again.extents.isValid(); ++attempt) {
                QVERIFY(desktop.activate());
                again = waitFor(pid, u"Allow read-only calendar access"_s, {}, 3000);
            }
            QVERIFY2(again.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
            click(again);
            QTRY_COMPARE_WITH_TIMEOUT(windowsTitled(u"Calendar Access"_s).size(), 1, 5000);
            QVERIFY(waitFor(pid, u"Calendar access was not allowed, so Veyra is not scanning your calendars."_s)
                        .extents.isValid());
            if (closing.isEmpty())
                break;
            DesktopWindows::run(u"xdotool"_s,
                { u"windowactivate"_s, u"--sync"_s,
                    QString::number(windowsTitled(u"Calendar Access"_s).constFirst()) });
            key(closing);
            QTRY_VERIFY2_WITH_TIMEOUT(windowsTitled(u"Calendar Access"_s).isEmpty(),
                qPrintable(u"the Calendar Access window stays open on "_s + closing), 5000);
        }

        // Its button takes the refusal back and asks again.
        const Element askAgain = waitFor(pid, u"Open Calendar Settings"_s);
        QVERIFY(askAgain.extents.isValid());
        click(askAgain);
        verifyQuestionAboveTheWindow(u"app-calendar-asked-again"_s);
        QVERIFY(!recordedAnswer(run).contains("denied"));
        const Element allowFull = waitFor(pid, u"Allow Full Access"_s);
        QVERIFY(allowFull.extents.isValid());
        click(allowFull);
        QTRY_VERIFY_WITH_TIMEOUT(recordedAnswer(run).contains("fullAccess"), 5000);
        QVERIFY(waitFor(pid, u"Calendar access granted!"_s, {}, 5000).extents.isValid());
        screenshot(u"app-calendar-granted"_s);
        QTRY_VERIFY_WITH_TIMEOUT(windowsTitled(u"Calendar Access"_s).isEmpty(), 5000);

        QVERIFY(run.stop());
        QFile log(run.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(!log.readAll().contains("failed to load"), "a view failed to load");
    }

    // On onboarding's calendar step: "Don't Allow", then granted through the Calendar Access window. The step shows
    // what a grant from its own button shows: the rig's calendar on this computer in its card, with no refresh.
    void deniedOnTheCalendarStepThenGrantedThroughTheWindow()
    {
        VeyraAppRun run;
        QVERIFY(run.isValid());
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        QVERIFY2(desktop.launch(run), qPrintable(desktop.failure()));
        const qint64 pid = run.pid();
        // Each button pressed until its step has gone: a click while the steps slide may miss it.
        const auto pressToLeave = [pid](const QString& button) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                const Element next = waitFor(pid, button, u"push button"_s);
                if (!next.extents.isValid())
                    return false;
                click(next);
                if (QTest::qWaitFor([&] { return !find(pid, button, u"push button"_s).extents.isValid(); }, 2000))
                    return true;
            }
            return false;
        };
        for (const QString& button : { u"See How It Works"_s, u"Continue to Setup"_s })
            QVERIFY2(pressToLeave(button), qPrintable(button + u": "_s + names(pid).join(u"; "_s)));
        // Accessibility is on in this rig: onboarding may pass its step by, or show it with Continue.
        Element allow = waitFor(pid, u"Allow read-only calendar access"_s, {}, 5000);
        if (!allow.extents.isValid()) {
            QVERIFY2(pressToLeave(u"Continue"_s), qPrintable(names(pid).join(u"; "_s)));
            allow = waitFor(pid, u"Allow read-only calendar access"_s);
        }
        QVERIFY2(allow.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
        click(allow);
        const Element dontAllow = waitFor(pid, u"Don\u2019t Allow"_s);
        QVERIFY(dontAllow.extents.isValid());
        click(dontAllow);
        QTRY_VERIFY_WITH_TIMEOUT(recordedAnswer(run).contains("denied"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(windowsTitled(u"Calendar Access"_s).size(), 1, 5000);
        QVERIFY(!names(pid).contains(u"On This Computer"_s));

        const Element askAgain = waitFor(pid, u"Open Calendar Settings"_s);
        QVERIFY(askAgain.extents.isValid());
        click(askAgain);
        verifyQuestionAboveTheWindow(u"app-calendar-step-asked-again"_s);
        const Element allowFull = waitFor(pid, u"Allow Full Access"_s);
        QVERIFY(allowFull.extents.isValid());
        click(allowFull);
        QTRY_VERIFY_WITH_TIMEOUT(recordedAnswer(run).contains("fullAccess"), 5000);
        // Both as soon as the grant is in: the card's list is not waiting for its refresh button.
        QTRY_VERIFY2_WITH_TIMEOUT(
            names(pid).contains(u"Calendar Access Granted. Veyra can scan your calendar events for bot attendees"_s),
            qPrintable(names(pid).join(u"; "_s)), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(names(pid).contains(u"On This Computer"_s),
            qPrintable(u"the card lists no calendar: "_s + names(pid).join(u"; "_s)), 5000);
        screenshot(u"app-calendar-step-granted-after-denial"_s);

        QVERIFY(run.stop());
    }
};

QTEST_MAIN(tst_AppCalendarAccess)
#include "tst_AppCalendarAccess.moc"
