#include "tst_AppStateRig.h"

#include <QTest>

// Settings, the login item and both logs as the state reads and writes them.
class tst_AppStateSettings : public QObject {
    Q_OBJECT

    static QList<DetectionEvent> detectionEvents(int count)
    {
        QList<DetectionEvent> events;
        for (int i = 1; i <= count; ++i) {
            DetectionEvent event;
            event.botName = u"bot "_s + QString::number(i);
            event.category = u"transcription"_s;
            event.confidence = 90;
            event.method = u"processName"_s;
            event.detectedAt = TimePoint::fromSecondsSinceReferenceDate(700000000.0 + i);
            events.append(event);
        }
        return events;
    }
    static QList<ObjectionRecord> objectionRecords(int count)
    {
        QList<ObjectionRecord> records;
        for (int i = 1; i <= count; ++i) {
            ObjectionRecord record;
            record.id = u"record "_s + QString::number(i);
            record.timestamp = TimePoint::fromSecondsSinceReferenceDate(700000000.0 - i);
            record.templateUsed = u"California (CCPA/CIPA)"_s;
            records.append(record);
        }
        return records;
    }

private Q_SLOTS:
    void eachSettingReadsAsStored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<QVariant>("expected");
        const QVariant absent;
        QTest::newRow("onboarding absent reads false") << u"hasCompletedOnboarding"_s << absent << QVariant(false);
        QTest::newRow("onboarding stored true reads true")
            << u"hasCompletedOnboarding"_s << QVariant(true) << QVariant(true);
        QTest::newRow("onboarding stored as the integer 1 reads false")
            << u"hasCompletedOnboarding"_s << QVariant(qint64(1)) << QVariant(false);
        QTest::newRow("notifications absent read true") << u"showNotifications"_s << absent << QVariant(true);
        QTest::newRow("notifications stored false read false")
            << u"showNotifications"_s << QVariant(false) << QVariant(false);
        QTest::newRow("notifications stored as the text false read true")
            << u"showNotifications"_s << QVariant(u"false"_s) << QVariant(true);
        QTest::newRow("auto start stored false reads false")
            << u"autoStartMonitoring"_s << QVariant(false) << QVariant(false);
        QTest::newRow("calendar switch stored false reads false")
            << u"calendarMonitorEnabled"_s << QVariant(false) << QVariant(false);
        QTest::newRow("participant switch stored as the integer 0 reads true")
            << u"participantMonitorEnabled"_s << QVariant(qint64(0)) << QVariant(true);
        QTest::newRow("interval absent reads 120") << u"stampIntervalSeconds"_s << absent << QVariant(qint64(120));
        QTest::newRow("interval stored 0 reads 120")
            << u"stampIntervalSeconds"_s << QVariant(qint64(0)) << QVariant(qint64(120));
        QTest::newRow("interval stored 45 reads 45")
            << u"stampIntervalSeconds"_s << QVariant(qint64(45)) << QVariant(qint64(45));
        QTest::newRow("interval stored -5 reads -5")
            << u"stampIntervalSeconds"_s << QVariant(qint64(-5)) << QVariant(qint64(-5));
        QTest::newRow("interval stored as text reads 120")
            << u"stampIntervalSeconds"_s << QVariant(u"45"_s) << QVariant(qint64(120));
        QTest::newRow("volume absent reads 0.5") << u"stampVolume"_s << absent << QVariant(0.5);
        QTest::newRow("volume stored 0.0 reads 0.5") << u"stampVolume"_s << QVariant(0.0) << QVariant(0.5);
        QTest::newRow("volume stored 0.2 reads 0.2") << u"stampVolume"_s << QVariant(0.2) << QVariant(0.2);
    }
    void eachSettingReadsAsStored()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        AppStateRig rig;
        if (stored.isValid())
            rig.defaults.seed(key, stored);
        const AppState& state = rig.launch();
        const QVariant read = state.settings()->property(key.toLatin1().constData());
        QCOMPARE(read.typeId(), expected.typeId());
        QCOMPARE(read, expected);
    }

    void anEmptyStoreGivesEmptyLogsAndNoAllowedBots()
    {
        AppStateRig rig;
        const AppState& state = rig.launch();
        QVERIFY(state.detectionLog().isEmpty());
        QVERIFY(state.objectionLog().isEmpty());
        QVERIFY(state.settings()->allowedBotIds().isEmpty());
        QVERIFY(!state.settings()->launchAtLogin());
        QCOMPARE(state.selectedTemplate(), ObjectionTemplate::california);
        QVERIFY(rig.messages(SystemLog::Type::error).isEmpty());
    }

    void allowedBotIdsComeFromAStringArrayOnly_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a string array gives its strings")
            << QVariant(QStringList { u"otter"_s, u"Fathom"_s }) << QStringList { u"Fathom"_s, u"otter"_s };
        QTest::newRow("a single string gives none") << QVariant(u"otter"_s) << QStringList {};
        QTest::newRow("data gives none") << QVariant(QByteArray("otter")) << QStringList {};
    }
    void allowedBotIdsComeFromAStringArrayOnly()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        AppStateRig rig;
        rig.defaults.seed(u"allowedBotIds"_s, stored);
        const AppState& state = rig.launch();
        QStringList allowed = state.settings()->allowedBotIds().values();
        allowed.sort();
        QCOMPARE(allowed, expected);
    }

    void theLoginItemDecidesAtLoad_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<LoginItemService::Status>("status");
        QTest::addColumn<bool>("launchAtLogin");
        QTest::addColumn<int>("registrations");
        using S = LoginItemService::Status;
        QTest::newRow("stored true while not registered registers it")
            << QVariant(true) << S::notRegistered << true << 1;
        QTest::newRow("stored true while it needs approval registers nothing")
            << QVariant(true) << S::requiresApproval << true << 0;
        QTest::newRow("stored true while it is not found registers nothing")
            << QVariant(true) << S::notFound << true << 0;
        QTest::newRow("absent while enabled reads true") << QVariant() << S::enabled << true << 0;
        QTest::newRow("stored false while enabled reads true") << QVariant(false) << S::enabled << true << 0;
        QTest::newRow("stored false while not registered stays false")
            << QVariant(false) << S::notRegistered << false << 0;
    }
    void theLoginItemDecidesAtLoad()
    {
        QFETCH(QVariant, stored);
        QFETCH(LoginItemService::Status, status);
        QFETCH(bool, launchAtLogin);
        QFETCH(int, registrations);
        AppStateRig rig;
        if (stored.isValid())
            rig.defaults.seed(u"launchAtLogin"_s, stored);
        rig.loginItems.setStatus(status);
        const AppState& state = rig.launch();
        QCOMPARE(state.settings()->launchAtLogin(), launchAtLogin);
        QCOMPARE(rig.loginItems.registerCount(), registrations);
        QCOMPARE(rig.loginItems.unregisterCount(), 0);
    }

    void savingWritesTheSevenSettingsAndAppliesTheLoginItem_data()
    {
        QTest::addColumn<bool>("launchAtLogin");
        QTest::newRow("launch at login on registers") << true;
        QTest::newRow("launch at login off unregisters") << false;
    }
    // Assigning a setting saves them all at once, as the settings window's switches and the state's toggles do.
    void savingWritesTheSevenSettingsAndAppliesTheLoginItem()
    {
        QFETCH(bool, launchAtLogin);
        AppStateRig rig;
        rig.defaults.seed(u"allowedBotIds"_s, QStringList { u"otter"_s });
        AppState& state = rig.launch();
        rig.defaults.seed(u"launchAtLogin"_s, u"left as it was"_s);
        rig.defaults.resetCounts();
        state.settings()->setLaunchAtLogin(launchAtLogin);
        QCOMPARE(rig.defaults.synchronizeCount(), 1);
        QCOMPARE(rig.loginItems.registerCount(), launchAtLogin ? 1 : 0);
        QCOMPARE(rig.loginItems.unregisterCount(), launchAtLogin ? 0 : 1);
        state.settings()->setShowNotifications(false);
        rig.defaults.resetCounts();
        state.settings()->setStampVolume(0.25);

        const QStringList written { u"hasCompletedOnboarding"_s, u"stampIntervalSeconds"_s, u"stampVolume"_s,
            u"showNotifications"_s, u"autoStartMonitoring"_s, u"calendarMonitorEnabled"_s,
            u"participantMonitorEnabled"_s };
        for (const QString& key : written)
            QVERIFY2(rig.defaults.writeCount(key) == 1, qPrintable(key));
        QCOMPARE(rig.defaults.totalWrites(), written.size());
        QCOMPARE(rig.defaults.synchronizeCount(), 1);
        QCOMPARE(rig.defaults.object(u"launchAtLogin"_s), QVariant(u"left as it was"_s));
        QCOMPARE(rig.defaults.object(u"allowedBotIds"_s), QVariant(QStringList { u"otter"_s }));
        QCOMPARE(rig.defaults.object(u"showNotifications"_s), QVariant(false));
        QCOMPARE(rig.defaults.object(u"stampVolume"_s), QVariant(0.25));
        QCOMPARE(rig.defaults.object(u"stampIntervalSeconds"_s), QVariant(qint64(120)));
        // Each save applies the login item again.
        QCOMPARE(rig.loginItems.registerCount(), launchAtLogin ? 3 : 0);
        QCOMPARE(rig.loginItems.unregisterCount(), launchAtLogin ? 0 : 3);

        // Saved once more as the program quits: the same seven, nothing else.
        rig.defaults.resetCounts();
        state.saveSettings();
        QCOMPARE(rig.defaults.totalWrites(), written.size());
        QCOMPARE(rig.defaults.synchronizeCount(), 1);
    }

    void aFailedLoginItemCallIsLoggedAndChangesNothing()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        rig.loginItems.setError(u"the autostart folder is not writable"_s);
        state.settings()->setLaunchAtLogin(true);
        QCOMPARE(rig.messages(SystemLog::Type::error),
            QStringList { u"SMAppService error: the autostart folder is not writable"_s });
        QVERIFY(state.settings()->launchAtLogin());
        QCOMPARE(rig.loginItems.registerCount(), 1);
        QCOMPARE(rig.defaults.object(u"showNotifications"_s), QVariant(true));

        // Every later save meets the same failure: it is not said again, but a new one is.
        for (int save = 0; save < 20; ++save)
            state.saveSettings();
        QCOMPARE(rig.messages(SystemLog::Type::error).size(), 1);
        rig.loginItems.setError(u"no room left"_s);
        state.saveSettings();
        QCOMPARE(rig.messages(SystemLog::Type::error).size(), 2);
        rig.loginItems.setError({});
        state.saveSettings();
        rig.loginItems.setError(u"no room left"_s);
        state.saveSettings();
        QCOMPARE(rig.messages(SystemLog::Type::error).size(), 3);
    }

    void theObsoleteKeysAreRemovedAtStart()
    {
        AppStateRig rig;
        for (const QString& key : { u"collectedEmails"_s, u"userEmail"_s, u"onboardingStep"_s })
            rig.defaults.seed(key, u"old"_s);
        rig.defaults.seed(u"calendarAlertedDetections"_s, QStringList { u"kept"_s });
        rig.defaults.seed(u"showNotifications"_s, false);
        rig.launch();
        QVERIFY(!rig.defaults.contains(u"collectedEmails"_s));
        QVERIFY(!rig.defaults.contains(u"userEmail"_s));
        QVERIFY(!rig.defaults.contains(u"onboardingStep"_s));
        QCOMPARE(rig.defaults.object(u"calendarAlertedDetections"_s), QVariant(QStringList { u"kept"_s }));
        QCOMPARE(rig.defaults.object(u"showNotifications"_s), QVariant(false));
    }

    void storedLogsAreCutToTheirNewestEntries_data()
    {
        QTest::addColumn<bool>("detection");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("firstKept"); // 1-based number of the first entry that loads
        QTest::addColumn<int>("loaded");
        QTest::newRow("a detection log of 500 loads whole") << true << 500 << 1 << 500;
        QTest::newRow("a detection log of 501 loads its entries 2 to 501") << true << 501 << 2 << 500;
        QTest::newRow("a detection log of 10000 loads its last 500") << true << 10000 << 9501 << 500;
        QTest::newRow("an objection log of 200 loads whole") << false << 200 << 1 << 200;
        QTest::newRow("an objection log of 201 loads its entries 1 to 200") << false << 201 << 1 << 200;
        QTest::newRow("an objection log of 10000 loads its first 200") << false << 10000 << 1 << 200;
    }
    void storedLogsAreCutToTheirNewestEntries()
    {
        QFETCH(bool, detection);
        QFETCH(int, stored);
        QFETCH(int, firstKept);
        QFETCH(int, loaded);
        AppStateRig rig;
        if (detection)
            rig.defaults.seed(u"detectionLog"_s, DetectionEvent::encode(detectionEvents(stored)));
        else
            rig.defaults.seed(u"objectionLog"_s, ObjectionRecord::encode(objectionRecords(stored)));
        const AppState& state = rig.launch();
        if (detection) {
            QCOMPARE(state.detectionLog().size(), loaded);
            QCOMPARE(state.detectionLog().first().botName, u"bot "_s + QString::number(firstKept));
            QCOMPARE(state.detectionLog().last().botName, u"bot "_s + QString::number(stored));
        } else {
            QCOMPARE(state.objectionLog().size(), loaded);
            QCOMPARE(state.objectionLog().first().id, u"record "_s + QString::number(firstKept));
            QCOMPARE(state.objectionLog().last().id, u"record "_s + QString::number(loaded));
        }
    }

    void anUnreadableLogIsKeptAsideBeforeItIsFirstReplaced_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        // Set when the store itself cannot read the entry (it reads as absent): the entry as stored.
        QTest::addColumn<QString>("unreadable");
        QByteArray oneBadEntry = DetectionEvent::encode(detectionEvents(3));
        oneBadEntry.replace("\"confidence\":90", "\"confidence\":\"high\"");
        QTest::newRow("a detection log with one malformed entry")
            << u"detectionLog"_s << QVariant(oneBadEntry) << QString();
        QTest::newRow("a detection log stored as text") << u"detectionLog"_s << QVariant(u"[]"_s) << QString();
        QTest::newRow("a detection log cut off mid-entry")
            << u"detectionLog"_s << QVariant(DetectionEvent::encode(detectionEvents(2)).chopped(5)) << QString();
        QByteArray badRecord = ObjectionRecord::encode(objectionRecords(2));
        badRecord.replace("\"copiedToClipboard\":false", "\"copiedToClipboard\":0");
        QTest::newRow("an objection log with one malformed record")
            << u"objectionLog"_s << QVariant(badRecord) << QString();
        const QString notBase64 = uR"({"type":"data","value":"not base64 at all!"})"_s;
        QTest::newRow("a detection log whose data is not base64") << u"detectionLog"_s << QVariant() << notBase64;
        QTest::newRow("an objection log whose data is not base64") << u"objectionLog"_s << QVariant() << notBase64;
    }
    void anUnreadableLogIsKeptAsideBeforeItIsFirstReplaced()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, unreadable);
        AppStateRig rig;
        if (unreadable.isEmpty())
            rig.defaults.seed(key, stored);
        else
            rig.defaults.seedUnreadable(key, unreadable);
        AppState& state = rig.launch();
        QVERIFY(state.detectionLog().isEmpty());
        QVERIFY(state.objectionLog().isEmpty());
        // Until the log is stored again the damaged value stays where it was, and nothing is said.
        QCOMPARE(rig.defaults.object(key), stored);
        QCOMPARE(rig.defaults.unreadable(key), unreadable);
        QVERIFY(rig.messages(SystemLog::Type::error).isEmpty());

        if (key == u"detectionLog"_s)
            state.handleProcessBot(AppStateRig::processBot());
        else
            state.saveObjectionLog();

        const QString asideKey = key + u".damaged-20250101T000000Z"_s;
        QCOMPARE(rig.defaults.object(asideKey), stored);
        QCOMPARE(rig.defaults.unreadable(asideKey), unreadable);
        QCOMPARE(rig.messages(SystemLog::Type::error),
            QStringList { u"The stored "_s + key + u" could not be read; it was kept under the key \""_s + asideKey
                + u"\" of the settings store before a new one was stored"_s });
        if (key == u"detectionLog"_s) {
            QCOMPARE(DetectionEvent::decode(rig.defaults.object(key).toByteArray())->size(), 1);
            // Kept aside once: later stores only replace the log.
            state.handleProcessBot(AppStateRig::processBot());
            QCOMPARE(DetectionEvent::decode(rig.defaults.object(key).toByteArray())->size(), 2);
        } else {
            QCOMPARE(ObjectionRecord::decode(rig.defaults.object(key).toByteArray())->size(), 0);
            state.saveObjectionLog();
        }
        QCOMPARE(rig.messages(SystemLog::Type::error).size(), 1);
        int asideKeys = 0;
        for (const QString& name : rig.defaults.keys())
            asideKeys += name.startsWith(key + u".damaged-"_s) ? 1 : 0;
        QCOMPARE(asideKeys, 1);
    }

    void aSecondDamagedLogOfTheSameSecondGetsAKeyOfItsOwn()
    {
        AppStateRig rig;
        rig.defaults.seed(u"detectionLog"_s, QByteArray("first damaged"));
        rig.launch().handleProcessBot(AppStateRig::processBot());
        rig.defaults.seed(u"detectionLog"_s, QByteArray("second damaged"));
        rig.launch().handleProcessBot(AppStateRig::processBot());
        QCOMPARE(
            rig.defaults.object(u"detectionLog.damaged-20250101T000000Z"_s), QVariant(QByteArray("first damaged")));
        QCOMPARE(
            rig.defaults.object(u"detectionLog.damaged-20250101T000000Z-2"_s), QVariant(QByteArray("second damaged")));
    }

    void entriesWithAnyTextComeBackAfterARelaunch()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        const QStringList names { u"%s %n {0} \"quoted\" \\ back"_s, u"line\nbreak\ttab"_s, u"Zoë 会议 🎙️"_s,
            QString(10'000, u'x'), u"<b>markup</b> & 'apostrophes'"_s, QString() };
        for (const QString& name : names)
            state.handleProcessBot(AppStateRig::processBot(u"sig"_s, name));
        const QList<DetectionEvent> before = state.detectionLog();

        const AppState& relaunched = rig.launch();
        QCOMPARE(relaunched.detectionLog().size(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(relaunched.detectionLog().at(i).botName, names.at(i));
            QCOMPARE(relaunched.detectionLog().at(i).detectedAt, before.at(i).detectedAt);
        }
    }
};

QTEST_GUILESS_MAIN(tst_AppStateSettings)
#include "tst_AppStateSettings.moc"
