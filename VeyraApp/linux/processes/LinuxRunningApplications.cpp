#include "linux/processes/LinuxRunningApplications.h"

#include "linux/processes/ApplicationIdentityTable.h"
#include "platform/BundleInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr auto userManagerService = "org.freedesktop.systemd1"_L1;
constexpr auto userManagerPath = "/org/freedesktop/systemd1"_L1;
constexpr auto userManagerInterface = "org.freedesktop.systemd1.Manager"_L1;
constexpr int maximumCgroupDepth = 16;
constexpr qsizetype statLimit = qsizetype(4) * 1024;
constexpr qsizetype desktopEntryLimit = qsizetype(64) * 1024;
// A launched scope gets its processes a moment after the unit appears.
constexpr int unitSettleMilliseconds = 150;

struct ProcessFacts {
    qint32 parent = 0;
    quint64 startTime = 0;
    QString command;
};

// /proc/<pid>/stat: "pid (comm) state ppid ... starttime ..."; comm may hold any byte, ")" included.
std::optional<ProcessFacts> parseStat(QByteArrayView stat)
{
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    ProcessFacts facts;
    facts.command = QString::fromUtf8(stat.sliced(open + 1, close - open - 1));
    // Fields after the command: state is the first, the parent id the second, the start time the twentieth.
    const QByteArrayView rest = stat.sliced(close + 1);
    int field = 0;
    qsizetype i = 0;
    while (i < rest.size() && field <= 20) {
        while (i < rest.size() && rest[i] == ' ')
            ++i;
        const qsizetype begin = i;
        while (i < rest.size() && rest[i] != ' ' && rest[i] != '\n')
            ++i;
        ++field;
        const QByteArrayView token = rest.sliced(begin, i - begin);
        bool ok = false;
        if (field == 2) {
            facts.parent = token.toInt(&ok);
            if (!ok)
                return std::nullopt;
        } else if (field == 20) {
            facts.startTime = token.toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            return facts;
        }
        if (i < rest.size() && rest[i] == '\n')
            break;
    }
    return std::nullopt;
}

QString fileNameOf(const QString& path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

bool isPlainIdCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_'
        || c == u'-';
}

// systemd's unit-name escaping: "\xNN" stands for one byte.
QByteArray unescapeUnitText(QByteArrayView text)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int value = text.sliced(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                result.append(char(value));
                i += 3;
                continue;
            }
        }
        result.append(text[i]);
    }
    return result;
}

// The file names a desktop id can have under an applications folder: the id itself, and every spelling with
// some of its dashes as folder separators ("kde-foo" is also kde/foo.desktop).
QStringList desktopEntryFileNames(const QString& id)
{
    QList<qsizetype> dashes;
    for (qsizetype i = 0; i < id.size(); ++i)
        if (id[i] == u'-')
            dashes.append(i);
    constexpr qsizetype mostDashesSpelledOut = 6;
    const qsizetype spelled = std::min(dashes.size(), mostDashesSpelledOut);
    QStringList names;
    for (quint32 mask = 0; mask < (1U << spelled); ++mask) {
        QString name = id;
        for (qsizetype bit = 0; bit < spelled; ++bit)
            if (mask & (1U << bit))
                name[dashes[bit]] = u'/';
        names.append(name + ".desktop"_L1);
    }
    return names;
}

QString takeString(gchar* value)
{
    QString text = QString::fromUtf8(value).trimmed();
    g_free(value);
    return text;
}
} // namespace

LinuxRunningApplications::LinuxRunningApplications(QObject* parent)
    : LinuxRunningApplications(u"/proc"_s, findUserManagerCgroup(),
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation), parent)
{
    watchUserManager();
}

LinuxRunningApplications::LinuxRunningApplications(ProcfsProcessTable& processes, QObject* parent)
    : LinuxRunningApplications(u"/proc"_s, findUserManagerCgroup(),
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation), parent)
{
    m_ownProc.reset();
    m_proc = &processes;
    watchUserManager();
}

LinuxRunningApplications::LinuxRunningApplications(
    const QString& procRoot, const QString& userManagerCgroup, QStringList applicationDirs, QObject* parent)
    : RunningApplications(parent)
    , m_ownProc(std::make_unique<ProcfsProcessTable>(procRoot))
    , m_proc(m_ownProc.get())
    , m_userManagerCgroup(QFile::encodeName(userManagerCgroup))
    , m_applicationDirs(std::move(applicationDirs))
{
    m_unitSettleTimer.setSingleShot(true);
    m_unitSettleTimer.setInterval(unitSettleMilliseconds);
    connect(&m_unitSettleTimer, &QTimer::timeout, this, [this] { announceChanges(list()); });
}

LinuxRunningApplications::~LinuxRunningApplications()
{
    if (!m_reader)
        return;
    // The settle timer and the bus's deliveries belong to the reader's thread: they stop there, and the object comes
    // back to the thread that ends it.
    QThread* ending = QThread::currentThread();
    QMetaObject::invokeMethod(
        this,
        [this, ending] {
            m_unitSettleTimer.stop();
            moveToThread(ending);
        },
        Qt::BlockingQueuedConnection);
    m_reader->quit();
    m_reader->wait();
}

void LinuxRunningApplications::readOnOwnThread()
{
    if (m_reader || parent())
        return;
    m_reader = std::make_unique<QThread>();
    m_reader->setObjectName(u"process reader"_s);
    moveToThread(m_reader.get());
    m_reader->start();
}

QObject* LinuxRunningApplications::readerContext()
{
    return m_reader ? this : nullptr;
}

std::optional<QString> LinuxRunningApplications::ownBundleIdentifier() const
{
    return QString::fromLatin1(BundleInfo::bundleIdentifier);
}

qint32 LinuxRunningApplications::ownProcessIdentifier() const
{
    return qint32(::getpid());
}

QList<RunningApplication> LinuxRunningApplications::runningApplications()
{
    const QList<Listed> current = list();
    announceChanges(current);
    QList<RunningApplication> applications;
    applications.reserve(current.size());
    for (const auto& listed : current)
        applications.append(listed.application);
    return applications;
}

std::optional<QString> LinuxRunningApplications::applicationIdOfUnit(QByteArrayView unitName)
{
    QByteArrayView base;
    bool scope = false;
    if (unitName.endsWith(".scope")) {
        base = unitName.chopped(6);
        scope = true;
    } else if (unitName.endsWith(".service")) {
        base = unitName.chopped(8);
        if (const qsizetype at = base.indexOf('@'); at >= 0)
            base.truncate(at);
    } else {
        return std::nullopt;
    }
    // app[-<launcher>]-<id>-<random>.scope, app[-<launcher>]-<id>[@<random>].service; "-" inside a part is escaped.
    const QList<QByteArray> parts = base.toByteArray().split('-');
    const qsizetype extra = scope ? 1 : 0;
    if (parts.size() < 2 + extra || parts.size() > 3 + extra || parts.first() != "app")
        return std::nullopt;
    QString id = QString::fromUtf8(unescapeUnitText(parts.at(parts.size() - 1 - extra)));
    if (id.endsWith(".desktop"_L1))
        id.chop(8);
    if (id.isEmpty() || id.startsWith(u'.')
        || !std::all_of(id.cbegin(), id.cend(), [](QChar c) { return isPlainIdCharacter(c.unicode()); }))
        return std::nullopt;
    return id;
}

QString LinuxRunningApplications::findUserManagerCgroup()
{
    // The unified hierarchy of a hybrid system, the named systemd hierarchy of a legacy one, else the unified root.
    const QString manager = u"/user.slice/user-%1.slice/user@%1.service"_s.arg(::geteuid());
    for (const auto root : { "/sys/fs/cgroup/unified"_L1, "/sys/fs/cgroup/systemd"_L1, "/sys/fs/cgroup"_L1 }) {
        if (QFile::exists(root + manager + u"/cgroup.procs"_s))
            return root + manager;
    }
    return {};
}

std::optional<QString> LinuxRunningApplications::desktopEntryName(QByteArrayView contents, const QString& locale)
{
    // GKeyFile refuses a value that is not UTF-8; replacing the bad bytes first keeps the rest of the name.
    const QByteArray text = QString::fromUtf8(contents).toUtf8();
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_data(file, text.constData(), gsize(text.size()), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
        return std::nullopt;
    constexpr auto group = "Desktop Entry";
    const QByteArray language = locale.toUtf8();
    QString name = takeString(g_key_file_get_locale_string(
        file, group, "Name", language.isEmpty() || language == "C" ? nullptr : language.constData(), nullptr));
    // A localised name that is empty falls back to the untranslated one.
    if (name.isEmpty())
        name = takeString(g_key_file_get_string(file, group, "Name", nullptr));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> LinuxRunningApplications::nameFromDesktopEntries(const QStringList& desktopIds) const
{
    const QString locale = QLocale::system().name();
    for (const auto& id : desktopIds) {
        const QStringList fileNames = desktopEntryFileNames(id);
        for (const auto& dir : m_applicationDirs) {
            for (const auto& fileName : fileNames) {
                QFile file(dir + u'/' + fileName);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                if (auto name = desktopEntryName(file.read(desktopEntryLimit), locale))
                    return name;
            }
        }
    }
    return std::nullopt;
}

QList<LinuxRunningApplications::Listed> LinuxRunningApplications::list()
{
    struct Process {
        qint32 pid;
        ProcessFacts facts;
        std::optional<QString> executable; // read for every process outside a unit, for a unit's leader only
        const ApplicationIdentity* identity; // by executable name
        qsizetype unit; // index into units, -1 outside one
    };
    const QList<ApplicationUnit> units = applicationUnits();
    QHash<qint32, Process> candidates;
    QSet<qint32> inUnits;
    for (qsizetype index = 0; index < units.size(); ++index) {
        for (const qint32 pid : units[index].processIdentifiers) {
            inUnits.insert(pid);
            const auto stat = m_proc->readEntry(pid, "stat", statLimit);
            if (auto facts = stat ? parseStat(*stat) : std::nullopt)
                candidates.insert(pid, Process { pid, std::move(*facts), std::nullopt, nullptr, index });
        }
    }
    // Outside the units, only a known executable makes a program; another user's is not ours.
    const uid_t user = ::geteuid();
    // A table of its own is listed on every call; a shared one serves the listing of its owner's cycle.
    const QList<qint32>& processes
        = m_ownProc ? m_proc->refresh() : m_proc->listing(ProcfsProcessTable::cycleMilliseconds);
    // Most processes run one of a few programs: an executable whose file name is no known one is not looked up
    // again while processes run it.
    QSet<QString> unknownExecutables;
    // Processes started together mostly run one program: the executable of the last one of no known program.
    QString lastUnknownExecutable;
    for (const qint32 pid : processes) {
        if (inUnits.contains(pid))
            continue;
        auto executable = m_proc->executablePath(pid);
        if (!executable || (!executable->isEmpty() && *executable == lastUnknownExecutable))
            continue;
        if (m_unknownExecutables.contains(*executable)) {
            unknownExecutables.insert(*executable);
            lastUnknownExecutable = *executable;
            continue;
        }
        const ApplicationIdentity* identity = ApplicationIdentityTable::forExecutableName(fileNameOf(*executable));
        if (!identity) {
            unknownExecutables.insert(*executable);
            lastUnknownExecutable = *executable;
        }
        if (!identity || m_proc->ownerOf(pid) != user)
            continue;
        const auto stat = m_proc->readEntry(pid, "stat", statLimit);
        if (auto facts = stat ? parseStat(*stat) : std::nullopt)
            candidates.insert(pid, Process { pid, std::move(*facts), std::move(executable), identity, -1 });
    }

    m_unknownExecutables = std::move(unknownExecutables);

    // The leader of each unit: a member whose parent is outside the unit, the earliest started.
    QHash<qsizetype, qint32> leaders;
    for (const auto& process : std::as_const(candidates)) {
        if (process.unit < 0)
            continue;
        const auto parent = candidates.constFind(process.facts.parent);
        if (parent != candidates.constEnd() && parent->unit == process.unit)
            continue;
        const auto leader = leaders.constFind(process.unit);
        if (leader == leaders.constEnd()
            || std::pair(process.facts.startTime, process.pid)
                < std::pair(candidates.constFind(*leader)->facts.startTime, *leader))
            leaders.insert(process.unit, process.pid);
    }
    QList<qint32> order = leaders.values();
    // Outside a unit: the topmost process of a known executable; its children running the same file are its helpers.
    for (const auto& process : std::as_const(candidates)) {
        if (process.unit >= 0)
            continue;
        const auto parent = candidates.constFind(process.facts.parent);
        if (parent != candidates.constEnd() && parent->unit < 0 && parent->executable == process.executable)
            continue;
        order.append(process.pid);
    }
    std::sort(order.begin(), order.end());

    QList<Listed> listed;
    listed.reserve(order.size());
    for (const qint32 pid : order) {
        Process& process = candidates[pid];
        const ApplicationIdentity* identity = process.identity;
        QStringList desktopIds;
        if (process.unit >= 0) {
            const QString& applicationId = units[process.unit].applicationId;
            process.executable = m_proc->executablePath(pid);
            identity = ApplicationIdentityTable::forApplicationId(applicationId);
            if (!identity && process.executable)
                identity = ApplicationIdentityTable::forExecutableName(fileNameOf(*process.executable));
            desktopIds.append(applicationId);
        }
        if (identity)
            desktopIds += identity->desktopIds;
        RunningApplication application;
        application.processIdentifier = pid;
        if (identity)
            application.bundleIdentifier = identity->bundleIdentifier;
        application.localizedName = nameFromDesktopEntries(desktopIds);
        if (!application.localizedName && !process.facts.command.isEmpty())
            application.localizedName = process.facts.command;
        application.executablePath = process.executable;
        listed.append(Listed { Key { pid, process.facts.startTime }, std::move(application) });
    }
    return listed;
}

QList<LinuxRunningApplications::ApplicationUnit> LinuxRunningApplications::applicationUnits() const
{
    QList<ApplicationUnit> units;
    if (m_userManagerCgroup.isEmpty())
        return units;
    const int root = ::open(m_userManagerCgroup.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return units;
    collectUnits(root, -1, 0, units);
    ::close(root);
    return units;
}

void LinuxRunningApplications::collectUnits(int folder, qsizetype unit, int depth, QList<ApplicationUnit>& units)
{
    if (unit >= 0)
        readProcessIdentifiers(folder, units[unit].processIdentifiers);
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR || entry->d_name[0] == '.')
            continue;
        qsizetype childUnit = unit;
        if (childUnit < 0) {
            if (auto id = applicationIdOfUnit(QByteArrayView(entry->d_name))) {
                units.append(ApplicationUnit { std::move(*id), {} });
                childUnit = units.size() - 1;
            } else if (depth >= maximumCgroupDepth) {
                continue;
            }
        }
        const int child = ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (child < 0)
            continue;
        collectUnits(child, childUnit, depth + 1, units);
        ::close(child);
    }
    ::closedir(dir);
}

void LinuxRunningApplications::readProcessIdentifiers(int folder, QList<qint32>& into)
{
    const int file = ::openat(folder, "cgroup.procs", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    ::close(file);
    for (const QByteArrayView line : QByteArray(text).split('\n')) {
        bool ok = false;
        const qint32 pid = line.toInt(&ok);
        if (ok && pid > 0)
            into.append(pid);
    }
}

void LinuxRunningApplications::announceChanges(const QList<Listed>& current)
{
    QHash<Key, RunningApplication> now;
    now.reserve(current.size());
    for (const auto& listed : current)
        now.insert(listed.key, listed.application);
    const bool announce = m_hasListed;
    const QHash<Key, RunningApplication> previous = std::exchange(m_previous, now);
    m_hasListed = true;
    if (!announce)
        return;
    // A process that replaced its program (the same id and start time, another executable) ended one application
    // and launched another.
    const auto sameProgram
        = [](const RunningApplication& a, const RunningApplication& b) { return a.executablePath == b.executablePath; };
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        const auto found = now.constFind(it.key());
        if (found == now.cend() || !sameProgram(*found, it.value()))
            Q_EMIT applicationTerminated(it.value());
    }
    for (const auto& listed : current) {
        const auto found = previous.constFind(listed.key);
        if (found == previous.cend() || !sameProgram(*found, listed.application))
            Q_EMIT applicationLaunched(listed.application);
    }
}

void LinuxRunningApplications::watchUserManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    // Asking first keeps the bus from trying to start a user manager that is not running.
    if (!bus.interface()->isServiceRegistered(userManagerService).value())
        return;
    const bool added = bus.connect(
        userManagerService, userManagerPath, userManagerInterface, u"UnitNew"_s, this, SLOT(handleUnitChange(QString)));
    const bool removed = bus.connect(userManagerService, userManagerPath, userManagerInterface, u"UnitRemoved"_s, this,
        SLOT(handleUnitChange(QString)));
    if (!added || !removed)
        return;
    // The manager sends unit signals only to clients that subscribed.
    bus.asyncCall(
        QDBusMessage::createMethodCall(userManagerService, userManagerPath, userManagerInterface, u"Subscribe"_s));
    m_watchingUserManager = true;
}

void LinuxRunningApplications::handleUnitChange(const QString& unitName)
{
    if (applicationIdOfUnit(unitName.toUtf8()))
        m_unitSettleTimer.start();
}
