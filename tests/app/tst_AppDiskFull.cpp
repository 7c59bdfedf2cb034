#include "app/AppDesktopDriver.h"
#include "app/AppReadings.h"
#include "integration/support/FileContents.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "model/DetectionEvent.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using AppReadings::Unmount;

namespace {
// What a user's runs leave: onboarding done, a few settings, a detection log, and a key of an older version
// that the start removes (so the start saves at once).
QByteArray usersSettings()
{
    QList<DetectionEvent> events;
    for (int i = 0; i < 12; ++i)
        events.append(DetectionEvent { u"Otter.ai"_s, u"transcription"_s, 90, u"processMonitor"_s,
            TimePoint::fromUnixSeconds(1'735'689'600.0 + i * 60), false, u"process"_s, std::nullopt, std::nullopt });
    const auto entry = [](const char* type, const QJsonValue& value) {
        return QJsonObject { { u"type"_s, QString::fromLatin1(type) }, { u"value"_s, value } };
    };
    const QJsonObject settings {
        { u"hasCompletedOnboarding"_s, entry("bool", true) },
        { u"showNotifications"_s, entry("bool", false) },
        { u"stampIntervalSeconds"_s, entry("integer", 45) },
        { u"userEmail"_s, entry("string", u"someone@example.com"_s) },
        { u"detectionLog"_s, entry("data", QString::fromLatin1(DetectionEvent::encode(events).toBase64())) },
    };
    return QJsonDocument(settings).toJson();
}

} // namespace

class tst_AppDiskFull : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    // The start removes an old key and the quit saves the settings: neither may leave less than was there.
    void aSaveThatCannotBeWrittenLeavesTheSettingsWhole()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        const QByteArray before = usersSettings();
        QVERIFY(before.size() > 2048 && before.size() < 8192); // inside a write buffer, where the fault showed
        app.writeDefaults(before);
        // As `ulimit -f 0` with SIGXFSZ ignored: every write to a file fails with EFBIG.
        app.process().setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit none { 0, RLIM_INFINITY };
            ::setrlimit(RLIMIT_FSIZE, &none);
        });
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        QVERIFY(app.waitForOutput(u"FileLogMirror.write failed"_s));
        QVERIFY(app.stop());

        QCOMPARE(FileContents::read(app.defaultsPath()), before);
        QCOMPARE(QDir(app.configDir() + u"/Veyra"_s).entryList(QDir::Files | QDir::Hidden),
            QStringList { u"defaults.json"_s });
    }

    void aFullDiskLeavesTheSettingsWholeAndSaysWhyOnce()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        const QString folder = app.configDir() + u"/Veyra"_s;
        QVERIFY(QDir().mkpath(folder));
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            QSKIP("cannot mount a small tmpfs here (needs the rig's own mount namespace as root)");
        const Unmount unmount(folder);
        const QByteArray before = usersSettings();
        app.writeDefaults(before);
        {
            QFile filler(folder + u"/filler"_s);
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) { }
        }
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        QVERIFY(QTest::qWaitFor(
            [&] { return FileContents::read(app.logPath()).contains("Defaults: cannot write"); }, 10000));
        QVERIFY(app.stop());

        QCOMPARE(FileContents::read(app.defaultsPath()), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList { u"defaults.json"_s, u"filler"_s }));
        const QByteArray log = FileContents::read(app.logPath());
        QCOMPARE(log.count("Defaults: cannot write"), 1);
        QVERIFY2(log.contains("No space left on device"), log.constData());
    }
};

QTEST_MAIN(tst_AppDiskFull)
#include "tst_AppDiskFull.moc"
