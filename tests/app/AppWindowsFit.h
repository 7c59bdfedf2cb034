#pragma once

// The real program on a small screen scaled up, as on a small high-density laptop: every window it places (the
// onboarding window, the popover, the settings window, a finding's panel) has its frame, title bar included, inside
// the screen's work area; a window larger than that area is as large as the area and its content scrolls. Every
// onboarding step is walked by Tab alone: each control the focus reaches, its footer button last, comes whole into
// view in the window, and the step's last line is brought into view by the keys.

#include "app/AppDesktopDriver.h"
#include "app/WalkStep.h"
#include "integration/support/AccessibilityActions.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/RigDesktop.h"
#include "integration/support/VeyraAppRun.h"

#include <QGuiApplication>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using AccessibilityActions::Control;

class tst_AppWindowsFit : public QObject {
    Q_OBJECT

public:
    tst_AppWindowsFit(QString screen, QString scale)
        : m_screen(std::move(screen))
        , m_scale(std::move(scale))
    { }

private:
    QString m_screen;
    QString m_scale;
    std::unique_ptr<AccessibilityActions::Reader> m_reader;
    std::unique_ptr<VeyraAppRun> m_app;
    std::unique_ptr<AppDesktopDriver::TrayDesktop> m_desktop;

    qint64 pid() const { return m_app->pid(); }

    // The window's frame as the window manager drew it: its content with _NET_FRAME_EXTENTS around it.
    static QRect frameOf(const QString& window)
    {
        const QRect content = DesktopWindows::windowGeometry(window);
        const QString extents
            = DesktopWindows::run(u"xprop"_s, { u"-id"_s, window, u"_NET_FRAME_EXTENTS"_s }).section(u'=', 1);
        const QStringList parts = extents.split(u',', Qt::SkipEmptyParts);
        if (parts.size() != 4)
            return content;
        return content.marginsAdded(QMargins(parts.at(0).trimmed().toInt(), parts.at(2).trimmed().toInt(),
            parts.at(1).trimmed().toInt(), parts.at(3).trimmed().toInt()));
    }

    // The one visible window of that title, once it has kept its place for a moment; empty when none shows.
    static QString settledWindow(const QString& title)
    {
        QString window;
        if (!QTest::qWaitFor(
                [&] { return !(window = DesktopWindows::visibleWindows(title).value(0)).isEmpty(); }, 10000))
            return {};
        QRect last;
        int steady = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QRect now = frameOf(window);
                steady = now == last ? steady + 1 : 0;
                last = now;
                return steady >= 5;
            },
            5000);
        return window;
    }

    void checkInsideWorkArea(const QString& title)
    {
        const QString window = settledWindow(title);
        QVERIFY2(!window.isEmpty(), qPrintable(u"no window \""_s + title + u"\" shows"_s));
        const QRect frame = frameOf(window);
        const QRect area = RigDesktop::usableArea();
        AppDesktopDriver::screenshot(
            u"fits-"_s + m_screen + u'-' + m_scale + u'-' + QString(title).replace(u' ', u'-'));
        QVERIFY2(area.isValid(), "the rig's desktop publishes no work area");
        QVERIFY2(area.contains(frame),
            qPrintable(u"\"%1\" at %2,%3 %4×%5 (frame) reaches beyond the work area %6,%7 %8×%9"_s.arg(title)
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height())));
    }

    // Tab from the step's start round all of it: every control the focus reaches is whole in the window; the
    // footer button `footer` is among them. Returns once the focus is on it.
    void tabThroughStep(const QString& footer, const QString& step)
    {
        // The window as the accessibility bus places it, in the same pixels as its elements.
        const QList<Control> controls = m_reader->controls(pid(), u"Welcome to Veyra"_s);
        QVERIFY(!controls.isEmpty());
        const QRect window = m_reader->readings({ controls.constFirst() }).value(0).extents;
        QStringList seen;
        bool footerReached = false;
        for (int tab = 0; tab < 30; ++tab) {
            AppDesktopDriver::key(u"Tab"_s);
            QTest::qWait(200);
            const Control focused = m_reader->focused(pid());
            QVERIFY2(!focused.isNull(), qPrintable(u"Tab leaves nothing focused on "_s + step));
            const QString key = focused.name + u'/' + focused.role;
            if (seen.contains(key))
                break;
            seen.append(key);
            const QRect place = m_reader->readings({ focused }).value(0).extents;
            QVERIFY2(window.contains(place),
                qPrintable(u"on %1 the focus is on \"%2\" at %3,%4 %5×%6, not whole in the window %7,%8 %9×%10"_s
                               .arg(step, focused.name)
                               .arg(place.x())
                               .arg(place.y())
                               .arg(place.width())
                               .arg(place.height())
                               .arg(window.x())
                               .arg(window.y())
                               .arg(window.width())
                               .arg(window.height())));
            footerReached = footerReached || focused.name == footer;
        }
        QVERIFY2(footerReached, qPrintable(u"Tab never reaches \""_s + footer + u"\" on "_s + step));
        for (int tab = 0; tab < 30 && m_reader->focused(pid()).name != footer; ++tab) {
            AppDesktopDriver::key(u"Tab"_s);
            QTest::qWait(100);
        }
        QCOMPARE(m_reader->focused(pid()).name, footer);
    }

    // The step's body taken to its end by the keys: its last line shows whole, above the footer.
    void checkLastLineReached(const QString& footer, const QString& step)
    {
        AppDesktopDriver::key(u"End"_s);
        QTest::qWait(300);
        const QList<Control> controls = m_reader->controls(pid(), u"Welcome to Veyra"_s);
        const QList<AccessibilityActions::Reader::Reading> readings = m_reader->readings(controls);
        QRect window;
        int footerTop = -1;
        QRect lastLine;
        QString lastName;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const Control& control = controls.at(i);
            const QRect place = readings.at(i).extents;
            if (i == 0)
                window = place;
            if (!control.has(AccessibilityActions::visible) || place.isEmpty())
                continue;
            if (control.name == footer) {
                footerTop = place.top();
                break;
            }
            if (control.role == u"label"_s || control.role == u"static"_s || control.role == u"paragraph"_s
                || control.role == u"push button"_s || control.role == u"check box"_s) {
                lastLine = place;
                lastName = control.name;
            }
        }
        QVERIFY2(footerTop >= 0, qPrintable(u"no \""_s + footer + u"\" on "_s + step));
        QVERIFY2(lastLine.isValid(), qPrintable(u"no text above the footer on "_s + step));
        QVERIFY2(window.contains(lastLine) && lastLine.bottom() < footerTop,
            qPrintable(u"on %1 the last line \"%2\" (%3–%4) is not whole above the footer at %5"_s.arg(step, lastName)
                           .arg(lastLine.top())
                           .arg(lastLine.bottom())
                           .arg(footerTop)));
    }

    void step(const QString& heading, const QString& footer, const QString& key = u"space"_s)
    {
        if (m_reader->waitFor(pid(), heading, {}, 15000).isNull())
            QFAIL(qPrintable(u"the step \""_s + heading + u"\" does not show"_s));
        QTest::qWait(800);
        tabThroughStep(footer, heading);
        if (QTest::currentTestFailed())
            return;
        checkLastLineReached(footer, heading);
        if (QTest::currentTestFailed())
            return;
        // The focus went back to the footer button after End: press it.
        for (int tab = 0; tab < 30 && m_reader->focused(pid()).name != footer; ++tab) {
            AppDesktopDriver::key(u"Tab"_s);
            QTest::qWait(100);
        }
        QCOMPARE(m_reader->focused(pid()).name, footer);
        AppDesktopDriver::key(key);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QCOMPARE(DesktopWindows::run(u"xdotool"_s, { u"getdisplaygeometry"_s }).replace(u' ', u'x'), m_screen);
        m_reader = std::make_unique<AccessibilityActions::Reader>();
        QVERIFY(m_reader->isConnected());
    }

    void everyWindowLiesInsideTheWorkArea()
    {
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        m_app = std::make_unique<VeyraAppRun>();
        m_app->environment().insert(u"QT_SCALE_FACTOR"_s, m_scale);
        m_desktop
            = std::make_unique<AppDesktopDriver::TrayDesktop>(AppDesktopDriver::TrayDesktop::WindowManager::openbox);
        QVERIFY2(m_desktop->launch(*m_app), qPrintable(m_desktop->failure()));
        QVERIFY2(AccessibilityRig::waitForRegistration(pid()), "the program is not on the accessibility bus");

        STEP(checkInsideWorkArea(u"Welcome to Veyra"_s));
        STEP(step(u"Know When You're Being Recorded"_s, u"See How It Works"_s));
        STEP(step(u"Your Data Never Leaves This Computer"_s, u"Continue to Setup"_s, u"Return"_s));
        STEP(step(u"Live Meeting Detection"_s, u"Continue Without This"_s));
        STEP(step(u"Calendar Bot Detection"_s, u"Continue Without Calendar"_s));
        if (m_reader->waitFor(pid(), u"Finish Setup"_s, u"push button"_s, 15000).isNull())
            QFAIL("the first scan shows no summary");
        STEP(step(u"All Clear"_s, u"Finish Setup"_s, u"Return"_s));
        QTRY_VERIFY_WITH_TIMEOUT(DesktopWindows::visibleWindows(u"Welcome to Veyra"_s).isEmpty(), 5000);

        // Accessibility on again (the walk went past its step), so that the popover's controls are read.
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        // A click the popover may take as one that closes it, as the window that had the focus goes: tried again.
        for (int attempt = 0; attempt < 3 && DesktopWindows::visibleWindows(u"Veyra"_s).isEmpty(); ++attempt) {
            QVERIFY(m_desktop->activate());
            (void)QTest::qWaitFor([] { return !DesktopWindows::visibleWindows(u"Veyra"_s).isEmpty(); }, 3000);
        }
        STEP(checkInsideWorkArea(u"Veyra"_s));
        const Control gear = m_reader->waitFor(pid(), u"Open settings"_s, {}, 10000);
        QVERIFY2(!gear.isNull(), "the popover shows no settings button");
        QCOMPARE(m_reader->activate(gear), QString());
        STEP(checkInsideWorkArea(u"Veyra Settings"_s));
        AppDesktopDriver::key(u"Escape"_s);
        QTRY_VERIFY_WITH_TIMEOUT(DesktopWindows::visibleWindows(u"Veyra Settings"_s).isEmpty(), 5000);

        NamedProcess noteTaker(*m_app);
        QVERIFY(noteTaker.start());
        STEP(checkInsideWorkArea(u"Bot Detected"_s));
        noteTaker.end();
        QVERIFY(m_app->stop());
    }

    void cleanupTestCase()
    {
        m_desktop.reset();
        m_app.reset();
        AccessibilityRig::setAccessibilityEnabled(true);
    }
};

// The test on an X screen of `screen` (WIDTHxHEIGHT) with the program at `scale`.
#define APP_WINDOWS_FIT_MAIN(screen, scale)                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (const int status = RigDesktop::runOnScreen(QStringLiteral(screen), argc, argv); status >= 0)               \
            return status;                                                                                             \
        QGuiApplication application(argc, argv);                                                                       \
        tst_AppWindowsFit test(QStringLiteral(screen), QStringLiteral(scale));                                         \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
