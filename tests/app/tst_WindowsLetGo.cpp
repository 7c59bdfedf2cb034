#include "app/AppDesktopDriver.h"
#include "integration/support/DesktopWindows.h"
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

// The real binary's windows on the rig: drawn without a GL driver, and the settings window, let go when it closes,
// is made anew the next time.
class tst_WindowsLetGo : public QObject {
    Q_OBJECT

    // Opens the popover from the tray item and its settings button; the settings window's id, empty on failure.
    static QString openSettings(const TrayDesktop& desktop)
    {
        QRect frame;
        for (int attempt = 0; attempt < 3 && !frame.isValid(); ++attempt) {
            desktop.activate();
            if (QTest::qWaitFor([] { return visibleWindows(u"Veyra"_s).size() == 1; }, 3000)) {
                QTest::qWait(500); // the view settles into its final height
                if (const QStringList shown = visibleWindows(u"Veyra"_s); shown.size() == 1)
                    frame = windowGeometry(shown.constFirst());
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

    void theSettingsWindowClosedIsMadeAnewAndNoGlDriverIsLoaded()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        TrayDesktop desktop;
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));

        const QString first = openSettings(desktop);
        QVERIFY2(!first.isEmpty(), "the settings window did not open");
        const QStringList renderers { u"libLLVM"_s, u"_dri.so"_s, u"libGLX_mesa"_s, u"libEGL_mesa"_s };
        QCOMPARE(mappedLibraries(app.pid(), renderers), QStringList());
        QVERIFY(closeSettings(first));

        const QString second = openSettings(desktop);
        QVERIFY2(!second.isEmpty(), "the settings window did not open again");
        QVERIFY2(second != first, "the closed settings window was kept");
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
};

QTEST_MAIN(tst_WindowsLetGo)
#include "tst_WindowsLetGo.moc"
