#include "fakes/AppStateRig.h"
#include "linux/processes/LinuxRunningApplications.h"
#include "linux/processes/ProcfsProcessTable.h"
#include "linux/storage/JsonUserDefaults.h"
#include "linux/system/XdgAutostartLoginItem.h"
#include "monitors/ProcessMonitor.h"
#include "platform/Clock.h"
#include "state/AppState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The application state over the real process list, the real settings file and the real autostart folder of
// the scratch home: a recorder starts, is found, logged and stored, and a relaunch reads what was stored.
class tst_AppStateEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_otterPath;
    QProcess m_otter;

    QString defaultsPath() const { return m_home.path() + u"/config/Veyra/defaults.json"_s; }
    QString autostartFolder() const { return m_home.path() + u"/config/autostart"_s; }

    // Every service one launch needs; the store is opened anew, as a new process would.
    // The rig's fakes for the calendar, accessibility, the desktop, notifications, speech and the clipboard.
    struct Launch {
        LinuxRunningApplications applications;
        ProcfsProcessTable processes;
        JsonUserDefaults defaults;
        XdgAutostartLoginItem loginItems;
        AppStateRig rig;
        std::unique_ptr<AppState>& state = rig.state;
        FakeAlertPanelOpener& alerts = rig.alerts;

        Launch(const QString& defaultsPath, const QString& executable, const QString& autostartFolder)
            : defaults(defaultsPath)
            , loginItems(executable, autostartFolder)
        {
            rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::denied);
            rig.accessibility.setTrusted(false);
            state = std::make_unique<AppState>(rig.services({ .runningApplications = &applications,
                .processTable = &processes,
                .defaults = &defaults,
                .loginItems = &loginItems,
                .clock = &Clock::system() }));
        }
    };
    std::unique_ptr<Launch> launch()
    {
        return std::make_unique<Launch>(defaultsPath(), QCoreApplication::applicationFilePath(), autostartFolder());
    }
    static std::optional<DetectedBot> otterOf(const QList<DetectedBot>& bots)
    {
        for (const DetectedBot& bot : bots) {
            if (bot.signatureId == u"otter"_s)
                return bot;
        }
        return std::nullopt;
    }
    QJsonObject storedFile() const
    {
        QFile file(defaultsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static QByteArray storedData(const QString& path, const QString& key)
    {
        return JsonUserDefaults(path).object(key).toByteArray();
    }
    void startOtter()
    {
        m_otter.start(m_otterPath, { u"600"_s });
        QVERIFY(m_otter.waitForStarted());
    }
    void stopOtter()
    {
        m_otter.kill();
        m_otter.waitForFinished();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the scratch home of scripts/rig");
        QVERIFY(m_home.isValid());
        QDir().mkpath(m_home.path() + u"/bin"_s);
        m_otterPath = m_home.path() + u"/bin/otter"_s;
        QVERIFY(QFile::copy(u"/bin/sleep"_s, m_otterPath));
        QFile::setPermissions(m_otterPath, QFile::permissions(m_otterPath) | QFile::ExeOwner);
        ProcfsProcessTable processes;
        LinuxRunningApplications applications;
        ProcessMonitor probe(applications, processes, Clock::system());
        probe.scan();
        if (otterOf(probe.detectedBots()))
            QSKIP("another program named otter runs on this machine");
    }
    void cleanup() { stopOtter(); }

    void aRunningRecorderIsFoundLoggedStoredAndReadBackAfterARelaunch()
    {
        QFile::remove(defaultsPath());
        startOtter();

        std::unique_ptr<Launch> first = launch();
        AppState& state = *first->state;
        // The launch starts monitoring, and monitoring starts with a scan.
        QVERIFY(state.isMonitoring());
        QVERIFY(otterOf(state.processMonitor()->detectedBots()));
        QTRY_VERIFY(otterOf(state.detectedBots()));
        QVERIFY(state.hasActiveThreats());
        QTRY_COMPARE(state.detectionLog().size(), 1);
        const DetectionEvent entry = state.detectionLog().first();
        QCOMPARE(entry.botName, u"Otter.ai"_s);
        QCOMPARE(entry.method, u"processName"_s);
        QCOMPARE(first->alerts.alerts().size(), 1);
        QCOMPARE(first->alerts.alerts().first().platform, u"Linux"_s);

        // The settings file holds the entry the moment it was logged.
        const std::optional<QList<DetectionEvent>> stored
            = DetectionEvent::decode(storedData(defaultsPath(), u"detectionLog"_s));
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(stored->first().botName, entry.botName);
        QCOMPARE(QFileInfo(defaultsPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        // The login item: switched on (which saves), it becomes an autostart entry.
        state.settings()->setLaunchAtLogin(true);
        QCOMPARE(first->loginItems.status(), LoginItemService::Status::enabled);
        QVERIFY(QFileInfo::exists(autostartFolder() + u"/com.orvane.VeyraApp.desktop"_s));

        stopOtter();
        first.reset();

        // A relaunch reads the same files: the log, and the login item as the autostart folder says.
        std::unique_ptr<Launch> second = launch();
        QCOMPARE(second->state->detectionLog().size(), 1);
        QCOMPARE(second->state->detectionLog().first().botName, u"Otter.ai"_s);
        QCOMPARE(second->state->detectionLog().first().detectedAt, entry.detectedAt);
        QVERIFY(second->state->settings()->launchAtLogin());
        QVERIFY(!otterOf(second->state->detectedBots()));

        second->state->settings()->setLaunchAtLogin(false);
        QVERIFY(!QFileInfo::exists(autostartFolder() + u"/com.orvane.VeyraApp.desktop"_s));
    }

    void aDamagedStoredLogIsKeptAsideWhenTheNextFindingIsStored_data()
    {
        QTest::addColumn<QJsonValue>("damaged");
        const QByteArray cutOff = "[{\"botName\":\"Otter.ai\",\"category\":\"transcription\",\"confidence\":";
        QTest::newRow("a log cut off mid-entry") << QJsonValue(
            QJsonObject { { u"type"_s, u"data"_s }, { u"value"_s, QString::fromLatin1(cutOff.toBase64()) } });
        QTest::newRow("a log whose data is not base64")
            << QJsonValue(QJsonObject { { u"type"_s, u"data"_s }, { u"value"_s, u"%%% not base64 %%%"_s } });
    }
    void aDamagedStoredLogIsKeptAsideWhenTheNextFindingIsStored()
    {
        QFETCH(QJsonValue, damaged);
        QFile::remove(defaultsPath());
        {
            JsonUserDefaults seed(defaultsPath());
            seed.setBool(u"showNotifications"_s, false);
        }
        {
            QJsonObject file = storedFile();
            file.insert(u"detectionLog"_s, damaged);
            QFile out(defaultsPath());
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QJsonDocument(file).toJson());
        }

        std::unique_ptr<Launch> launched = launch();
        AppState& state = *launched->state;
        QVERIFY(state.detectionLog().isEmpty());
        QCOMPARE(storedFile().value(u"detectionLog"_s), damaged);

        startOtter();
        state.rescanNow();
        QTRY_COMPARE(state.detectionLog().size(), 1);

        const QJsonObject file = storedFile();
        QStringList asideKeys;
        for (const QString& key : file.keys()) {
            if (key.startsWith(u"detectionLog.damaged-"_s))
                asideKeys.append(key);
        }
        QCOMPARE(asideKeys.size(), 1);
        QCOMPARE(file.value(asideKeys.first()), damaged);
        const std::optional<QList<DetectionEvent>> stored
            = DetectionEvent::decode(storedData(defaultsPath(), u"detectionLog"_s));
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(QFileInfo(defaultsPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(launched->alerts.alerts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_AppStateEndToEnd)
#include "tst_AppStateEndToEnd.moc"
