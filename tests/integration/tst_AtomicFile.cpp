#include "fakes/FakeScheduler.h"
#include "fakes/FakeSystemLog.h"
#include "integration/support/FileContents.h"
#include "integration/support/Rig.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/storage/AtomicFile.h"
#include "linux/storage/JsonUserDefaults.h"
#include "linux/system/XdgAutostartLoginItem.h"
#include "logging/VeyraLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {
// A settings file as a user's run leaves it, padded to about `bytes` with a stored text.
QByteArray settingsOfSize(qsizetype bytes)
{
    QByteArray contents = "{\n\"hasCompletedOnboarding\":{\"type\":\"bool\",\"value\":true},\n"
                          "\"showNotifications\":{\"type\":\"bool\",\"value\":true},\n"
                          "\"note\":{\"type\":\"string\",\"value\":\"";
    contents += QByteArray(std::max<qsizetype>(0, bytes - contents.size() - 4), 'n');
    contents += "\"}\n}\n";
    return contents;
}

// The files a folder holds besides `kept` (left-over temporaries).
QStringList strays(const QString& folder, const QStringList& kept)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : kept)
        names.removeAll(name);
    return names;
}

// While it lives, no file of this process may grow: writes fail with EFBIG, as on a disk with no room.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        const rlimit none { 0, m_before.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before {};
};
} // namespace

class tst_AtomicFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        // The size limit's signal would end the test; ignored, the write fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void init()
    {
        m_dir.emplace();
        m_folder = m_dir->path() + u"/disk"_s;
        QVERIFY(QDir().mkpath(m_folder));
        m_log.clear();
        VeyraLog::setSystemLog(&m_log);
    }
    void cleanup()
    {
        VeyraLog::setSystemLog(nullptr);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        m_mounted = false;
        m_dir.reset();
    }

    void aFailedWriteKeepsTheOldFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("fullDisk");
        for (const bool fullDisk : { false, true }) {
            const char* fault = fullDisk ? "on a full disk" : "past the file size limit";
            QTest::addRow("a settings file of a few KiB %s", fault) << u"defaults"_s << qsizetype(3912) << fullDisk;
            QTest::addRow("a settings file of 47 KiB %s", fault) << u"defaults"_s << qsizetype(47 * 1024) << fullDisk;
            QTest::addRow("the calendar access record %s", fault) << u"calendar"_s << qsizetype(0) << fullDisk;
            QTest::addRow("the autostart entry %s", fault) << u"autostart"_s << qsizetype(0) << fullDisk;
        }
    }
    void aFailedWriteKeepsTheOldFileAndSaysWhy()
    {
        QFETCH(QString, writer);
        QFETCH(qsizetype, bytes);
        QFETCH(bool, fullDisk);
        if (fullDisk)
            mountSmallDisk();

        const QString name = writer == u"defaults"_s ? u"defaults.json"_s
            : writer == u"calendar"_s                ? u"calendar-access.json"_s
                                                     : XdgAutostartLoginItem::entryFileName;
        const QString path = m_folder + u'/' + name;
        const QString executable = QCoreApplication::applicationFilePath();
        const QByteArray before = writer == u"defaults"_s ? settingsOfSize(bytes)
            : writer == u"calendar"_s
            ? QByteArray(R"({"status":"denied"})")
            : XdgAutostartLoginItem::entryContents(executable)
                  .replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
        QVERIFY(FileContents::write(path, before));

        std::optional<JsonUserDefaults> defaults;
        if (writer == u"defaults"_s)
            defaults.emplace(path);
        if (fullDisk)
            fillDisk();
        QString reason;
        {
            std::optional<FileSizeLimit> limit;
            if (!fullDisk)
                limit.emplace();
            if (writer == u"defaults"_s) {
                defaults->setBool(u"showNotifications"_s, false);
                QVERIFY(!defaults->synchronize());
                QCOMPARE(defaults->object(u"showNotifications"_s), QVariant(false));
            } else if (writer == u"calendar"_s) {
                CalendarAccess record(path);
                QVERIFY(!record.setAnswer(CalendarAccess::Answer::fullAccess));
                QCOMPARE(record.answer(), CalendarAccess::Answer::denied);
            } else {
                XdgAutostartLoginItem item(executable, m_folder);
                QCOMPARE(item.status(), LoginItemService::Status::notRegistered);
                QVERIFY(!item.registerApplication(reason));
            }
        }
        QCOMPARE(FileContents::read(path), before);
        QCOMPARE(strays(m_folder, { QFileInfo(path).fileName(), u"filler"_s }), QStringList());

        const QString expected = fullDisk ? u"No space left on device"_s : u"File too large"_s;
        if (writer == u"autostart"_s) {
            QVERIFY2(reason.contains(expected), qPrintable(reason));
        } else {
            const QStringList errors = m_log.messages(SystemLog::Type::error);
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(path) && errors.first().contains(expected), qPrintable(errors.first()));
        }
    }

    // A folder that cannot take the file, written to on every change: one line, then one when it works again.
    void aLastingFailureIsLoggedOnceAndItsEndOnce()
    {
        const QString path = m_folder + u"/defaults.json"_s;
        QVERIFY(FileContents::write(path, settingsOfSize(3912)));
        JsonUserDefaults defaults(path);
        {
            FileSizeLimit limit;
            for (int save = 0; save < 21; ++save)
                defaults.setInteger(u"stampIntervalSeconds"_s, save);
        }
        QCOMPARE(m_log.messages(SystemLog::Type::error).size(), 1);
        QCOMPARE(JsonUserDefaults(path).object(u"stampIntervalSeconds"_s), QVariant());

        defaults.setInteger(u"stampIntervalSeconds"_s, 60);
        QCOMPARE(m_log.messages(SystemLog::Type::error).size(), 1);
        QCOMPARE(m_log.messages(SystemLog::Type::defaultType),
            QStringList { u"Defaults: "_s + path + u" is written again"_s });
        QCOMPARE(JsonUserDefaults(path).object(u"stampIntervalSeconds"_s), QVariant(qint64(60)));
    }

    // Saved in the background, the file is just as safe: a save that fails leaves it whole, says why once and keeps
    // the change, which the next save writes.
    void aFailedBackgroundSaveKeepsTheOldFileAndTheChange()
    {
        const QString path = m_folder + u"/defaults.json"_s;
        const QByteArray before = settingsOfSize(3912);
        QVERIFY(FileContents::write(path, before));
        FakeScheduler time;
        JsonUserDefaults defaults(path);
        defaults.saveInBackground(time.scheduler());
        {
            FileSizeLimit limit;
            defaults.setInteger(u"stampIntervalSeconds"_s, 30);
            time.advance(JsonUserDefaults::backgroundSaveDelay);
            QTRY_COMPARE(m_log.messages(SystemLog::Type::error).size(), 1);
        }
        QVERIFY2(m_log.messages(SystemLog::Type::error).first().contains(u"File too large"_s),
            qPrintable(m_log.messages(SystemLog::Type::error).first()));
        QCOMPARE(FileContents::read(path), before);
        QCOMPARE(strays(m_folder, { u"defaults.json"_s }), QStringList());
        QCOMPARE(defaults.object(u"stampIntervalSeconds"_s), QVariant(qint64(30)));

        defaults.setInteger(u"stampVolume"_s, 1);
        time.advance(JsonUserDefaults::backgroundSaveDelay);
        QTRY_COMPARE(m_log.messages(SystemLog::Type::defaultType),
            QStringList { u"Defaults: "_s + path + u" is written again"_s });
        QCOMPARE(JsonUserDefaults(path).object(u"stampIntervalSeconds"_s), QVariant(qint64(30)));
    }

    void aReadOnlyFolderIsLoggedOnce()
    {
        const QString path = m_folder + u"/defaults.json"_s;
        QVERIFY(FileContents::write(path, settingsOfSize(512)));
        mountReadOnlyOverFolder();
        JsonUserDefaults defaults(path);
        for (int save = 0; save < 21; ++save)
            defaults.setInteger(u"stampIntervalSeconds"_s, save);
        const QStringList errors = m_log.messages(SystemLog::Type::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(u"Read-only file system"_s), qPrintable(errors.first()));
    }

    void aLinkInTheFilesPlaceIsReplacedNotWrittenThrough()
    {
        const QString target = m_dir->path() + u"/elsewhere"_s;
        QVERIFY(FileContents::write(target, "kept"));
        const QString path = m_folder + u"/calendar-access.json"_s;
        QVERIFY(QFile::link(target, path));
        QCOMPARE(AtomicFile::write(path, R"({"status":"denied"})"), QString());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(FileContents::read(target), QByteArray("kept"));
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

private:
    // A small tmpfs over the folder; skips where this process may not mount.
    void mountSmallDisk()
    {
        if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=256k,mode=0700") != 0)
            QSKIP("cannot mount a small tmpfs here (needs the rig's own mount namespace as root)");
        m_mounted = true;
    }
    void fillDisk()
    {
        QFile filler(m_folder + u"/filler"_s);
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) { }
        filler.close();
    }
    // The folder's own files stay readable beneath a read-only view of it.
    void mountReadOnlyOverFolder()
    {
        const QByteArray native = QFile::encodeName(m_folder);
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("cannot bind-mount here (needs the rig's own mount namespace as root)");
        m_mounted = true;
        QVERIFY(::mount(nullptr, native.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    }

    std::optional<QTemporaryDir> m_dir;
    QString m_folder;
    bool m_mounted = false;
    FakeSystemLog m_log;
};

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_AtomicFile.moc"
