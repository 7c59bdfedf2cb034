#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace DesktopWindows;

namespace {

const QString title = u"Welcome to Veyra"_s;

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VEYRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VEYRA_BUILD_DIR) + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// The application as a user starts it: the first launch opens the onboarding window, finishing it is stored, and
// the next launch opens none.
class tst_OnboardingFirstLaunch : public QObject {
    Q_OBJECT

    // One user's copy: each test starts it anew in the same folders.
    std::unique_ptr<VeyraAppRun> m_app;
    static void key(const QString& window, const QString& name)
    {
        run(u"xdotool"_s, { u"windowfocus"_s, u"--sync"_s, window });
        run(u"xdotool"_s, { u"key"_s, name });
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        m_app = std::make_unique<VeyraAppRun>();
        QVERIFY(m_app->isValid());
        // Accessibility on: the window is read from the bus, and the accessibility step is skipped.
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void cleanup() { m_app->stop(); }

    void firstLaunchOpensTheWindowAfterHalfASecond()
    {
        QVERIFY(m_app->start());
        QStringList windows;
        QVERIFY(QTest::qWaitFor([&] { return !(windows = visibleWindows(title)).isEmpty(); }, 10000));
        QVERIFY2(m_app->sinceStart() >= 450, qPrintable(QString::number(m_app->sinceStart())));
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windowGeometry(windows.first()).size(), QSize(520, 640));

        // A screen reader finds it by its title.
        AtspiAccessibilityApi api;
        const auto pid = static_cast<qint32>(m_app->pid());
        AXElement window;
        QVERIFY(QTest::qWaitFor(
            [&] {
                api.beginScan();
                window = AccessibilityReading::findWindow(api, pid, title);
                return !window.isNull();
            },
            10000));
        QVERIFY(AccessibilityReading::collectTexts(api, window).texts.contains(u"See How It Works"_s));

        QTest::qWait(1000); // the welcome step's entrances
        const QString path = screenshotDir() + u"/onboarding-first-launch.png"_s;
        QCOMPARE(QProcess::execute(u"import"_s,
                     { u"-display"_s, qEnvironmentVariable("DISPLAY"), u"-window"_s, windows.first(), path }),
            0);
        const QImage image(path);
        QCOMPARE(image.size(), QSize(520, 640));
        // The red primary button across the lower part.
        QCOMPARE(image.pixelColor(60, 550).name(), u"#e63946"_s);

        // Walked by keyboard: welcome, pledge, calendar (without access: Escape), then the finishing button.
        key(windows.first(), u"Return"_s);
        QTest::qWait(600);
        key(windows.first(), u"Return"_s);
        QTest::qWait(600);
        key(windows.first(), u"Escape"_s);
        QTest::qWait(2600); // the first scan's phases
        key(windows.first(), u"Return"_s);
        QVERIFY(QTest::qWaitFor([&] { return visibleWindows(title).isEmpty(); }, 5000));
        QVERIFY(m_app->isRunning());

        QVERIFY(m_app->stop());
        QFile file(m_app->defaultsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(stored.value(u"hasCompletedOnboarding"_s).toObject().value(u"value"_s).toBool(), true);
    }

    void relaunchAfterFinishingOpensNone()
    {
        QVERIFY(QFile::exists(m_app->defaultsPath()));
        QVERIFY(m_app->start());
        QTest::qWait(2000); // four times the launch check's delay
        QVERIFY(m_app->isRunning());
        QVERIFY(visibleWindows(title).isEmpty());
    }
};

QTEST_MAIN(tst_OnboardingFirstLaunch)
#include "tst_OnboardingFirstLaunch.moc"
