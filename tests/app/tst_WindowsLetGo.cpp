#include "app/AppDesktopDriver.h"
#include "integration/support/AccessibilityActions.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace DesktopWindows;
using AppDesktopDriver::TrayDesktop;

namespace {
// The shared objects the process has mapped whose path holds one of `names`.
QStringList mappedLibraries(qint64 pid, const QStringList& names)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return { u"(maps unreadable)"_s };
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        for (const QString& name : names)
            if (line.contains('/') && path.contains(name) && !found.contains(path))
                found.append(path);
    }
    return found;
}
} // namespace

// The real binary's windows on the rig: drawn without a GL driver, and the popover and the settings window, let go
// when they close, are made anew the next time.
class tst_WindowsLetGo : public QObject {
    Q_OBJECT

    // Opens the popover from the tray item and its settings button; the settings window's id, empty on failure.
    // `popover` is given the popover's window id.
    static QString openSettings(const TrayDesktop& desktop, QString* popover = nullptr)
    {
        QRect frame;
        for (int attempt = 0; attempt < 3 && !frame.isValid(); ++attempt) {
            desktop.activate();
            if (QTest::qWaitFor([] { return visibleWindows(u"Veyra"_s).size() == 1; }, 3000)) {
                QTest::qWait(500); // the view settles into its final height
                if (const QStringList shown = visibleWindows(u"Veyra"_s); shown.size() == 1) {
                    frame = windowGeometry(shown.constFirst());
                    if (popover)
                        *popover = shown.constFirst();
                }
            }
        }
        if (!frame.isValid())
            return {};
        // The footer's settings button sits at its left end.
        run(u"xdotool"_s,
            { u"mousemove"_s, QString::number(frame.left() + 34), QString::number(frame.bottom() - 26), u"click"_s,
                u"1"_s });
        if (!QTest::qWaitFor([] { return visibleWindows(u"Veyra Settings"_s).size() == 1; }, 5000))
            return {};
        return visibleWindows(u"Veyra Settings"_s).constFirst();
    }

    // Asks the settings window to close as a window manager does, once: the window must go at the first request.
    static bool closeSettings(const QString& window)
    {
        return closeWindow(window)
            && QTest::qWaitFor([] { return visibleWindows(u"Veyra Settings"_s).isEmpty(); }, 5000);
    }

private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void theClosedWindowsAreMadeAnewAndNoGlDriverIsLoaded()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        TrayDesktop desktop;
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));

        QString firstPopover;
        const QString first = openSettings(desktop, &firstPopover);
        QVERIFY2(!first.isEmpty(), "the settings window did not open");
        const QStringList renderers { u"libLLVM"_s, u"_dri.so"_s, u"libGLX_mesa"_s, u"libEGL_mesa"_s };
        QCOMPARE(mappedLibraries(app.pid(), renderers), QStringList());
        QVERIFY(closeSettings(first));

        QString secondPopover;
        const QString second = openSettings(desktop, &secondPopover);
        QVERIFY2(!second.isEmpty(), "the settings window did not open again");
        QVERIFY2(second != first, "the closed settings window was kept");
        QVERIFY2(secondPopover != firstPopover, "the closed popover was kept");
        QTest::qWait(500);
        const QString path = AppDesktopDriver::screenshotDir() + u"/settings-made-anew.png"_s;
        QProcess::execute(u"import"_s, { u"-window"_s, second, path });
        const QImage shot(path);
        QVERIFY(!shot.isNull());
        // Drawn, not blank: the window shows more than one colour.
        const QRgb corner = shot.pixel(0, 0);
        bool drawn = false;
        for (int y = 0; y < shot.height() && !drawn; y += 4)
            for (int x = 0; x < shot.width() && !drawn; x += 4)
                drawn = shot.pixel(x, y) != corner;
        QVERIFY(drawn);
        QCOMPARE(mappedLibraries(app.pid(), renderers), QStringList());
        QVERIFY(closeSettings(second));
        QVERIFY(app.stop());
    }

    // With a screen reader's focus listener on the bus (as every run of the binary has), each window and sheet
    // opened and closed five times: the program is still running, and quits normally, after every round, and every
    // focus change the listener heard was to a named control showing inside its window.
    void everyWindowOpenedAndClosedOverAndOverLeavesTheProgramRunning()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        NamedProcess noteTaker(app);
        QVERIFY(noteTaker.start());
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        QVERIFY2(AccessibilityRig::waitForRegistration(app.pid()), "the program is not on the accessibility bus");
        AccessibilityActions::Reader reader;
        QVERIFY(reader.isConnected());
        auto press = [&](const QString& name, const QString& role, const QString& window = {}) {
            AccessibilityActions::Control control;
            (void)QTest::qWaitFor(
                [&] {
                    control = reader.find(app.pid(), name, role, window);
                    return !control.isNull();
                },
                10000);
            if (control.isNull())
                return u"no \"%1\" (%2) shows: %3"_s.arg(name, role, reader.names(app.pid()).join(u", "_s));
            return reader.activate(control);
        };
        auto gone = [&](const QString& name, const QString& role, const QString& window = {}) {
            return QTest::qWaitFor([&] { return reader.find(app.pid(), name, role, window).isNull(); }, 5000);
        };

        // The finding's panel, closed by its own button.
        QVERIFY2(!reader.waitFor(app.pid(), u"Bot Detected"_s, {}, 15000).isNull(), "no finding's panel shows");
        QCOMPARE(press(u"Close"_s, u"push button"_s, u"Bot Detected"_s), QString());
        QVERIFY2(QTest::qWaitFor([] { return visibleWindows(u"Bot Detected"_s).isEmpty(); }, 5000),
            "the finding's panel stays");
        QVERIFY2(app.isRunning(), "the program ended when the finding's panel closed");

        // The settings window closed as the window manager asks, by openbox's Alt+F4 (twice: on a window opened
        // again too), by Escape and by Ctrl+W, as desktop dialogs close.
        const QStringList closings { QString(), u"alt+F4"_s, u"alt+F4"_s, u"Escape"_s, u"ctrl+w"_s };
        for (int round = 1; round <= closings.size(); ++round) {
            const QString when = u" (round %1)"_s.arg(round);
            for (int attempt = 0; attempt < 2 && reader.find(app.pid(), u"Open settings"_s).isNull(); ++attempt) {
                QVERIFY(desktop.activate());
                (void)reader.waitFor(app.pid(), u"Open settings"_s, {}, 5000);
            }
            QCOMPARE(press(u"View detection history"_s, u"push button"_s), QString());
            QVERIFY2(!reader.waitFor(app.pid(), u"Detection History"_s).isNull(), qPrintable(u"no history"_s + when));
            QCOMPARE(press(u"Done"_s, u"push button"_s), QString());
            QVERIFY2(gone(u"Detection History"_s, {}), qPrintable(u"the history stays"_s + when));

            QCOMPARE(press(u"Open settings"_s, u"push button"_s), QString());
            QVERIFY2(QTest::qWaitFor([] { return visibleWindows(u"Veyra Settings"_s).size() == 1; }, 5000),
                qPrintable(u"no settings window"_s + when));
            // A key, so that the listener hears the window's focus move.
            AppDesktopDriver::key(u"Tab"_s);
            QCOMPARE(press(u"About"_s, u"page tab"_s), QString());
            for (const QString& sheet : { u"Privacy Policy"_s, u"Terms of Service"_s }) {
                QCOMPARE(press(sheet, u"push button"_s), QString());
                QVERIFY2(!reader.waitFor(app.pid(), sheet, u"dialog"_s, 5000).isNull(),
                    qPrintable(u"no dialog named "_s + sheet + u": "_s + reader.names(app.pid()).join(u", "_s)));
                // The settings window is too short for it: the sheet is a window of its own, named as it, whole
                // and centred on the settings window (the content's centre on the frame's: half a title bar lower).
                QVERIFY2(QTest::qWaitFor([&] { return visibleWindows(sheet).size() == 1; }, 5000),
                    qPrintable(u"no window named "_s + sheet + when));
                const QRect own = windowGeometry(visibleWindows(sheet).constFirst());
                const QRect host = windowGeometry(visibleWindows(u"Veyra Settings"_s).constFirst());
                QCOMPARE(own.size(), QSize(500, 480));
                const QPoint offset = own.center() - host.center();
                QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 20,
                    qPrintable(
                        u"%1 is %2,%3 off the settings window's centre"_s.arg(sheet).arg(offset.x()).arg(offset.y())));
                QCOMPARE(press(u"Close"_s, u"push button"_s, sheet), QString());
                QVERIFY2(gone(u"Close"_s, u"push button"_s, sheet), qPrintable(sheet + u" stays"_s + when));
                QVERIFY2(app.isRunning(), qPrintable(u"the program ended when "_s + sheet + u" closed"_s + when));
            }
            const QString settings = visibleWindows(u"Veyra Settings"_s).constFirst();
            const QString closing = closings.at(round - 1);
            if (closing.isEmpty()) {
                QVERIFY(closeSettings(settings));
            } else {
                run(u"xdotool"_s, { u"windowactivate"_s, u"--sync"_s, settings });
                AppDesktopDriver::key(closing);
                QVERIFY2(QTest::qWaitFor([] { return visibleWindows(u"Veyra Settings"_s).isEmpty(); }, 5000),
                    qPrintable(u"the settings window stays open on "_s + closing + when));
            }
            QTest::qWait(500); // the window is let go after it closed
            QVERIFY2(app.isRunning(), qPrintable(u"the program ended when the settings window closed"_s + when));
        }
        QVERIFY2(!app.focusChanges().isEmpty(), "the focus listener heard no focus change");
        // Nothing of a window that went, nor a control hidden on the way, took the focus.
        const QString stray = app.strayFocus();
        QVERIFY2(stray.isEmpty(), qPrintable(u"a focus change on an element not there: "_s + stray));
        noteTaker.end();
        QVERIFY(app.stop());
    }
};

QTEST_MAIN(tst_WindowsLetGo)
#include "tst_WindowsLetGo.moc"
