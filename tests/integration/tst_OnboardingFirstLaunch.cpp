#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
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

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_app;

    QString defaultsPath() const { return m_home->path() + u"/config/Veyra/defaults.json"_s; }

    bool launch()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, m_home->path() + u"/config"_s);
        env.insert(u"XDG_STATE_HOME"_s, m_home->path() + u"/state"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, m_home->path() + u"/runtime"_s);
        m_app = std::make_unique<QProcess>();
        m_app->setProcessEnvironment(env);
        m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app->start(QStringLiteral(VEYRA_APP_BINARY), {});
        return m_app->waitForStarted(5000);
    }
    void quit()
    {
        if (!m_app || m_app->state() == QProcess::NotRunning)
            return;
        m_app->terminate();
        if (!m_app->waitForFinished(5000)) {
            m_app->kill();
            m_app->waitForFinished(3000);
        }
    }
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
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir().mkpath(m_home->path() + u"/runtime"_s));
        QFile::setPermissions(m_home->path() + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Accessibility on: the window is read from the bus, and the accessibility step is skipped.
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void cleanup() { quit(); }

    void firstLaunchOpensTheWindowAfterHalfASecond()
    {
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        QVERIFY(launch());
        QStringList windows;
        QVERIFY(QTest::qWaitFor([&] { return !(windows = visibleWindows(title)).isEmpty(); }, 10000));
        QVERIFY2(sinceLaunch.elapsed() >= 450, qPrintable(QString::number(sinceLaunch.elapsed())));
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windowGeometry(windows.first()).size(), QSize(520, 640));

        // A screen reader finds it by its title.
        AtspiAccessibilityApi api;
        const auto pid = static_cast<qint32>(m_app->processId());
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
        QVERIFY(m_app->state() == QProcess::Running);

        quit();
        QFile file(defaultsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(stored.value(u"hasCompletedOnboarding"_s).toObject().value(u"value"_s).toBool(), true);
    }

    void relaunchAfterFinishingOpensNone()
    {
        QVERIFY(QFile::exists(defaultsPath()));
        QVERIFY(launch());
        QTest::qWait(2000); // four times the launch check's delay
        QVERIFY(m_app->state() == QProcess::Running);
        QVERIFY(visibleWindows(title).isEmpty());
    }
};

QTEST_MAIN(tst_OnboardingFirstLaunch)
#include "tst_OnboardingFirstLaunch.moc"
