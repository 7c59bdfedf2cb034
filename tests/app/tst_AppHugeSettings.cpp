#include "app/AppDesktopDriver.h"
#include "integration/support/FileContents.h"
#include "integration/support/HugeSettings.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_AppHugeSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void aMillionUnknownEntriesGetOneLineAndTheLogHistoryStays()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        const QByteArray huge = hugeSettingsFile();
        app.writeDefaults(huge);
        // The history of earlier runs, in the current file and its three rotated copies.
        const QString logs = QFileInfo(app.logPath()).absolutePath();
        QVERIFY(QDir().mkpath(logs));
        QFile::setPermissions(logs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray earlierRun = "2025-01-31T09:15:27.123Z [info] [appState] an earlier run: ";
        const QStringList names { u"veyra.log"_s, u"veyra.log.1"_s, u"veyra.log.2"_s, u"veyra.log.3"_s };
        for (const QString& name : names) {
            const QString path = logs + u'/' + name;
            QVERIFY(FileContents::write(path, earlierRun + name.toUtf8() + '\n'));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        }

        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 30000), qPrintable(desktop.failure()));
        QVERIFY(QTest::qWaitFor(
            [&] { return FileContents::read(app.logPath()).contains("holds 1100002 entries"); }, 10000));
        QVERIFY(app.stop());

        for (const QString& name : names)
            QVERIFY2(FileContents::read(logs + u'/' + name).startsWith(QByteArray(earlierRun + name.toUtf8())),
                qPrintable(name));
        QVERIFY(!QFileInfo::exists(logs + u"/veyra.log.4"_s));
        const QByteArray log = FileContents::read(app.logPath());
        QCOMPARE(log.count("[appState] Defaults:"), 1);
        QVERIFY(log.size() < 64 * 1024);

        // The settings the application uses stay, in a file of their own size; the rest is in the copy.
        const QByteArray kept = FileContents::read(app.defaultsPath());
        QVERIFY(kept.size() < 1024);
        QVERIFY(kept.contains(R"("hasCompletedOnboarding":{"type":"bool","value":true})"));
        const QStringList copies = QDir(app.configDir() + u"/Veyra"_s).entryList({ u"defaults.json.too-large-*"_s });
        QCOMPARE(copies.size(), 1);
        QCOMPARE(FileContents::read(app.configDir() + u"/Veyra/"_s + copies.first()), huge);
    }
};

QTEST_MAIN(tst_AppHugeSettings)
#include "tst_AppHugeSettings.moc"
