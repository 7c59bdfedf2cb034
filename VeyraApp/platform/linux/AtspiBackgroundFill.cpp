// The first read of a new window in the background, while the scans find it unreadable.
#include "logging/VeyraLog.h"
#include "platform/linux/AtspiReader.h"
#include "platform/linux/AtspiRoles.h"

#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

// Starts the first fill of a window in the background; false when it is read at once instead.
bool AtspiAccessibilityApi::Private::fillInBackground(const NodeId& id, const QByteArray& key)
{
    if (!fillsInBackground || !notifier || !keeps(id.busName) || filledOnce.contains(key))
        return false;
    const auto found = nodes.constFind(key);
    if (found == nodes.cend() || !(found->known & roleField) || (found->failed & roleField)
        || !AtspiRoles::isWindowRole(found->role))
        return false;
    filledOnce.insert(key);
    filling.insert(key);
    auto walk = std::make_unique<Walk>();
    walk->maxDepth = subtreeDepth;
    walk->budget = subtreeElements;
    calls.setQueueInBackground(true);
    request(handles.value(key), 0, *walk);
    calls.setQueueInBackground(false);
    backgroundWalks.push_back(std::move(walk));
    drainEvents();
    return true;
}

// Whether the object is a window being filled in the background or lies in one.
bool AtspiAccessibilityApi::Private::inFillingWindow(const QByteArray& key) const
{
    if (filling.isEmpty())
        return false;
    QByteArray at = key;
    for (int level = 0; level < 64 && !at.isEmpty(); ++level) {
        if (filling.contains(at))
            return true;
        const auto found = nodes.constFind(at);
        if (found == nodes.cend())
            return false;
        at = found->parent;
    }
    return false;
}
