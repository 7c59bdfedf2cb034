#include "platform/linux/LinuxRunningApplications.h"

#include "platform/BundleInfo.h"
#include "platform/linux/ApplicationIdentityTable.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr auto userManagerService = "org.freedesktop.systemd1"_L1;
constexpr auto userManagerPath = "/org/freedesktop/systemd1"_L1;
constexpr auto userManagerInterface = "org.freedesktop.systemd1.Manager"_L1;
constexpr qsizetype cgroupLimit = 16 * 1024;
constexpr qsizetype statLimit = 4 * 1024;
constexpr qsizetype desktopEntryLimit = 64 * 1024;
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

QString unescapeDesktopValue(QByteArrayView value)
{
    QByteArray result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            result.append(value[i]);
            continue;
        }
        switch (value[++i]) {
        case 's': result.append(' '); break;
        case 'n': result.append('\n'); break;
        case 't': result.append('\t'); break;
        case 'r': result.append('\r'); break;
        default: result.append(value[i]); break;
        }
    }
    return QString::fromUtf8(result);
}
} // namespace

LinuxRunningApplications::LinuxRunningApplications(QObject* parent)
    : LinuxRunningApplications(u"/proc"_s, QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
          parent)
{
    watchUserManager();
}

LinuxRunningApplications::LinuxRunningApplications(const QString& procRoot, QStringList applicationDirs, QObject* parent)
    : RunningApplications(parent)
    , m_proc(procRoot)
    , m_applicationDirs(std::move(applicationDirs))
{
    m_unitSettleTimer.setSingleShot(true);
    m_unitSettleTimer.setInterval(unitSettleMilliseconds);
    connect(&m_unitSettleTimer, &QTimer::timeout, this, [this] { announceChanges(list()); });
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
    if (id.isEmpty() || id.startsWith(u'.') || !std::all_of(id.cbegin(), id.cend(), [](QChar c) {
            return isPlainIdCharacter(c.unicode());
        }))
        return std::nullopt;
    return id;
}

std::optional<std::pair<QByteArray, QString>> LinuxRunningApplications::applicationUnitOfCgroup(QByteArrayView cgroupText)
{
    // The unified hierarchy first; on hybrid systems the named systemd hierarchy carries the same units.
    for (const QByteArrayView prefix : { QByteArrayView("0::"), QByteArrayView(":name=systemd:") }) {
        for (QByteArrayView line : QByteArray::fromRawData(cgroupText.data(), cgroupText.size()).split('\n')) {
            const bool unified = prefix.startsWith('0');
            qsizetype at = unified ? (line.startsWith(prefix) ? 0 : -1) : line.indexOf(prefix);
            if (at < 0)
                continue;
            const QByteArrayView path = line.sliced(at + prefix.size());
            std::optional<std::pair<QByteArray, QString>> found;
            qsizetype begin = 0;
            while (begin < path.size()) {
                qsizetype end = path.indexOf('/', begin);
                if (end < 0)
                    end = path.size();
                if (auto id = applicationIdOfUnit(path.sliced(begin, end - begin)))
                    found = std::pair { path.first(end).toByteArray(), std::move(*id) };
                begin = end + 1;
            }
            if (found)
                return found;
        }
    }
    return std::nullopt;
}

std::optional<QString> LinuxRunningApplications::desktopEntryName(QByteArrayView contents, const QString& locale)
{
    // Most specific first: Name[lang_COUNTRY], Name[lang], Name.
    QByteArray language = locale.toUtf8();
    language.truncate(std::min(language.indexOf('.') < 0 ? language.size() : language.indexOf('.'),
        language.indexOf('@') < 0 ? language.size() : language.indexOf('@')));
    QList<QByteArray> keys;
    if (!language.isEmpty() && language != "C") {
        keys.append("Name[" + language + "]");
        if (const qsizetype underscore = language.indexOf('_'); underscore > 0)
            keys.append("Name[" + language.first(underscore) + "]");
    }
    keys.append("Name"_ba);
    QList<std::optional<QString>> found(keys.size());
    bool inMainGroup = false;
    for (QByteArrayView line : QByteArray::fromRawData(contents.data(), contents.size()).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[')) {
            if (inMainGroup)
                break;
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        const QByteArrayView key = line.first(equals).trimmed();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (!found[i] && key == keys[i]) {
                QString value = unescapeDesktopValue(line.sliced(equals + 1)).trimmed();
                if (!value.isEmpty())
                    found[i] = std::move(value);
            }
        }
    }
    for (auto& name : found) {
        if (name)
            return name;
    }
    return std::nullopt;
}

std::optional<QString> LinuxRunningApplications::nameFromDesktopEntries(const QStringList& desktopIds) const
{
    const QString locale = QLocale::system().name();
    for (const auto& id : desktopIds) {
        for (const auto& dir : m_applicationDirs) {
            QFile file(dir + u'/' + id + ".desktop"_L1);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (auto name = desktopEntryName(file.read(desktopEntryLimit), locale))
                return name;
        }
    }
    return std::nullopt;
}

QList<LinuxRunningApplications::Listed> LinuxRunningApplications::list()
{
    struct Process {
        qint32 pid;
        ProcessFacts facts;
        std::optional<QString> executable;
        const ApplicationIdentity* identity; // by executable name
        QByteArray unit; // cgroup path of its application unit, empty outside one
        QString applicationId;
    };
    const uid_t user = ::geteuid();
    QHash<qint32, Process> candidates;
    for (const qint32 pid : m_proc.allProcessIdentifiers()) {
        if (m_proc.ownerOf(pid) != user)
            continue;
        const auto cgroup = m_proc.readEntry(pid, "cgroup", cgroupLimit);
        if (!cgroup)
            continue;
        auto unit = applicationUnitOfCgroup(*cgroup);
        auto executable = m_proc.executablePath(pid);
        const ApplicationIdentity* identity
            = executable ? ApplicationIdentityTable::forExecutableName(fileNameOf(*executable)) : nullptr;
        if (!unit && !identity)
            continue;
        const auto stat = m_proc.readEntry(pid, "stat", statLimit);
        auto facts = stat ? parseStat(*stat) : std::nullopt;
        if (!facts)
            continue;
        candidates.insert(pid,
            Process { pid, std::move(*facts), std::move(executable), identity, unit ? unit->first : QByteArray(),
                unit ? unit->second : QString() });
    }

    // The leader of each application unit: a member whose parent is outside the unit, the earliest started.
    QHash<QByteArray, const Process*> leaders;
    QSet<qint32> leaderIds;
    for (const auto& process : std::as_const(candidates)) {
        if (process.unit.isEmpty())
            continue;
        const auto parent = candidates.constFind(process.facts.parent);
        if (parent != candidates.constEnd() && parent->unit == process.unit)
            continue;
        const Process*& leader = leaders[process.unit];
        if (!leader || std::pair(process.facts.startTime, process.pid) < std::pair(leader->facts.startTime, leader->pid))
            leader = &process;
    }
    for (const Process* leader : std::as_const(leaders))
        leaderIds.insert(leader->pid);
    // Outside a unit: the topmost process of a known executable; its children running the same file are its helpers.
    for (const auto& process : std::as_const(candidates)) {
        if (!process.unit.isEmpty() || !process.identity)
            continue;
        const auto parent = candidates.constFind(process.facts.parent);
        if (parent != candidates.constEnd() && parent->unit.isEmpty() && parent->executable == process.executable)
            continue;
        leaderIds.insert(process.pid);
    }

    QList<qint32> order = leaderIds.values();
    std::sort(order.begin(), order.end());
    QList<Listed> listed;
    listed.reserve(order.size());
    for (const qint32 pid : order) {
        const Process& process = *candidates.constFind(pid);
        const ApplicationIdentity* identity = nullptr;
        QStringList desktopIds;
        if (!process.applicationId.isEmpty()) {
            identity = ApplicationIdentityTable::forApplicationId(process.applicationId);
            desktopIds.append(process.applicationId);
        }
        if (!identity)
            identity = process.identity;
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
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        if (!now.contains(it.key()))
            Q_EMIT applicationTerminated(it.value());
    }
    for (const auto& listed : current) {
        if (!previous.contains(listed.key))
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
    const bool added = bus.connect(userManagerService, userManagerPath, userManagerInterface, u"UnitNew"_s, this,
        SLOT(handleUnitChange(QString)));
    const bool removed = bus.connect(userManagerService, userManagerPath, userManagerInterface, u"UnitRemoved"_s,
        this, SLOT(handleUnitChange(QString)));
    if (!added || !removed)
        return;
    // The manager sends unit signals only to clients that subscribed.
    bus.asyncCall(QDBusMessage::createMethodCall(userManagerService, userManagerPath, userManagerInterface,
        u"Subscribe"_s));
    m_watchingUserManager = true;
}

void LinuxRunningApplications::handleUnitChange(const QString& unitName)
{
    if (applicationIdOfUnit(unitName.toUtf8()))
        m_unitSettleTimer.start();
}
