#include "fakes/FakeScheduler.h"
#include "fakes/FakeSystemLog.h"
#include "integration/support/FileContents.h"
#include "integration/support/HugeSettings.h"
#include "integration/support/Rig.h"
#include "linux/storage/JsonUserDefaults.h"
#include "logging/VeyraLog.h"
#include "platform/SystemLog.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class tst_JsonUserDefaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void init()
    {
        m_dir.emplace();
        m_path = m_dir->path() + u"/Veyra/defaults.json"_s;
        m_log.clear();
        VeyraLog::setSystemLog(&m_log);
    }
    void cleanup() { VeyraLog::setSystemLog(nullptr); }

    void keepsTypeAcrossRelaunch_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("true stays a Boolean") << QVariant(true);
        QTest::newRow("false stays a Boolean, not an absent key") << QVariant(false);
        QTest::newRow("an integer beyond a double's exact range keeps every digit")
            << QVariant(qint64(9'007'199'254'740'993LL));
        QTest::newRow("a negative integer") << QVariant(qint64(-120));
        QTest::newRow("a whole-numbered double stays a double") << QVariant(2.0);
        QTest::newRow("a fractional double") << QVariant(0.1);
        QTest::newRow("data with zero bytes and high bytes") << QVariant(QByteArray("\x00\x01\xff{\"json\":1}", 14));
        QTest::newRow("empty data stays data") << QVariant(QByteArray(""));
        QTest::newRow("a string that looks like a number stays a string") << QVariant(u"42"_s);
        QTest::newRow("a string with quotes, a line break and non-Latin letters") << QVariant(u"say \"hi\"\nЖ 日本"_s);
        QTest::newRow("a list of strings") << QVariant(QStringList { u"a"_s, u"b"_s, u""_s });
        QTest::newRow("an empty list of strings") << QVariant(QStringList {});
    }
    void keepsTypeAcrossRelaunch()
    {
        QFETCH(QVariant, value);
        {
            JsonUserDefaults defaults(m_path);
            defaults.setObject(u"key"_s, value);
        }
        JsonUserDefaults relaunched(m_path);
        const QVariant back = relaunched.object(u"key"_s);
        QCOMPARE(back.typeId(), value.typeId());
        QCOMPARE(back, value);
    }

    void intIsStoredAsInteger()
    {
        {
            JsonUserDefaults defaults(m_path);
            defaults.setObject(u"stampIntervalSeconds"_s, 120);
        }
        JsonUserDefaults relaunched(m_path);
        QCOMPARE(relaunched.object(u"stampIntervalSeconds"_s).typeId(), QMetaType::LongLong);
        QCOMPARE(relaunched.integerForKey(u"stampIntervalSeconds"_s), 120);
    }

    void missingFileIsAnEmptyStoreAndIsCreatedPrivately()
    {
        JsonUserDefaults defaults(m_path);
        QVERIFY(!defaults.object(u"anything"_s).isValid());
        QVERIFY(!QFile::exists(m_path));
        QVERIFY(m_log.messages(SystemLog::Type::error).isEmpty());

        defaults.setBool(u"showNotifications"_s, true);
        QVERIFY(QFile::exists(m_path));
        QCOMPARE(QFileInfo(m_path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QFileDevice::Permissions folder = QFileInfo(QFileInfo(m_path).absolutePath()).permissions();
        QVERIFY(!(folder & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)));
        QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files), QStringList { u"defaults.json"_s });
    }

    void defaultPathFollowsXdgConfigHome()
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir->path().toUtf8());
        const QString path = JsonUserDefaults::defaultFilePath();
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(path, m_dir->path() + u"/Veyra/defaults.json"_s);
    }

    void removeAndInvalidSetDeleteTheKey()
    {
        JsonUserDefaults defaults(m_path);
        defaults.setBool(u"a"_s, true);
        defaults.setBool(u"b"_s, true);
        defaults.removeObject(u"a"_s);
        defaults.setObject(u"b"_s, QVariant());
        JsonUserDefaults relaunched(m_path);
        QVERIFY(!relaunched.object(u"a"_s).isValid());
        QVERIFY(!relaunched.object(u"b"_s).isValid());
    }

    void unsupportedValueIsRefusedAndLogged()
    {
        JsonUserDefaults defaults(m_path);
        defaults.setObject(u"when"_s, u"kept"_s);
        defaults.setObject(u"when"_s, QDate(2026, 1, 1));
        defaults.setObject(u"ratio"_s, qQNaN());
        QCOMPARE(defaults.object(u"when"_s), QVariant(u"kept"_s));
        QVERIFY(!defaults.object(u"ratio"_s).isValid());
        QCOMPARE(m_log.messages(SystemLog::Type::error).size(), 2);
        QVERIFY(m_log.messages(SystemLog::Type::error).at(0).contains(u"\"when\""_s));
    }

    void damagedFileKeepsTheOtherKeysAndACopy()
    {
        {
            JsonUserDefaults defaults(m_path);
            defaults.setBool(u"hasCompletedOnboarding"_s, true);
            defaults.setStringArray(u"calendarDismissedDetections"_s, { u"ba7816bf8f01cfea414140de5dae2223"_s });
            defaults.setDouble(u"stampVolume"_s, 0.25);
        }
        QByteArray contents = FileContents::read(m_path);
        const qsizetype line = contents.indexOf("\"calendarDismissedDetections\"");
        QVERIFY(line > 0);
        contents.insert(line, "garbage{{ ");
        QVERIFY(FileContents::write(m_path, contents));

        // The entry after the garbage is whole, and kept too.
        JsonUserDefaults damaged(m_path);
        QCOMPARE(damaged.object(u"hasCompletedOnboarding"_s), QVariant(true));
        QCOMPARE(damaged.object(u"stampVolume"_s), QVariant(0.25));
        QCOMPARE(damaged.object(u"calendarDismissedDetections"_s),
            QVariant(QStringList { u"ba7816bf8f01cfea414140de5dae2223"_s }));
        QCOMPARE(m_log.messages(SystemLog::Type::error).size(), 1);

        const QStringList copies = QDir(QFileInfo(m_path).absolutePath()).entryList({ u"defaults.json.damaged-*"_s });
        QCOMPARE(copies.size(), 1);
        QCOMPARE(FileContents::read(QFileInfo(m_path).absolutePath() + u'/' + copies.first()), contents);
        QVERIFY(m_log.messages(SystemLog::Type::error).first().contains(copies.first()));

        damaged.setInteger(u"stampIntervalSeconds"_s, 60);
        JsonUserDefaults relaunched(m_path);
        QCOMPARE(relaunched.object(u"hasCompletedOnboarding"_s), QVariant(true));
        QCOMPARE(relaunched.object(u"stampIntervalSeconds"_s), QVariant(qint64(60)));
    }

    // A damaged file gives back every entry that is still whole, on whatever lines the file has them.
    void everyWholeEntryOfADamagedFileIsKept_data()
    {
        // The program's own layout: one entry a line. The last entry is a log of a kind this build does not read.
        const QByteArray own
            = "{\n"
              "\"calendarDismissedDetections\":{\"type\":\"stringArray\",\"value\":[\"ba7816bf8f01cfea\"]},"
              "\n"
              "\"hasCompletedOnboarding\":{\"type\":\"bool\",\"value\":true},"
              "\n"
              "\"stampVolume\":{\"type\":\"double\",\"value\":0.25},"
              "\n"
              "\"updateLog\":{\"type\":\"eventLog\",\"value\":[{\"at\":1,\"what\":\"checked\"},{\"at\":2,\"what\":"
              "\"found\"}]}"
              "\n}\n";
        QByteArray oneLine = own;
        oneLine.replace('\n', "");
        const auto garbled = [](QByteArray text) { return text.replace("\"value\":true}", "\"value\":tru}"); };
        const auto cutAt = [](const QByteArray& text, const QByteArray& inside) {
            return text.left(text.indexOf(inside) + inside.size());
        };
        const QStringList all { u"calendarDismissedDetections"_s, u"hasCompletedOnboarding"_s, u"stampVolume"_s,
            u"updateLog"_s };
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("lost");
        QTest::newRow("the program's own layout with one entry damaged")
            << garbled(own) << QStringList { all[0], all[2], all[3] } << QStringList { all[1] };
        QTest::newRow("the same file on one line")
            << garbled(oneLine) << QStringList { all[0], all[2], all[3] } << QStringList { all[1] };
        QTest::newRow("a file on one line cut inside a string")
            << cutAt(oneLine, "\"type\":\"dou") << all.mid(0, 2) << all.mid(2);
        QTest::newRow("a file on one line cut inside a nested log")
            << cutAt(oneLine, "{\"at\":2,\"wh") << all.mid(0, 3) << all.mid(3);
        QTest::newRow("the program's own layout cut inside a nested log")
            << cutAt(own, "{\"at\":2,\"wh") << all.mid(0, 3) << all.mid(3);
    }
    void everyWholeEntryOfADamagedFileIsKept()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, lost);
        QVERIFY(FileContents::write(m_path, contents));
        JsonUserDefaults damaged(m_path);
        for (const QString& key : kept)
            QVERIFY2(damaged.hasObject(key), qPrintable(key));
        for (const QString& key : lost)
            QVERIFY2(!damaged.hasObject(key), qPrintable(key));
        if (kept.contains(u"hasCompletedOnboarding"_s))
            QCOMPARE(damaged.object(u"hasCompletedOnboarding"_s), QVariant(true));
        if (kept.contains(u"stampVolume"_s))
            QCOMPARE(damaged.object(u"stampVolume"_s), QVariant(0.25));
        QCOMPARE(damaged.object(u"calendarDismissedDetections"_s), QVariant(QStringList { u"ba7816bf8f01cfea"_s }));
        // Nothing of the log's inside became an entry of its own.
        QVERIFY(!damaged.hasObject(u"at"_s) && !damaged.hasObject(u"what"_s));
        QVERIFY(m_log.messages(SystemLog::Type::error).first().contains(u"recovered %1 entries"_s.arg(kept.size())));

        // The copy set aside is the file as it was.
        const QStringList copies = QDir(QFileInfo(m_path).absolutePath()).entryList({ u"defaults.json.damaged-*"_s });
        QCOMPARE(copies.size(), 1);
        QCOMPARE(FileContents::read(QFileInfo(m_path).absolutePath() + u'/' + copies.first()), contents);
        // What was kept is what the next launch reads, the entry of another kind as it was stored.
        QVERIFY(damaged.synchronize());
        JsonUserDefaults relaunched(m_path);
        for (const QString& key : kept)
            QVERIFY2(relaunched.hasObject(key), qPrintable(key));
        if (kept.contains(u"updateLog"_s))
            QVERIFY(FileContents::read(m_path).contains("\"updateLog\":{\"type\":\"eventLog\",\"value\":[{\"at\":1,"
                                                        "\"what\":\"checked\"},{\"at\":2,\"what\":\"found\"}]}"));
    }

    void aSalvagedFileIsWrittenBackSoCopiesDoNotPileUp()
    {
        QVERIFY(FileContents::write(
            m_path, "{\n\"showNotifications\": {\"type\":\"bool\",\"value\":true},\ngarbage{{\n}\n"));
        for (int launch = 0; launch < 3; ++launch) {
            JsonUserDefaults defaults(m_path);
            QCOMPARE(defaults.object(u"showNotifications"_s), QVariant(true));
        }
        const QStringList copies = QDir(QFileInfo(m_path).absolutePath()).entryList({ u"defaults.json.damaged-*"_s });
        QCOMPARE(copies.size(), 1);
        QCOMPARE(m_log.messages(SystemLog::Type::error).size(), 1);
    }

    void aFileThatIsNoSaneRegularFileIsRefusedWithoutWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO nobody writes to") << u"fifo"_s;
        QTest::newRow("a link to an endless device") << u"device"_s;
        QTest::newRow("a file larger than a settings file may be") << u"huge"_s;
    }
    void aFileThatIsNoSaneRegularFileIsRefusedWithoutWaiting()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        const QByteArray path = QFile::encodeName(m_path);
        if (kind == u"fifo"_s) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == u"device"_s) {
            QVERIFY(QFile::link(u"/dev/zero"_s, m_path));
        } else {
            QFile huge(m_path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.resize(JsonUserDefaults::maxFileBytes + 1)); // sparse: no time spent writing
        }
        QElapsedTimer elapsed;
        elapsed.start();
        JsonUserDefaults defaults(m_path);
        QVERIFY2(elapsed.elapsed() < 2000, "reading the settings must never wait at start");
        QVERIFY(!defaults.object(u"showNotifications"_s).isValid());
        const QStringList errors = m_log.messages(SystemLog::Type::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"Defaults: refused "_s + m_path), qPrintable(errors.first()));
        // Nothing is saved over what was never read.
        defaults.setBool(u"showNotifications"_s, false);
        QVERIFY(!defaults.synchronize());
        QCOMPARE(QFileInfo(m_path).isSymLink(), kind == u"device"_s);
        if (kind == u"huge"_s)
            QCOMPARE(QFileInfo(m_path).size(), JsonUserDefaults::maxFileBytes + 1);
    }

    void aLinkedSettingsFileIsReadAndThenReplacedNotWrittenThrough()
    {
        const QString target = m_dir->path() + u"/dotfiles/defaults.json"_s;
        QVERIFY(FileContents::write(target, "{\n\"showNotifications\": {\"type\":\"bool\",\"value\":true}\n}\n"));
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        QVERIFY(QFile::link(target, m_path));
        JsonUserDefaults defaults(m_path);
        QCOMPARE(defaults.object(u"showNotifications"_s), QVariant(true));
        defaults.setBool(u"showNotifications"_s, false);
        QVERIFY(!QFileInfo(m_path).isSymLink());
        QVERIFY(FileContents::read(target).contains("true"));
        QCOMPARE(JsonUserDefaults(m_path).object(u"showNotifications"_s), QVariant(false));
    }

    void unparseableFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("binary noise") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10);
        QTest::newRow("a file cut off in the middle") << QByteArray("{\n\"showNotifications\": {\"type\":\"bo");
        QTest::newRow("a JSON array instead of an object") << QByteArray("[1, 2, 3]\n");
        QTest::newRow("an empty file") << QByteArray();
    }
    void unparseableFile()
    {
        QFETCH(QByteArray, contents);
        QVERIFY(FileContents::write(m_path, contents));
        JsonUserDefaults defaults(m_path);
        QVERIFY(!defaults.object(u"showNotifications"_s).isValid());
        QCOMPARE(m_log.messages(SystemLog::Type::error).size(), 1);
        const QStringList copies = QDir(QFileInfo(m_path).absolutePath()).entryList({ u"defaults.json.damaged-*"_s });
        QCOMPARE(copies.size(), 1);
        defaults.setBool(u"showNotifications"_s, false);
        QCOMPARE(JsonUserDefaults(m_path).object(u"showNotifications"_s), QVariant(false));
    }

    void entryOfUnknownFormIsKeptAsStored()
    {
        QVERIFY(FileContents::write(m_path,
            "{\n\"fromAFutureVersion\": {\"type\":\"dictionary\",\"value\":{\"x\":1}},\n"
            "\"badData\": {\"type\":\"data\",\"value\":\"***\"},\n"
            "\"plain\": true,\n"
            "\"launchAtLogin\": {\"type\":\"bool\",\"value\":true}\n}\n"));
        JsonUserDefaults defaults(m_path);
        QVERIFY(!defaults.object(u"fromAFutureVersion"_s).isValid());
        QVERIFY(!defaults.object(u"badData"_s).isValid());
        QVERIFY(!defaults.object(u"plain"_s).isValid());
        QCOMPARE(defaults.object(u"launchAtLogin"_s), QVariant(true));
        QCOMPARE(m_log.messages(SystemLog::Type::error),
            QStringList {
                uR"(Defaults: 3 entries are unreadable and are kept as stored ("badData", "fromAFutureVersion", "plain"))"_s });

        defaults.setBool(u"launchAtLogin"_s, false);
        const QByteArray written = FileContents::read(m_path);
        QVERIFY(written.contains(R"("fromAFutureVersion":{"type":"dictionary","value":{"x":1}})"));
        QVERIFY(written.contains(R"("badData":{"type":"data","value":"***"})"));
        QVERIFY(written.contains(R"("plain":true)"));
    }

    void aMillionUnknownEntriesAreSetAsideWithOneLine()
    {
        const QByteArray huge = hugeSettingsFile();
        QVERIFY(huge.size() > 14 * 1024 * 1024 && huge.size() < JsonUserDefaults::maxFileBytes);
        QVERIFY(FileContents::write(m_path, huge));
        JsonUserDefaults defaults(m_path);
        QCOMPARE(defaults.object(u"hasCompletedOnboarding"_s), QVariant(true));
        QCOMPARE(defaults.object(u"showNotifications"_s), QVariant(false));

        const QStringList copies = QDir(QFileInfo(m_path).absolutePath()).entryList({ u"defaults.json.too-large-*"_s });
        QCOMPARE(copies.size(), 1);
        const QString copy = QFileInfo(m_path).absolutePath() + u'/' + copies.first();
        QCOMPARE(FileContents::read(copy), huge);
        QCOMPARE(m_log.messages(SystemLog::Type::error),
            QStringList { u"Defaults: "_s + m_path
                + u" holds 1100002 entries, more than the 1024 a settings file may have; 2 readable ones are kept and "
                  u"the other 1100000 are only in the copy; kept a copy as "_s
                + copy });
        QVERIFY(QFileInfo(m_path).size() < 1024);

        // Saves write what is kept, and the next start finds nothing to say.
        defaults.setBool(u"showNotifications"_s, true);
        QVERIFY(QFileInfo(m_path).size() < 1024);
        m_log.clear();
        JsonUserDefaults relaunched(m_path);
        QCOMPARE(relaunched.object(u"showNotifications"_s), QVariant(true));
        QVERIFY(m_log.messages(SystemLog::Type::error).isEmpty());
        QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList({ u"defaults.json.*"_s }).size(), 1);
    }

    // Past the bound the file is read member by member: what it keeps must read as the whole parse would.
    void aFileOfManyEntriesKeepsItsReadableEntriesExactly()
    {
        QJsonObject file;
        for (int i = 0; i < 1500; ++i)
            file.insert(u"unknown "_s + QString::number(i), QJsonArray { i, u"}]\"{"_s });
        const auto entry = [](const char* type, const QJsonValue& value) {
            return QJsonObject { { u"type"_s, QString::fromLatin1(type) }, { u"value"_s, value } };
        };
        file.insert(u"a \"quoted\" key with a \\ and { brace"_s, entry("string", u"}, \"x\": {"_s));
        file.insert(u"Zoë 会议"_s, entry("stringArray", QJsonArray { u"]"_s, u"\n"_s }));
        file.insert(u"stampVolume"_s, entry("double", 0.25));
        for (const auto format : { QJsonDocument::Indented, QJsonDocument::Compact }) {
            QVERIFY(FileContents::write(m_path, QJsonDocument(file).toJson(format)));
            const JsonUserDefaults defaults(m_path);
            QCOMPARE(defaults.object(u"a \"quoted\" key with a \\ and { brace"_s), QVariant(u"}, \"x\": {"_s));
            QCOMPARE(defaults.object(u"Zoë 会议"_s), QVariant(QStringList { u"]"_s, u"\n"_s }));
            QCOMPARE(defaults.object(u"stampVolume"_s), QVariant(0.25));
            QVERIFY(!defaults.hasObject(u"unknown 7"_s));
            QVERIFY(QFileInfo(m_path).size() < 1024);
        }
    }

    // Many findings at once: one write a second after the first change, none before, and what comes after the
    // save started is saved by the next one.
    void aBurstOfChangesIsOneSaveAfterTheDelay()
    {
        FakeScheduler time;
        JsonUserDefaults defaults(m_path);
        defaults.setBool(u"showNotifications"_s, true);
        const QByteArray before = FileContents::read(m_path);
        defaults.saveInBackground(time.scheduler());
        for (int finding = 0; finding < 100; ++finding)
            defaults.setStringArray(u"alertedDetections"_s, QStringList(finding + 1, u"calendar-event"_s));
        QCOMPARE(time.pendingCount(), 1);
        time.advance(JsonUserDefaults::backgroundSaveDelay - std::chrono::milliseconds(1));
        QCOMPARE(FileContents::read(m_path), before);

        time.advance(std::chrono::milliseconds(1));
        defaults.setBool(u"showNotifications"_s, false); // while the save is under way, or after it
        QTRY_COMPARE(
            JsonUserDefaults(m_path).stringArrayForKey(u"alertedDetections"_s).value_or(QStringList()).size(), 100);
        QTRY_COMPARE(time.pendingCount(), 1);
        time.advance(JsonUserDefaults::backgroundSaveDelay);
        QTRY_COMPARE(JsonUserDefaults(m_path).object(u"showNotifications"_s), QVariant(false));
        QCOMPARE(m_log.messages(SystemLog::Type::error), QStringList());
    }

    // At quit, the end of the session or a signal the program calls synchronize(); a store that goes also saves.
    void whatWaitsForItsSaveIsWrittenAtOnceWhenAsked_data()
    {
        QTest::addColumn<bool>("synchronized");
        QTest::newRow("synchronize() writes at once") << true;
        QTest::newRow("the store going away writes") << false;
    }
    void whatWaitsForItsSaveIsWrittenAtOnceWhenAsked()
    {
        QFETCH(bool, synchronized);
        FakeScheduler time;
        {
            JsonUserDefaults defaults(m_path);
            defaults.saveInBackground(time.scheduler());
            defaults.setInteger(u"stampIntervalSeconds"_s, 45);
            QVERIFY(!QFile::exists(m_path));
            if (synchronized) {
                QVERIFY(defaults.synchronize());
                QCOMPARE(JsonUserDefaults(m_path).object(u"stampIntervalSeconds"_s), QVariant(qint64(45)));
            }
        }
        QCOMPARE(JsonUserDefaults(m_path).object(u"stampIntervalSeconds"_s), QVariant(qint64(45)));
        time.advance(JsonUserDefaults::backgroundSaveDelay); // the store is gone: its save does nothing
    }

    void unwritableLocationReportsFailure()
    {
        QVERIFY(FileContents::write(m_dir->path() + u"/blocker"_s, "a file where the folder should be"));
        JsonUserDefaults defaults(m_dir->path() + u"/blocker/defaults.json"_s);
        defaults.setBool(u"showNotifications"_s, true);
        QCOMPARE(defaults.object(u"showNotifications"_s), QVariant(true));
        QVERIFY(!defaults.synchronize());
        QVERIFY(!m_log.messages(SystemLog::Type::error).isEmpty());
    }

    void unopenableStoreIsLeftAlone()
    {
        QVERIFY(QDir().mkpath(m_path + u"/something-else"_s));
        JsonUserDefaults defaults(m_path);
        defaults.setBool(u"showNotifications"_s, true);
        QVERIFY(!defaults.synchronize());
        QVERIFY(QFileInfo(m_path + u"/something-else"_s).isDir());
        QVERIFY(!m_log.messages(SystemLog::Type::error).isEmpty());
    }

    void unreadableFileIsNeverOverwritten()
    {
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind the superuser");
        QVERIFY(FileContents::write(m_path, "{\n\"showNotifications\": {\"type\":\"bool\",\"value\":false}\n}\n"));
        const QByteArray before = FileContents::read(m_path);
        QFile::setPermissions(m_path, QFileDevice::WriteOwner);
        JsonUserDefaults defaults(m_path);
        defaults.setBool(u"showNotifications"_s, true);
        QVERIFY(!defaults.synchronize());
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(FileContents::read(m_path), before);
        QVERIFY(!m_log.messages(SystemLog::Type::error).isEmpty());
    }

    // A store that saves only over its own file keeps saving while nobody else writes it (also where there was no
    // file yet), and once another store saved the file it saves nothing more over it.
    void aStoreThatSavesOnlyOverItsOwnFileKeepsWhatAnotherSaved_data()
    {
        QTest::addColumn<bool>("fileAtStart");
        QTest::newRow("with a file at the start") << true;
        QTest::newRow("without a file at the start") << false;
    }
    void aStoreThatSavesOnlyOverItsOwnFileKeepsWhatAnotherSaved()
    {
        QFETCH(bool, fileAtStart);
        if (fileAtStart)
            QVERIFY(FileContents::write(m_path, "{\n\"first\": {\"type\":\"integer\",\"value\":0}\n}\n"));
        JsonUserDefaults guarded(m_path);
        guarded.saveOnlyOverOwnFile();
        guarded.setInteger(u"first"_s, 1);
        QVERIFY(guarded.synchronize());
        guarded.setInteger(u"first"_s, 2);
        QVERIFY(guarded.synchronize());
        QVERIFY(m_log.messages(SystemLog::Type::error).isEmpty());

        JsonUserDefaults other(m_path);
        QCOMPARE(other.integerForKey(u"first"_s), 2);
        other.setInteger(u"second"_s, 20);
        QVERIFY(other.synchronize());
        const QByteArray saved = FileContents::read(m_path);

        guarded.setInteger(u"first"_s, 3);
        QVERIFY(!guarded.synchronize());
        guarded.setInteger(u"third"_s, 30);
        QVERIFY(!guarded.synchronize());
        QCOMPARE(FileContents::read(m_path), saved);
        const QStringList errors = m_log.messages(SystemLog::Type::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(u"was saved by another copy of Veyra"_s), qPrintable(errors.first()));
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
    FakeSystemLog m_log;
};

QTEST_GUILESS_MAIN(tst_JsonUserDefaults)
#include "tst_JsonUserDefaults.moc"
