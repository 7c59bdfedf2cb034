#include "integration/support/AppStateOnRig.h"
#include "linux/system/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Status = LoginItemService::Status;

// The autostart entry on a real file system: what counts as ours, and what is never touched.
class tst_XdgAutostartLoginItem : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_executable;

    QString folder() const { return m_home.path() + u"/autostart"_s; }
    QString entry() const { return folder() + u"/com.orvane.VeyraApp.desktop"_s; }
    XdgAutostartLoginItem item() const { return XdgAutostartLoginItem(m_executable, folder()); }
    void write(const QString& path, const QByteArray& contents) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the scratch home of scripts/rig");
        QVERIFY(m_home.isValid());
        m_executable = m_home.path() + u"/bin/veyra"_s;
        write(m_executable, "#!/bin/sh\n");
    }
    void init() { QDir(folder()).removeRecursively(); }

    void registeringWritesAnEntryThatCountsAsEnabled()
    {
        XdgAutostartLoginItem loginItem = item();
        QCOMPARE(loginItem.status(), Status::notRegistered);
        QString error;
        QVERIFY2(loginItem.registerApplication(error), qPrintable(error));
        QCOMPARE(loginItem.status(), Status::enabled);
        const QByteArray contents = read(entry());
        QVERIFY(contents.startsWith("[Desktop Entry]\n"));
        QVERIFY(contents.contains("\nType=Application\n"));
        QVERIFY(contents.contains(QByteArray("\nExec=\"" + m_executable.toUtf8() + "\"\n")));
        QCOMPARE(QFileInfo(folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // Registering again leaves the same entry.
        QVERIFY(loginItem.registerApplication(error));
        QCOMPARE(read(entry()), contents);
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size() == 1);
    }

    void unregisteringRemovesOurEntry()
    {
        XdgAutostartLoginItem loginItem = item();
        QString error;
        QVERIFY(loginItem.registerApplication(error));
        QVERIFY(loginItem.unregisterApplication(error));
        QVERIFY(!QFileInfo::exists(entry()));
        QCOMPARE(loginItem.status(), Status::notRegistered);
        // Nothing there: nothing to do.
        QVERIFY(loginItem.unregisterApplication(error));
    }

    // The settings window saves every setting after each switch, and saving registers or unregisters the login item
    // each time: switching the other settings leaves the autostart folder as it was, whatever is there.
    void switchingOtherSettingsLeavesTheEntryAsItIs_data()
    {
        QTest::addColumn<bool>("launchAtLogin");
        QTest::addColumn<QByteArray>("before"); // empty: no entry
        const QByteArray ours = XdgAutostartLoginItem::entryContents(m_executable);
        QTest::newRow("off without an entry") << false << QByteArray();
        QTest::newRow("off beside another program's entry of that name")
            << false << QByteArray("[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n");
        QTest::newRow("on with our entry") << true << ours;
    }
    void switchingOtherSettingsLeavesTheEntryAsItIs()
    {
        QFETCH(bool, launchAtLogin);
        QFETCH(QByteArray, before);
        if (!before.isEmpty())
            write(entry(), before);
        struct stat was { };
        ::stat(QFile::encodeName(entry()).constData(), &was);
        XdgAutostartLoginItem loginItem = item();
        AppStateRig rig;
        AppState& state = launchWith(rig, RealServices { .loginItems = &loginItem });
        QCOMPARE(state.settings()->launchAtLogin(), launchAtLogin);
        for (int toggle = 0; toggle < 5; ++toggle) {
            state.settings()->setShowNotifications(toggle % 2 != 0);
            state.settings()->setAutoStartMonitoring(toggle % 2 != 0);
        }
        QCOMPARE(rig.defaults.object(u"showNotifications"_s), QVariant(false));
        QCOMPARE(QFileInfo::exists(entry()), !before.isEmpty());
        QCOMPARE(read(entry()), before);
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), before.isEmpty() ? 0 : 1);
        QCOMPARE(rig.messages(SystemLog::Type::error), QStringList());
        // Not written again either.
        struct stat now { };
        ::stat(QFile::encodeName(entry()).constData(), &now);
        QCOMPARE(now.st_ino, was.st_ino);
    }

    void execArgumentsAreQuotedAsDesktopEntriesRequire_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::newRow("a plain path") << u"/usr/bin/veyra"_s << u"\"/usr/bin/veyra\""_s;
        QTest::newRow("a space stays inside the quotes") << u"/opt/My Apps/veyra"_s << u"\"/opt/My Apps/veyra\""_s;
        QTest::newRow("a double quote") << u"/opt/a\"b/veyra"_s << u"\"/opt/a\\\\\"b/veyra\""_s;
        QTest::newRow("a dollar sign") << u"/opt/$HOME/veyra"_s << u"\"/opt/\\\\$HOME/veyra\""_s;
        QTest::newRow("a backquote") << u"/opt/`id`/veyra"_s << u"\"/opt/\\\\`id\\\\`/veyra\""_s;
        QTest::newRow("a backslash") << u"/opt/back\\slash"_s << u"\"/opt/back\\\\\\\\slash\""_s;
        QTest::newRow("a percent sign") << u"/opt/100%/veyra"_s << u"\"/opt/100%%/veyra\""_s;
        QTest::newRow("a line break") << u"/opt/a\nb"_s << u"\"/opt/a\\nb\""_s;
    }
    void execArgumentsAreQuotedAsDesktopEntriesRequire()
    {
        QFETCH(QString, path);
        QFETCH(QString, written);
        QCOMPARE(XdgAutostartLoginItem::quotedExecArgument(path), written);
        // One line per key whatever the path holds.
        QCOMPARE(XdgAutostartLoginItem::entryContents(path).count('\n'), 7);
    }

    void theStatusReadsWhatIsThere_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no entry
        QTest::addColumn<bool>("executableExists");
        QTest::addColumn<Status>("status");
        const QByteArray ours = XdgAutostartLoginItem::entryContents(u"/usr/bin/veyra"_s);
        QTest::newRow("our entry") << ours << true << Status::enabled;
        QTest::newRow("our entry switched off with Hidden") << ours + "Hidden=true\n" << true << Status::notRegistered;
        QTest::newRow("our entry switched off in GNOME's way")
            << QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false") << true
            << Status::notRegistered;
        QTest::newRow("someone else's entry of the same name")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=veyra\n") << true << Status::notRegistered;
        QTest::newRow("our mark outside the desktop entry group")
            << QByteArray("[Desktop Entry]\nExec=veyra\n[Desktop Action x]\nX-Veyra-Login-Item=true\n") << true
            << Status::notRegistered;
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[Desktop", 10) << true << Status::notRegistered;
        QTest::newRow("no entry") << QByteArray() << true << Status::notRegistered;
        QTest::newRow("no entry and no executable") << QByteArray() << false << Status::notFound;
    }
    void theStatusReadsWhatIsThere()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, executableExists);
        QFETCH(Status, status);
        if (!contents.isEmpty())
            write(entry(), contents);
        const XdgAutostartLoginItem loginItem(
            executableExists ? m_executable : m_home.path() + u"/gone/veyra"_s, folder());
        QCOMPARE(loginItem.status(), status);
    }

    void anEntryThatIsNotOursIsNeverReplacedOrRemoved()
    {
        const QByteArray theirs = "[Desktop Entry]\nType=Application\nExec=/usr/local/bin/their-veyra\n";
        write(entry(), theirs);
        XdgAutostartLoginItem loginItem = item();
        QString error;
        QVERIFY(!loginItem.registerApplication(error));
        QVERIFY2(error.contains(u"was not written by Veyra"_s), qPrintable(error));
        QVERIFY(loginItem.unregisterApplication(error));
        QCOMPARE(read(entry()), theirs);
    }

    void symbolicLinksAreNotFollowed()
    {
        // An entry that is a link to another file.
        const QString target = m_home.path() + u"/elsewhere.desktop"_s;
        const QByteArray ours = XdgAutostartLoginItem::entryContents(m_executable);
        write(target, ours);
        QDir().mkpath(folder());
        QVERIFY(QFile::link(target, entry()));
        XdgAutostartLoginItem loginItem = item();
        QCOMPARE(loginItem.status(), Status::notRegistered);
        QString error;
        QVERIFY(!loginItem.registerApplication(error));
        QVERIFY(loginItem.unregisterApplication(error));
        QVERIFY(QFileInfo(entry()).isSymLink());
        QCOMPARE(read(target), ours);

        // An autostart folder that is a link.
        QDir(folder()).removeRecursively();
        QFile::remove(entry());
        QDir().rmdir(folder());
        const QString otherFolder = m_home.path() + u"/other-folder"_s;
        QDir().mkpath(otherFolder);
        QVERIFY(QFile::link(otherFolder, folder()));
        error.clear();
        QVERIFY(!loginItem.registerApplication(error));
        QVERIFY2(error.contains(u"symbolic link"_s), qPrintable(error));
        QVERIFY(QDir(otherFolder).isEmpty());
        QFile::remove(folder());
    }

    void anUnwritableFolderGivesTheReason()
    {
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind the superuser");
        QDir().mkpath(folder());
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
        XdgAutostartLoginItem loginItem = item();
        QString error;
        QVERIFY(!loginItem.registerApplication(error));
        QVERIFY2(error.startsWith(u"cannot write "_s + entry()), qPrintable(error));
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void anAutostartPathThatCannotBeAFolderGivesTheReason_data()
    {
        QTest::addColumn<QString>("relativeFolder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the folder's place is taken by a file") << u"plain-file"_s << u" is not a folder"_s;
        QTest::newRow("the folder would be below a file")
            << u"plain-file/autostart"_s << u"cannot create the autostart folder "_s;
    }
    void anAutostartPathThatCannotBeAFolderGivesTheReason()
    {
        QFETCH(QString, relativeFolder);
        QFETCH(QString, reason);
        write(m_home.path() + u"/plain-file"_s, "not a folder");
        XdgAutostartLoginItem loginItem(m_executable, m_home.path() + u'/' + relativeFolder);
        QString error;
        QVERIFY(!loginItem.registerApplication(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(read(m_home.path() + u"/plain-file"_s), QByteArray("not a folder"));
    }

    void aMissingExecutableIsNotRegistered()
    {
        XdgAutostartLoginItem loginItem(m_home.path() + u"/gone/veyra"_s, folder());
        QString error;
        QVERIFY(!loginItem.registerApplication(error));
        QVERIFY2(error.contains(u"was not found"_s), qPrintable(error));
        QVERIFY(!QFileInfo::exists(entry()));
    }

    void registeringSwitchesOurHiddenEntryBackOn()
    {
        write(entry(), XdgAutostartLoginItem::entryContents(m_executable) + "Hidden=true\n");
        XdgAutostartLoginItem loginItem = item();
        QString error;
        QVERIFY(loginItem.registerApplication(error));
        QCOMPARE(loginItem.status(), Status::enabled);
        QVERIFY(!read(entry()).contains("Hidden"));
    }

    void registeringPointsOurEntryAtThisExecutable()
    {
        write(entry(), XdgAutostartLoginItem::entryContents(m_home.path() + u"/old/veyra"_s));
        XdgAutostartLoginItem loginItem = item();
        QString error;
        QVERIFY(loginItem.registerApplication(error));
        QCOMPARE(read(entry()), XdgAutostartLoginItem::entryContents(m_executable));
    }
};

QTEST_GUILESS_MAIN(tst_XdgAutostartLoginItem)
#include "tst_XdgAutostartLoginItem.moc"
