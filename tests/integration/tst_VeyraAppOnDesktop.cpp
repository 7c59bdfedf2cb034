#include "integration/support/DesktopWindows.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/NotificationServerRig.h"
#include "integration/support/TestTrayWatcher.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/processes/LinuxRunningApplications.h"
#include "linux/processes/ProcfsProcessTable.h"
#include "monitors/ProcessMonitor.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

using namespace DesktopWindows;

namespace {
const QColor brand[] = { QColor(0xE6, 0x39, 0x46), QColor(0xF4, 0xA2, 0x61), QColor(0xE9, 0xC4, 0x6A),
    QColor(0x2A, 0x9D, 0x8F), QColor(0x26, 0x46, 0x53) };

bool near(QColor a, QColor b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Every one of the five brand colours appears in the icon (its lower bars are drawn translucent).
bool showsBrandColours(const QImage& icon)
{
    bool seen[5] = {};
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() < 100)
                continue;
            for (int i = 0; i < 5; ++i)
                seen[i] = seen[i] || near(pixel, brand[i]);
        }
    }
    return std::all_of(std::begin(seen), std::end(seen), [](bool s) { return s; });
}

// Every visible pixel of the icon is alert red.
bool allRed(const QImage& icon)
{
    int visible = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() < 100)
                continue;
            ++visible;
            if (!near(pixel, brand[0]))
                return false;
        }
    }
    return visible > icon.width() * icon.height() / 8;
}

int colourCount(const QImage& image, QRect area, QColor colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixelColor(x, y), colour) ? 1 : 0;
    return count;
}

// The icon's three opaque bars (red, orange, gold) are on screen in `area`.
bool dockedInBrandColours(const QImage& screen, QRect area)
{
    return colourCount(screen, area, brand[0]) > 4 && colourCount(screen, area, brand[1]) > 4
        && colourCount(screen, area, brand[2]) > 4;
}

// Path → SHA-256 of every file under `root`.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path,
            file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray("unreadable"));
    }
    return files;
}

// Known bots among this machine's processes other than `ours`: /proc is shared with whatever else runs here, and
// such a process turns the application's icon red as rightly as the test's own.
QStringList otherBots(const QSet<qint64>& ours)
{
    LinuxRunningApplications applications;
    ProcfsProcessTable processes;
    ProcessMonitor monitor(applications, processes, Clock::system());
    monitor.scan();
    QStringList names;
    for (const DetectedBot& bot : monitor.detectedBots()) {
        if (!ours.contains(bot.processIdentifier))
            names.append(bot.name + u" (pid "_s + QString::number(bot.processIdentifier) + u')');
    }
    return names;
}

// Fails with `message` unless another bot process on this machine explains the red icon; then skips.
#define VERIFY_BRAND_COLOURS(condition, message)                                                                       \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            const QStringList others = otherBots(ourProcesses());                                                      \
            if (!others.isEmpty())                                                                                     \
                QSKIP(qPrintable(u"another program on this machine is a known bot: "_s + others.join(u", "_s)));       \
            QVERIFY2(false, message);                                                                                  \
        }                                                                                                              \
    } while (false)

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VEYRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VEYRA_BUILD_DIR) + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
}

QImage screenshot(const QString& name)
{
    const QString path = screenshotDir() + u'/' + name + u".png"_s;
    QProcess::execute(u"import"_s, { u"-display"_s, qEnvironmentVariable("DISPLAY"), u"-window"_s, u"root"_s, path });
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}
} // namespace

// The installed-style binary as a user runs it, on the rig's desktop, against a tray of the test's own.
class tst_VeyraAppOnDesktop : public QObject {
    Q_OBJECT

private:
    // The user's copy, set up in init(); later copies of the same user share its folders and environment.
    std::unique_ptr<VeyraAppRun> m_app;
    std::vector<std::unique_ptr<VeyraAppRun>> m_laterCopies;
    std::unique_ptr<NamedProcess> m_otter;

    QSet<qint64> ourProcesses() const
    {
        QSet<qint64> pids { m_app->pid() };
        for (const auto& copy : m_laterCopies)
            pids.insert(copy->pid());
        if (m_otter)
            pids.insert(m_otter->pid());
        return pids;
    }

    // The user's copy started; null when it did not start.
    VeyraAppRun* launch() { return m_app->start() ? m_app.get() : nullptr; }
    // Another copy of the same user started; null when it did not start.
    VeyraAppRun* launchAnother()
    {
        auto copy = std::make_unique<VeyraAppRun>();
        copy->environment() = m_app->environment();
        if (!copy->start())
            return nullptr;
        m_laterCopies.push_back(std::move(copy));
        return m_laterCopies.back().get();
    }
    NamedProcess* startOtter()
    {
        m_otter = std::make_unique<NamedProcess>(*m_app);
        return m_otter->start() ? m_otter.get() : nullptr;
    }
    static bool waitForIcon(const TestTrayWatcher& watcher, const QString& service,
        const std::function<bool(const QImage&)>& test, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (test(watcher.icon(service)))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    // Activates the item until the popover is on screen: another program's window taking the focus closes it
    // again, rightly. Its frame, or null.
    static QRect openPopover(const TestTrayWatcher& watcher, const QString& item, QPoint point)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!watcher.activate(item, point))
                return {};
            if (QTest::qWaitFor([] { return visibleWindows(u"Veyra"_s).size() == 1; }, 3000)) {
                QTest::qWait(500); // the view settles into its final height
                const QStringList windows = visibleWindows(u"Veyra"_s);
                if (windows.size() == 1)
                    return windowGeometry(windows.constFirst());
            }
            QTest::qWait(400);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
    }

    void init()
    {
        m_app = std::make_unique<VeyraAppRun>();
        QVERIFY(m_app->isValid());
        // A copy that was set up before: the first-run window would take the focus (and the popover's place in
        // coming forward).
        m_app->writeOnboardingDone();
    }

    void cleanup()
    {
        m_laterCopies.clear();
        m_app.reset();
        m_otter.reset();
    }

    void itemRegistersInBrandColoursAndTurnsRedWhileABotRuns()
    {
        TestTrayWatcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(launch());
        const QString item = watcher.waitForItem(10000);
        QVERIFY2(!item.isEmpty(), "the tray icon did not register with the watcher");
        const bool inBrandColours = waitForIcon(
            watcher, item, [](const QImage& icon) { return showsBrandColours(icon); }, 5000);
        watcher.icon(item).save(screenshotDir() + u"/tray-item-brand.png"_s);
        VERIFY_BRAND_COLOURS(inBrandColours, "the icon is not in the brand colours (see tray-item-brand.png)");

        NamedProcess* otter = startOtter();
        QVERIFY(otter);
        // One process scan every 3 s.
        QVERIFY2(waitForIcon(watcher, item, allRed, 4500), "the icon did not turn red within one process scan");
        watcher.icon(item).save(screenshotDir() + u"/tray-item-red.png"_s);
        otter->end();
        // Back after the grace period (at most 15 s for a confirmed detection) and the scans around it.
        VERIFY_BRAND_COLOURS(waitForIcon(
                                 watcher, item, [](const QImage& icon) { return showsBrandColours(icon); }, 30000),
            "the icon stayed red after the bot ended");
    }

    void activationOpensThePopoverAtThePointAndFocusElsewhereClosesIt()
    {
        TestTrayWatcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(launch());
        const QString item = watcher.waitForItem(10000);
        QVERIFY(!item.isEmpty());
        QVERIFY(visibleWindows(u"Veyra"_s).isEmpty());

        const QPoint click(900, 12);
        QVERIFY(watcher.activate(item, click));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(u"Veyra"_s).size(), 1, 5000);
        const QRect frame = windowGeometry(visibleWindows(u"Veyra"_s).constFirst());
        QCOMPARE(frame.width(), 360);
        QVERIFY2(frame.left() <= click.x() && frame.right() >= click.x(), qPrintable(u"x %1"_s.arg(frame.left())));
        QVERIFY2(frame.top() > click.y() && frame.top() <= click.y() + 12, qPrintable(u"y %1"_s.arg(frame.top())));
        // The placeholder or the popover's view paints the window's light background.
        QTRY_VERIFY_WITH_TIMEOUT(
            colourCount(screenshot(u"popover-open"_s), frame.adjusted(1, 1, -1, -1), QColor(0xFA, 0xFA, 0xFA)) > 1000,
            5000);

        // Another window takes the focus.
        QWindow other;
        other.setTitle(u"Somewhere else"_s);
        other.resize(200, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(u"Veyra"_s).isEmpty(), 5000);

        // A click right after the focus loss counts as the click that closed it; a later one opens it again.
        QTest::qWait(400);
        // A click near the bottom edge opens it above the point, inside the screen.
        QVERIFY(watcher.activate(item, QPoint(1275, 795)));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(u"Veyra"_s).size(), 1, 5000);
        const QRect low = windowGeometry(visibleWindows(u"Veyra"_s).constFirst());
        QVERIFY2(low.right() < 1280 && low.bottom() < 795, qPrintable(u"%1,%2"_s.arg(low.right()).arg(low.bottom())));

        // Escape closes it.
        QProcess::execute(u"xdotool"_s, { u"key"_s, u"Escape"_s });
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(u"Veyra"_s).isEmpty(), 5000);
    }

    void thePopoversFooterOpensTheSettingsAndQuitsThroughTheSavingPath()
    {
        TestTrayWatcher watcher;
        QVERIFY(watcher.start());
        VeyraAppRun* app = launch();
        QVERIFY(app);
        const QString item = watcher.waitForItem(10000);
        QVERIFY(!item.isEmpty());
        const QRect frame = openPopover(watcher, item, QPoint(900, 12));
        QVERIFY2(frame.isValid(), "the popover did not open");
        // The footer's settings button sits at its left end, the quit button at its right end.
        const int footerY = frame.bottom() - 26;
        run(u"xdotool"_s,
            { u"mousemove"_s, QString::number(frame.left() + 34), QString::number(footerY), u"click"_s, u"1"_s });
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(u"Veyra Settings"_s).size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(u"Veyra"_s).isEmpty(), 3000);
        screenshot(u"settings-from-popover"_s);

        QTest::qWait(400);
        QVERIFY2(openPopover(watcher, item, QPoint(900, 12)) == frame, "the popover did not open again");
        QFile before(app->defaultsPath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        QVERIFY2(!before.readAll().contains("autoStartMonitoring"), "the settings were stored before quitting");
        run(u"xdotool"_s,
            { u"mousemove"_s, QString::number(frame.right() - 34), QString::number(footerY), u"click"_s, u"1"_s });
        QVERIFY2(app->waitForExit(5000), "the quit button did not end the application");
        QCOMPARE(app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->process().exitCode(), 0);
        QFile saved(app->defaultsPath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("autoStartMonitoring"));
    }

    void aSecondLaunchHandsOverWithinOneSecondAndChangesNoFile()
    {
        TestTrayWatcher watcher;
        QVERIFY(watcher.start());
        QVERIFY(launch());
        QVERIFY(!watcher.waitForItem(10000).isEmpty());
        QTest::qWait(1000); // past the first-run check: the first copy has written what it writes at start
        const auto configBefore = snapshot(m_app->configDir());
        auto log = [&] {
            QFile file(m_app->logPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray logBefore = log();
        QVERIFY(logBefore.contains("[boot]"));

        VeyraAppRun* second = launchAnother();
        QVERIFY(second);
        QVERIFY(second->waitForExit(1000));
        QVERIFY2(second->sinceStart() < 1000, qPrintable(QString::number(second->sinceStart())));
        QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->process().exitCode(), 0);
        QCOMPARE(watcher.items().size(), 1);

        // The first copy comes forward with its popover; the second wrote nothing.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(u"Veyra"_s).size(), 1, 5000);
        // Only the first copy's own lines about coming forward follow what it had written.
        QCOMPARE(snapshot(m_app->configDir()), configBefore);
        const QByteArray logAfter = log();
        QVERIFY(logAfter.startsWith(logBefore));
        QVERIFY2(!logAfter.mid(logBefore.size()).contains("[boot]"), logAfter.mid(logBefore.size()).constData());
        QVERIFY(!logAfter.mid(logBefore.size()).contains("bootstrap"));
    }

    void aCopyKilledOutrightDoesNotBlockTheNextLaunch()
    {
        TestTrayWatcher watcher;
        QVERIFY(watcher.start());
        VeyraAppRun* first = launch();
        QVERIFY(first);
        QVERIFY(!watcher.waitForItem(10000).isEmpty());
        ::kill(pid_t(first->pid()), SIGKILL);
        QVERIFY(first->waitForExit(3000));
        QVERIFY(QFile::exists(first->runtimeDir() + u"/com.orvane.VeyraApp.socket"_s));

        VeyraAppRun* next = launchAnother();
        QVERIFY(next);
        QSignalSpy registered(&watcher, &TestTrayWatcher::itemRegistered);
        QVERIFY2(registered.wait(10000), "the next copy did not start after a stale socket");
        QVERIFY(next->isRunning());
    }

    void terminationSavesTheSettings()
    {
        TestTrayWatcher watcher;
        QVERIFY(watcher.start());
        // A setting the user changed earlier, in a store of an earlier version that lacks the others.
        m_app->writeDefaults(R"({"hasCompletedOnboarding": {"type": "bool", "value": true},
                          "showNotifications": {"type": "bool", "value": false}})");
        VeyraAppRun* app = launch();
        QVERIFY(app);
        QVERIFY(!watcher.waitForItem(10000).isEmpty());
        ::kill(pid_t(app->pid()), SIGTERM);
        QVERIFY(app->waitForExit(5000));
        QCOMPARE(app->process().exitStatus(), QProcess::NormalExit);
        QFile saved(app->defaultsPath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray contents = saved.readAll();
        for (const char* key : { "hasCompletedOnboarding", "showNotifications", "autoStartMonitoring",
                 "calendarMonitorEnabled", "participantMonitorEnabled" })
            QVERIFY2(contents.contains(key), key);
        QVERIFY2(QRegularExpression(uR"("showNotifications"\s*:\s*\{[^}]*false)"_s)
                     .match(QString::fromUtf8(contents))
                     .hasMatch(),
            contents.constData());
    }

    void withoutATrayItSaysSoOnceAndShowsTheIconWhenATrayAppears()
    {
        // A bus of this test's own with a notification server and, at first, no tray of either kind.
        NotificationServerRig notifications;
        QVERIFY(notifications.isReady());
        QVERIFY(notifications.startServer());
        m_app->environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, notifications.address());
        VeyraAppRun* app = launch();
        QVERIFY(app);
        auto trayNotices = [&] {
            QList<QJsonObject> found;
            for (const QJsonObject& call : notifications.calls(u"Notify"_s)) {
                if (call.value(u"summary"_s).toString() == u"Veyra has no tray icon"_s)
                    found.append(call);
            }
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(trayNotices().size(), 1, 10000);
        QVERIFY(trayNotices().constFirst().value(u"body"_s).toString().contains(u"AppIndicator"_s));

        TestTrayWatcher watcher(notifications.connect(u"tray"_s));
        QVERIFY(watcher.start());
        const QString item = watcher.waitForItem(5000);
        QVERIFY2(!item.isEmpty(), "the icon did not appear when the tray started");
        VERIFY_BRAND_COLOURS(waitForIcon(
                                 watcher, item, [](const QImage& icon) { return showsBrandColours(icon); }, 3000),
            "the icon is not in the brand colours");
        QCOMPARE(trayNotices().size(), 1);
        QVERIFY(app->isRunning());
    }

    void theNoTrayNoticeIsSaidOncePerUserAndNamesGnomesExtensionOnlyThere_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("namesTheExtension");
        QTest::newRow("GNOME") << u"GNOME"_s << true;
        QTest::newRow("Xfce") << u"XFCE"_s << false;
    }
    void theNoTrayNoticeIsSaidOncePerUserAndNamesGnomesExtensionOnlyThere()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, namesTheExtension);
        NotificationServerRig notifications;
        QVERIFY(notifications.isReady());
        QVERIFY(notifications.startServer());
        m_app->environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, notifications.address());
        m_app->environment().insert(u"XDG_CURRENT_DESKTOP"_s, desktop);
        auto trayNotices = [&] {
            QList<QJsonObject> found;
            for (const QJsonObject& call : notifications.calls(u"Notify"_s)) {
                if (call.value(u"summary"_s).toString() == u"Veyra has no tray icon"_s)
                    found.append(call);
            }
            return found;
        };
        VeyraAppRun* first = launch();
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(trayNotices().size(), 1, 10000);
        const QString body = trayNotices().constFirst().value(u"body"_s).toString();
        QCOMPARE(body.contains(u"AppIndicator"_s), namesTheExtension);
        QVERIFY(body.contains(u"the icon appears as soon as a tray runs"_s));
        first->process().terminate();
        QVERIFY(first->waitForExit(5000));

        // The next launch, still without a tray, says nothing: the user was told.
        VeyraAppRun* second = launchAnother();
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(
            notifications.calls(u"GetCapabilities"_s).size() >= 2 || QFile(first->logPath()).size() > 0, 5000);
        QTest::qWait(2000);
        QCOMPARE(trayNotices().size(), 1);
        QVERIFY(second->isRunning());
    }

    void xembedTrayShowsTheIcon()
    {
        QProcess trayer;
        trayer.start(u"trayer"_s,
            { u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"pixel"_s, u"--width"_s, u"120"_s,
                u"--height"_s, u"32"_s, u"--tint"_s, u"0xffffff"_s, u"--transparent"_s, u"true"_s, u"--alpha"_s,
                u"0"_s });
        QVERIFY(trayer.waitForStarted(5000));
        auto stopTrayer = qScopeGuard([&] {
            trayer.terminate();
            trayer.waitForFinished(3000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!run(u"xdotool"_s, { u"search"_s, u"--class"_s, u"trayer"_s }).isEmpty(), 5000);

        QVERIFY(launch());
        const QRect trayArea(1280 - 120, 0, 120, 32);
        QImage shot;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            shot = screenshot(u"xembed-tray"_s);
            if (dockedInBrandColours(shot, trayArea))
                break;
            QTest::qWait(250);
        }
        VERIFY_BRAND_COLOURS(
            dockedInBrandColours(shot, trayArea), "the icon is not in the XEmbed tray (see xembed-tray.png)");

        QVERIFY(startOtter());
        timer.restart();
        bool red = false;
        while (!red && timer.elapsed() < 4500) {
            shot = screenshot(u"xembed-tray-red"_s);
            red = colourCount(shot, trayArea, brand[1]) == 0 && colourCount(shot, trayArea, brand[2]) == 0
                && colourCount(shot, trayArea, brand[0]) > 4;
            if (!red)
                QTest::qWait(250);
        }
        QVERIFY2(red, "the docked icon did not turn red within one process scan (see xembed-tray-red.png)");
    }
};

QTEST_MAIN(tst_VeyraAppOnDesktop)
#include "tst_VeyraAppOnDesktop.moc"
