// The first read of a new window in the background, while the scans find it unreadable.
#include "linux/accessibility/AtspiReader.h"
#include "linux/accessibility/AtspiRoles.h"
#include "logging/VeyraLog.h"

#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

namespace AtspiReader {

BackgroundFill::BackgroundFill(Connection& connection, Mirror& mirror, TreeReader& reader)
    : m_connection(connection)
    , m_mirror(mirror)
    , m_reader(reader)
{ }

// Starts the first fill of a window in the background; false when it is read at once instead.
bool BackgroundFill::fillInBackground(const NodeId& id, const QByteArray& key)
{
    if (!m_on || !m_connection.readsBetweenScans() || !m_mirror.keeps(id.busName) || m_filledOnce.contains(key))
        return false;
    const QHash<QByteArray, NodeData>& nodes = m_mirror.nodes();
    const auto found = nodes.constFind(key);
    if (found == nodes.cend() || !(found->known & roleField) || (found->failed & roleField)
        || !AtspiRoles::isWindowRole(found->role))
        return false;
    m_filledOnce.insert(key);
    m_filling.insert(key);
    if (const qint64 wait = m_mirror.settlingFor(id.busName); wait > 0) {
        m_postponed.insert(key);
        if (!m_postponeTimer) {
            m_postponeTimer = std::make_unique<QTimer>();
            m_postponeTimer->setSingleShot(true);
            m_postponeTimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_postponeTimer.get(), &QTimer::timeout, [this] { startPostponed(); });
        }
        if (!m_postponeTimer->isActive() || m_postponeTimer->remainingTime() > wait)
            m_postponeTimer->start(int(wait));
        return true;
    }
    startFill(key);
    return true;
}

void BackgroundFill::startPostponed()
{
    // What was read of the applications before they knew of the registration is read again: the windows by
    // their fills, the rest by the next scan.
    m_mirror.endSettling();
    qint64 wait = 0;
    for (auto it = m_postponed.begin(); it != m_postponed.end();) {
        const QByteArray busName = Mirror::peerOf(*it);
        if (const qint64 left = m_mirror.settlingFor(busName); left > 0) {
            wait = wait > 0 ? qMin(wait, left) : left;
            ++it;
            continue;
        }
        const QByteArray key = *it;
        it = m_postponed.erase(it);
        if (m_mirror.keeps(busName) && m_mirror.handles().contains(key) && m_connection.calls().isConnected())
            startFill(key);
        else
            m_filling.remove(key); // the application left or the connection changed: read when next asked for
    }
    if (wait > 0)
        m_postponeTimer->start(int(wait));
}

void BackgroundFill::startFill(const QByteArray& key)
{
    auto walk = std::make_unique<Walk>();
    walk->maxDepth = subtreeDepth;
    walk->budget = subtreeElements;
    AtspiCalls& calls = m_connection.calls();
    calls.setQueueInBackground(true);
    m_reader.request(m_mirror.handles().value(key), 0, *walk);
    calls.setQueueInBackground(false);
    m_reader.keepInBackground(std::move(walk));
    m_connection.drainEvents();
}

// Whether the object is one of the windows or lies in one.
bool BackgroundFill::inWindowOf(const QSet<QByteArray>& windows, const QByteArray& key) const
{
    if (windows.isEmpty())
        return false;
    const QHash<QByteArray, NodeData>& nodes = m_mirror.nodes();
    QByteArray at = key;
    for (int level = 0; level < 64 && !at.isEmpty(); ++level) {
        if (windows.contains(at))
            return true;
        const auto found = nodes.constFind(at);
        if (found == nodes.cend())
            return false;
        at = found->parent;
    }
    return false;
}

} // namespace AtspiReader
