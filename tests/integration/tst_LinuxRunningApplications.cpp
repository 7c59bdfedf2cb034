#include "integration/support/Rig.h"
#include "linux/processes/LinuxRunningApplications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {
// A folder shaped like /proc and a user manager's cgroup folder, with processes a test describes.
class FakeProc {
public:
    QString root() const { return m_proc.path(); }
    QString cgroup() const { return m_cgroup.path(); }

    // `unit` is the process's cgroup below the user manager ("app.slice/app-gnome-zoom-9.scope"), empty for none.
    void addProcess(qint32 pid, qint32 parent, const QString& command, const QString& executable,
        const QString& unit = {}, quint64 startTime = 0)
    {
        const QString dir = root() + u'/' + QString::number(pid);
        QDir().mkpath(dir);
        const QByteArray stat = QByteArray::number(pid) + " (" + command.toUtf8() + ") S " + QByteArray::number(parent)
            + " 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 " + QByteArray::number(startTime ? startTime : pid)
            + " 1000 100\n";
        write(dir + u"/stat"_s, stat);
        if (!executable.isEmpty())
            QFile::link(executable, dir + u"/exe"_s);
        if (!unit.isEmpty()) {
            QDir().mkpath(cgroup() + u'/' + unit);
            QFile procs(cgroup() + u'/' + unit + u"/cgroup.procs"_s);
            QVERIFY(procs.open(QIODevice::Append));
            procs.write(QByteArray::number(pid) + '\n');
        }
    }
    void removeProcess(qint32 pid)
    {
        QDir(root() + u'/' + QString::number(pid)).removeRecursively();
        QDirIterator units(cgroup(), { u"cgroup.procs"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (units.hasNext()) {
            QFile procs(units.next());
            QVERIFY(procs.open(QIODevice::ReadOnly));
            QList<QByteArray> lines = procs.readAll().split('\n');
            procs.close();
            lines.removeAll(QByteArray::number(pid));
            write(procs.fileName(), lines.join('\n'));
        }
    }
    static void write(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private:
    QTemporaryDir m_proc;
    QTemporaryDir m_cgroup;
};

QString scopeCgroup(const QString& unit)
{
    return u"app.slice/"_s + unit;
}

QList<qint32> processIdentifiers(const QList<RunningApplication>& applications)
{
    QList<qint32> ids;
    for (const auto& application : applications)
        ids.append(application.processIdentifier);
    return ids;
}

std::optional<RunningApplication> entryOf(const QList<RunningApplication>& applications, qint32 pid)
{
    for (const auto& application : applications) {
        if (application.processIdentifier == pid)
            return application;
    }
    return std::nullopt;
}

// The user manager's unit signals, as a test sends them.
class FakeUserManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    int subscriptions = 0;
public Q_SLOTS:
    void Subscribe() { ++subscriptions; }
};

void sendUnitSignal(QDBusConnection connection, const QString& member, const QString& unit)
{
    QDBusMessage message
        = QDBusMessage::createSignal(u"/org/freedesktop/systemd1"_s, u"org.freedesktop.systemd1.Manager"_s, member);
    message << unit << QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/systemd1/unit/x"_s));
    QVERIFY(connection.send(message));
}
} // namespace

class tst_LinuxRunningApplications : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_tools;
    std::unique_ptr<QTemporaryDir> m_applications; // desktop entries of one test
    QList<QProcess*> m_started;

    // A copy of a system program under another file name, so that its /proc/<pid>/exe carries that name.
    QString copyOf(const QString& program, const QString& name)
    {
        const QString path = m_tools.path() + u'/' + name;
        if (!QFile::exists(path)) {
            if (!QFile::copy(program, path))
                return {};
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        }
        return path;
    }
    QString applicationDir() const { return m_applications->path(); }
    // In a process group of its own, so that cleanup() also ends what it started.
    QProcess* start(const QString& program, const QStringList& arguments)
    {
        auto* process = new QProcess(this);
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start(program, arguments);
        if (!process->waitForStarted())
            return nullptr;
        m_started.append(process);
        return process;
    }

private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void init() { m_applications = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        for (QProcess* process : std::as_const(m_started)) {
            if (const pid_t group = pid_t(process->processId()); group > 1)
                ::kill(-group, SIGKILL);
            process->waitForFinished();
            delete process;
        }
        m_started.clear();
    }

    void aScopeIsOneEntryLedByItsTopProcess()
    {
        FakeProc proc;
        const QString scope = scopeCgroup(u"app-gnome-org.example.Notes-55.scope"_s);
        proc.addProcess(100, 1, u"notes"_s, u"/opt/notes/notes"_s, scope);
        proc.addProcess(101, 100, u"notes-helper"_s, u"/opt/notes/helper"_s, scope);
        proc.addProcess(102, 101, u"notes-gpu"_s, u"/opt/notes/helper"_s, scope);
        FakeProc::write(
            applicationDir() + u"/org.example.Notes.desktop"_s, "[Desktop Entry]\nType=Application\nName=Notes\n");
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), QList<qint32> { 100 });
        QCOMPARE(listed.first().localizedName, std::optional(u"Notes"_s));
        QCOMPARE(listed.first().executablePath, std::optional(u"/opt/notes/notes"_s));
        QVERIFY(!listed.first().bundleIdentifier);
    }

    void aDesktopIdWithDashesFindsItsEntryInASubFolder()
    {
        FakeProc proc;
        const QString scope = scopeCgroup(u"app-gnome-kde\\x2dnotes-56.scope"_s);
        proc.addProcess(110, 1, u"notes"_s, u"/opt/notes/notes"_s, scope);
        QVERIFY(QDir(applicationDir()).mkpath(u"kde"_s));
        FakeProc::write(
            applicationDir() + u"/kde/notes.desktop"_s, "[Desktop Entry]\nType=Application\nName=KDE Notes\n");
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), QList<qint32> { 110 });
        QCOMPARE(listed.first().localizedName, std::optional(u"KDE Notes"_s));
    }

    void aScopeWhoseLauncherEndedIsLedByItsEarliestProcess()
    {
        FakeProc proc;
        const QString scope = scopeCgroup(u"app-gnome-zoom-9.scope"_s);
        proc.addProcess(200, 1, u"zoom"_s, u"/opt/zoom/zoom"_s, scope, 900);
        proc.addProcess(201, 1, u"ZoomWebviewHost"_s, u"/opt/zoom/ZoomWebviewHost"_s, scope, 800);
        proc.addProcess(202, 200, u"zoom"_s, u"/opt/zoom/zoom"_s, scope, 950);
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), QList<qint32> { 201 });
        // The unit's application id decides the identity, whatever its leader runs.
        QCOMPARE(listed.first().bundleIdentifier, std::optional(u"us.zoom.xos"_s));
        QCOMPARE(listed.first().localizedName, std::optional(u"ZoomWebviewHost"_s));
    }

    void aKnownBrowserOutsideAnyScopeIsOneEntryWithoutItsHelpers()
    {
        FakeProc proc;
        proc.addProcess(300, 1, u"chromium"_s, u"/usr/lib/chromium/chromium"_s);
        proc.addProcess(301, 300, u"chromium"_s, u"/usr/lib/chromium/chromium"_s); // zygote
        proc.addProcess(302, 301, u"chromium"_s, u"/usr/lib/chromium/chromium"_s); // renderer
        proc.addProcess(303, 300, u"chrome_crashpad"_s, u"/usr/lib/chromium/chrome_crashpad_handler"_s);
        proc.addProcess(304, 301, u"chromium"_s, QString()); // sandboxed: no readable executable
        proc.addProcess(400, 1, u"bash"_s, u"/usr/bin/bash"_s);
        FakeProc::write(applicationDir() + u"/chromium.desktop"_s, "[Desktop Entry]\nName=Chromium\nName[xx]=Other\n");
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), QList<qint32> { 300 });
        QCOMPARE(listed.first().bundleIdentifier, std::optional(u"com.google.Chrome"_s));
        QCOMPARE(listed.first().localizedName, std::optional(u"Chromium"_s));
    }

    void twoSeparateBrowsersAreTwoEntries()
    {
        FakeProc proc;
        proc.addProcess(300, 1, u"chromium"_s, u"/usr/lib/chromium/chromium"_s);
        proc.addProcess(310, 1, u"firefox-esr"_s, u"/usr/lib/firefox-esr/firefox-esr"_s);
        proc.addProcess(311, 310, u"Isolated Web Co"_s, u"/usr/lib/firefox-esr/firefox-esr"_s);
        proc.addProcess(320, 400, u"chromium"_s, u"/usr/lib/chromium/chromium (deleted)"_s);
        proc.addProcess(400, 1, u"bash"_s, u"/usr/bin/bash"_s);
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), (QList<qint32> { 300, 310, 320 }));
        QCOMPARE(entryOf(listed, 310)->bundleIdentifier, std::optional(u"org.mozilla.firefox"_s));
        QCOMPARE(entryOf(listed, 310)->localizedName, std::optional(u"firefox-esr"_s));
        QCOMPARE(entryOf(listed, 320)->executablePath, std::optional(u"/usr/lib/chromium/chromium"_s));
    }

    void aFlatpakScopeTakesItsIdentityFromTheFlatpakId()
    {
        FakeProc proc;
        const QString scope = scopeCgroup(u"app-flatpak-org.mozilla.firefox-77.scope"_s);
        proc.addProcess(500, 1, u"bwrap"_s, u"/usr/bin/bwrap"_s, scope);
        proc.addProcess(501, 500, u"bwrap"_s, u"/usr/bin/bwrap"_s, scope);
        proc.addProcess(502, 501, u"firefox"_s, u"/app/lib/firefox/firefox"_s, scope);
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), QList<qint32> { 500 });
        QCOMPARE(listed.first().bundleIdentifier, std::optional(u"org.mozilla.firefox"_s));
    }

    void aServiceTakesInTheProcessesOfItsSubGroups()
    {
        FakeProc proc;
        proc.addProcess(700, 1, u"slack"_s, u"/usr/lib/slack/slack"_s, u"app.slice/app-kde-slack@1a.service"_s);
        proc.addProcess(
            701, 700, u"slack"_s, u"/usr/lib/slack/slack"_s, u"app.slice/app-kde-slack@1a.service/renderers"_s);
        // Unit folders further down the tree than the application slice count as well.
        proc.addProcess(710, 1, u"maps"_s, u"/usr/bin/gnome-maps"_s,
            u"session.slice/nested.slice/app-gnome-org.gnome.Maps-3.scope"_s);
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), (QList<qint32> { 700, 710 }));
        QCOMPARE(entryOf(listed, 700)->bundleIdentifier, std::optional(u"com.tinyspeck.slackmacgap"_s));
    }

    void aKnownBrowserInAScopeThatIsNoApplicationIsFoundByItsExecutable()
    {
        FakeProc proc;
        proc.addProcess(800, 1, u"bash"_s, u"/usr/bin/bash"_s, u"app.slice/vte-spawn-1c.scope"_s);
        proc.addProcess(801, 800, u"chromium"_s, u"/usr/lib/chromium/chromium"_s, u"app.slice/vte-spawn-1c.scope"_s);
        proc.addProcess(802, 801, u"chromium"_s, u"/usr/lib/chromium/chromium"_s, u"app.slice/vte-spawn-1c.scope"_s);
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        QCOMPARE(processIdentifiers(applications.runningApplications()), QList<qint32> { 801 });
    }

    void unitMembersThatAreGoneAreSkipped()
    {
        FakeProc proc;
        const QString scope = scopeCgroup(u"app-gnome-zoom-9.scope"_s);
        proc.addProcess(900, 1, u"zoom"_s, u"/opt/zoom/zoom"_s, scope);
        proc.addProcess(901, 1, u"zoom"_s, u"/opt/zoom/zoom"_s, scope, 1);
        QDir(proc.root() + u"/901"_s).removeRecursively(); // ended after the unit was read
        FakeProc::write(proc.cgroup() + u"/"_s + scope + u"/cgroup.procs"_s, "900\n901\nnot a pid\n-3\n\n");
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        QCOMPARE(processIdentifiers(applications.runningApplications()), QList<qint32> { 900 });
    }

    void damagedOrVanishingEntriesAreSkipped()
    {
        FakeProc proc;
        proc.addProcess(600, 1, u"chromium"_s, u"/usr/lib/chromium/chromium"_s);
        QDir(proc.root()).mkpath(u"601"_s); // gone between listing and reading
        proc.addProcess(602, 1, u"chromium"_s, u"/usr/lib/chromium/chromium"_s);
        FakeProc::write(proc.root() + u"/602/stat"_s, "602 (chromium"); // cut short
        proc.addProcess(603, 1, u"odd ) (name\nwith lines"_s, u"/usr/lib/chromium/chromium"_s);
        QDir(proc.root()).mkpath(u"self"_s);
        QDir(proc.root()).mkpath(u"0"_s);
        QDir(proc.root()).mkpath(u"99999999999"_s);
        FakeProc::write(proc.root() + u"/1234"_s, "a file, not a process");
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listed = applications.runningApplications();
        QCOMPARE(processIdentifiers(listed), (QList<qint32> { 600, 603 }));
        QCOMPARE(entryOf(listed, 603)->localizedName, std::optional(u"odd ) (name\nwith lines"_s));
    }

    // A listing after others gives what the first listing of a new list gives, while processes share a program that
    // is none of the known ones, replace it with a known one and come and go.
    void everyListingFindsWhatAFirstListingFinds()
    {
        FakeProc proc;
        for (qint32 pid = 300; pid < 306; ++pid)
            proc.addProcess(pid, 1, u"bash"_s, u"/usr/bin/bash"_s);
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        const auto listing = [&] {
            const QList<qint32> first = processIdentifiers(
                LinuxRunningApplications(proc.root(), proc.cgroup(), { applicationDir() }).runningApplications());
            const QList<qint32> listed = processIdentifiers(applications.runningApplications());
            return listed == first ? listed : QList<qint32> { -1 };
        };
        QCOMPARE(listing(), QList<qint32>());
        QCOMPARE(listing(), QList<qint32>());

        // One replaces its program with a browser; a new process runs the browser from a folder of the same name.
        QVERIFY(QFile::remove(proc.root() + u"/302/exe"_s));
        QVERIFY(QFile::link(u"/usr/lib/chromium/chromium"_s, proc.root() + u"/302/exe"_s));
        proc.addProcess(310, 1, u"bash"_s, u"/usr/lib/bash/chromium"_s);
        QCOMPARE(listing(), (QList<qint32> { 302, 310 }));
        proc.removeProcess(302);
        proc.addProcess(311, 1, u"bash"_s, u"/usr/bin/bash"_s);
        QCOMPARE(listing(), QList<qint32> { 310 });
    }

    void aMissingProcFolderListsNothing()
    {
        LinuxRunningApplications applications(applicationDir() + u"/no-such-proc"_s, applicationDir() + u"/none"_s, {});
        QVERIFY(applications.runningApplications().isEmpty());
    }

    void eachListingAnnouncesWhatChanged()
    {
        FakeProc proc;
        proc.addProcess(300, 1, u"chromium"_s, u"/usr/lib/chromium/chromium"_s);
        LinuxRunningApplications applications(proc.root(), proc.cgroup(), { applicationDir() });
        QSignalSpy launched(&applications, &RunningApplications::applicationLaunched);
        QSignalSpy terminated(&applications, &RunningApplications::applicationTerminated);
        applications.runningApplications();
        QCOMPARE(launched.size(), 0); // the first listing is the starting point

        proc.addProcess(310, 1, u"firefox"_s, u"/usr/lib/firefox/firefox"_s);
        applications.runningApplications();
        applications.runningApplications();
        QCOMPARE(launched.size(), 1);
        QCOMPARE(launched.first().first().value<RunningApplication>().processIdentifier, 310);

        proc.removeProcess(300);
        applications.runningApplications();
        QCOMPARE(terminated.size(), 1);
        QCOMPARE(terminated.first().first().value<RunningApplication>().bundleIdentifier,
            std::optional(u"com.google.Chrome"_s));

        // The same process id, started anew: one program ended and another began.
        proc.removeProcess(310);
        proc.addProcess(310, 1, u"firefox"_s, u"/usr/lib/firefox/firefox"_s, {}, 99999);
        applications.runningApplications();
        QCOMPARE(terminated.size(), 2);
        QCOMPARE(launched.size(), 2);

        // The same process replaces its program (the same id and start time): a launcher already listed becomes a
        // browser at the next listing, and a browser that becomes another ended one program and began another.
        proc.addProcess(320, 1, u"sh"_s, u"/usr/bin/dash"_s);
        applications.runningApplications();
        QCOMPARE(launched.size(), 2);
        const auto replace = [&](qint32 pid, const QString& command, const QString& executable) {
            QFile::remove(proc.root() + u'/' + QString::number(pid) + u"/exe"_s);
            FakeProc::write(proc.root() + u'/' + QString::number(pid) + u"/stat"_s,
                QByteArray::number(pid) + " (" + command.toUtf8() + ") S 1 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 "
                    + QByteArray::number(pid) + " 1000 100\n");
            QVERIFY(QFile::link(executable, proc.root() + u'/' + QString::number(pid) + u"/exe"_s));
        };
        replace(320, u"chromium"_s, u"/usr/lib/chromium/chromium"_s);
        applications.runningApplications();
        QCOMPARE(launched.size(), 3);
        QCOMPARE(launched.last().first().value<RunningApplication>().processIdentifier, 320);
        QCOMPARE(launched.last().first().value<RunningApplication>().bundleIdentifier,
            std::optional(u"com.google.Chrome"_s));
        replace(320, u"firefox"_s, u"/usr/lib/firefox/firefox"_s);
        applications.runningApplications();
        QCOMPARE(terminated.size(), 3);
        QCOMPARE(terminated.last().first().value<RunningApplication>().bundleIdentifier,
            std::optional(u"com.google.Chrome"_s));
        QCOMPARE(launched.size(), 4);
        QCOMPARE(launched.last().first().value<RunningApplication>().bundleIdentifier,
            std::optional(u"org.mozilla.firefox"_s));
    }

    void realProcessesOfAKnownExecutableAreOneEntry()
    {
        // A shell under a browser's file name that starts a second copy of itself, as a browser starts its helpers.
        const QString browser = copyOf(u"/bin/bash"_s, u"chromium"_s);
        QVERIFY(!browser.isEmpty());
        QProcess* parent = start(browser, { u"-c"_s, u"\"$0\" -c 'sleep 600; :' & wait"_s, browser });
        QVERIFY(parent);
        LinuxRunningApplications applications(
            u"/proc"_s, LinuxRunningApplications::findUserManagerCgroup(), { applicationDir() });
        QList<RunningApplication> listed;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Wait until the helper copy has started.
                QProcess pgrep;
                pgrep.start(u"pgrep"_s, { u"-P"_s, QString::number(parent->processId()) });
                pgrep.waitForFinished();
                return !pgrep.readAllStandardOutput().trimmed().isEmpty();
            }(),
            5000);
        listed = applications.runningApplications();
        const auto entry = entryOf(listed, qint32(parent->processId()));
        QVERIFY(entry);
        QCOMPARE(entry->bundleIdentifier, std::optional(u"com.google.Chrome"_s));
        QCOMPARE(entry->executablePath, std::optional(browser));
        QCOMPARE(entry->localizedName, std::optional(u"chromium"_s));
        int copies = 0;
        for (const auto& application : listed)
            copies += application.executablePath == browser ? 1 : 0;
        QCOMPARE(copies, 1);
    }

    void realChromiumIsOneEntry()
    {
        const QString chromium = QStandardPaths::findExecutable(u"chromium"_s);
        REQUIRE_INSTALLED(!chromium.isEmpty(), "Chromium");
        QTemporaryDir profile;
        QStringList arguments { u"--headless"_s, u"--disable-gpu"_s, u"--no-first-run"_s,
            u"--disable-background-networking"_s, u"--disable-component-update"_s, u"--disable-sync"_s,
            u"--user-data-dir="_s + profile.path(), u"about:blank"_s };
        if (::geteuid() == 0)
            arguments.prepend(u"--no-sandbox"_s);
        QProcess* browser = start(chromium, arguments);
        QVERIFY(browser);
        LinuxRunningApplications applications(
            u"/proc"_s, LinuxRunningApplications::findUserManagerCgroup(), { applicationDir() });
        const qint32 browserPid = qint32(browser->processId());
        const auto executableOf = [](qint32 pid) { return QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid)); };
        // Debian starts Chromium through a shell script that replaces itself with the browser.
        QTRY_VERIFY_WITH_TIMEOUT(
            executableOf(browserPid).endsWith(u"/chromium"_s) && !executableOf(browserPid).startsWith(u"/usr/bin"_s),
            10000);
        const QString executable = executableOf(browserPid);
        // The browser's descendants now, each with its parent and executable.
        struct Helper {
            qint32 parent;
            QString executable;
        };
        const auto helpers = [&] {
            QHash<qint32, qint32> parents;
            for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
                QFile stat(u"/proc/"_s + pid + u"/stat"_s);
                if (pid.toInt() > 0 && stat.open(QIODevice::ReadOnly)) {
                    const QByteArray text = stat.readAll();
                    parents.insert(pid.toInt(), text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt());
                }
            }
            QHash<qint32, Helper> found;
            for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
                for (qint32 up = it.value(), steps = 0; up > 1 && steps < 64; up = parents.value(up), ++steps) {
                    if (up == browserPid) {
                        found.insert(it.key(), Helper { it.value(), executableOf(it.key()) });
                        break;
                    }
                }
            }
            return found;
        };
        // Its first copies of itself are short-lived forks (one only starts the crash handler); the lasting helpers are
        // its zygotes and the renderers and GPU process they fork. The listing is taken between two readings of the
        // helpers, and only once a helper of a helper, both running the browser's executable, is in both: the listing
        // then saw the zygote and what it forked. What is read after the listing holds every helper it could have seen.
        QHash<qint32, Helper> before;
        QHash<qint32, Helper> after;
        QList<RunningApplication> listed;
        const auto helperTreeSeen = [&] {
            before = helpers();
            listed = applications.runningApplications();
            after = helpers();
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                if (it->executable == executable && before.value(it->parent).executable == executable
                    && after.contains(it.key()))
                    return true;
            }
            return false;
        };
        const auto seen = [&] {
            QString text = u"listed:"_s;
            for (const auto& application : std::as_const(listed))
                text += u" %1 (%2)"_s.arg(application.processIdentifier)
                            .arg(application.executablePath.value_or(QString()));
            text += u"; helpers after the listing:"_s;
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                text += u" %1 of %2 (%3)"_s.arg(it.key()).arg(it->parent).arg(it->executable);
            return text.toUtf8();
        };
        QVERIFY2(QTest::qWaitFor(helperTreeSeen, 30000), seen().constData());
        QVERIFY2(entryOf(listed, browserPid), seen().constData());
        QCOMPARE(entryOf(listed, browserPid)->bundleIdentifier, std::optional(u"com.google.Chrome"_s));
        for (const auto& application : std::as_const(listed)) {
            QVERIFY2(!after.contains(application.processIdentifier),
                QByteArray("a helper process is listed as a program; " + seen()).constData());
        }
        cleanup();
    }

    void realLaunchesAndEndsAreAnnouncedByTheNextListing()
    {
        const QString zoom = copyOf(u"/bin/sleep"_s, u"zoom"_s);
        LinuxRunningApplications applications(
            u"/proc"_s, LinuxRunningApplications::findUserManagerCgroup(), { applicationDir() });
        QSignalSpy launched(&applications, &RunningApplications::applicationLaunched);
        QSignalSpy terminated(&applications, &RunningApplications::applicationTerminated);
        applications.runningApplications();
        QProcess* process = start(zoom, { u"600"_s });
        QVERIFY(process);
        const qint32 pid = qint32(process->processId());
        applications.runningApplications();
        QList<qint32> launchedIds;
        for (const auto& arguments : std::as_const(launched))
            launchedIds.append(arguments.first().value<RunningApplication>().processIdentifier);
        QVERIFY(launchedIds.contains(pid));
        process->kill();
        process->waitForFinished();
        applications.runningApplications();
        QList<qint32> terminatedIds;
        for (const auto& arguments : std::as_const(terminated))
            terminatedIds.append(arguments.first().value<RunningApplication>().processIdentifier);
        QCOMPARE(terminatedIds.count(pid), 1);
    }

    void theUserManagersUnitSignalsAnnounceLaunches_data()
    {
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("listed on the caller's thread") << false;
        // As the program has it: the signals and the settle timer are the reader's thread's.
        QTest::newRow("listed on a thread of its own") << true;
    }
    void theUserManagersUnitSignalsAnnounceLaunches()
    {
        QFETCH(bool, ownThread);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        if (bus.interface()->isServiceRegistered(u"org.freedesktop.systemd1"_s))
            QSKIP("a real user manager is on this bus");
        QDBusConnection managerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-manager"_s);
        FakeUserManager manager;
        QVERIFY(managerBus.registerObject(u"/org/freedesktop/systemd1"_s, &manager, QDBusConnection::ExportAllSlots));
        QVERIFY(managerBus.registerService(u"org.freedesktop.systemd1"_s));
        const auto unregister = qScopeGuard([&] {
            managerBus.unregisterService(u"org.freedesktop.systemd1"_s);
            QDBusConnection::disconnectFromBus(u"fake-manager"_s);
        });

        LinuxRunningApplications applications;
        QVERIFY(applications.isWatchingUserManager());
        if (ownThread) {
            applications.readOnOwnThread();
            QVERIFY(applications.readerContext());
        }
        // Other tests on the same bus may subscribe too.
        QTRY_VERIFY(manager.subscriptions >= 1);
        // The notices as a receiver on this thread gets them, wherever they are sent from.
        QObject receiver;
        QList<qint32> launchedIds;
        QList<qint32> terminatedIds;
        connect(&applications, &RunningApplications::applicationLaunched, &receiver,
            [&launchedIds](
                const RunningApplication& application) { launchedIds.append(application.processIdentifier); });
        connect(&applications, &RunningApplications::applicationTerminated, &receiver,
            [&terminatedIds](
                const RunningApplication& application) { terminatedIds.append(application.processIdentifier); });
        if (QObject* reader = applications.readerContext())
            QMetaObject::invokeMethod(
                reader, [&applications] { applications.runningApplications(); }, Qt::BlockingQueuedConnection);
        else
            applications.runningApplications();
        QProcess* process = start(copyOf(u"/bin/sleep"_s, u"slack"_s), { u"600"_s });
        QVERIFY(process);
        const qint32 pid = qint32(process->processId());

        // Only the name's owner speaks for the manager; others are not listened to.
        QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"stranger"_s);
        sendUnitSignal(stranger, u"UnitNew"_s, u"app-gnome-slack-1.scope"_s);
        QTest::qWait(500);
        QCOMPARE(launchedIds.size(), 0);
        QDBusConnection::disconnectFromBus(u"stranger"_s);

        // A unit that is no application is not a launch.
        sendUnitSignal(managerBus, u"UnitNew"_s, u"session-3.scope"_s);
        QTest::qWait(500);
        QCOMPARE(launchedIds.size(), 0);

        sendUnitSignal(managerBus, u"UnitNew"_s, u"app-gnome-slack-1.scope"_s);
        QTRY_VERIFY(launchedIds.contains(pid));

        process->kill();
        process->waitForFinished();
        sendUnitSignal(managerBus, u"UnitRemoved"_s, u"app-gnome-slack-1.scope"_s);
        // Other programs of the session may end meanwhile and are announced beside it.
        QTRY_VERIFY(terminatedIds.contains(pid));
        QCOMPARE(terminatedIds.count(pid), 1);
    }
};

RIG_TEST_GUILESS_MAIN(tst_LinuxRunningApplications)
#include "tst_LinuxRunningApplications.moc"
