// The first read of a new window in the background, while the scans find it unreadable.
#include "logging/VeyraLog.h"
#include "platform/linux/AtspiReader.h"
#include "platform/linux/AtspiRoles.h"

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
    auto walk = std::make_unique<Walk>();
    walk->maxDepth = subtreeDepth;
    walk->budget = subtreeElements;
    AtspiCalls& calls = m_connection.calls();
    calls.setQueueInBackground(true);
    m_reader.request(m_mirror.handles().value(key), 0, *walk);
    calls.setQueueInBackground(false);
    m_reader.keepInBackground(std::move(walk));
    m_connection.drainEvents();
    return true;
}

// Whether the object is a window being filled in the background or lies in one.
bool BackgroundFill::inFillingWindow(const QByteArray& key) const
{
    if (m_filling.isEmpty())
        return false;
    const QHash<QByteArray, NodeData>& nodes = m_mirror.nodes();
    QByteArray at = key;
    for (int level = 0; level < 64 && !at.isEmpty(); ++level) {
        if (m_filling.contains(at))
            return true;
        const auto found = nodes.constFind(at);
        if (found == nodes.cend())
            return false;
        at = found->parent;
    }
    return false;
}

} // namespace AtspiReader
