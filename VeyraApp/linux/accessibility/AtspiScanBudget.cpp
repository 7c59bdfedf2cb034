#include "linux/accessibility/AtspiScanBudget.h"

#include "platform/Clock.h"

AtspiScanBudget::AtspiScanBudget(const Clock& clock, qint64 perPeerMilliseconds)
    : m_clock(&clock)
    , m_share(perPeerMilliseconds)
{ }

void AtspiScanBudget::beginScan()
{
    // A peer that kept within its share in the last scan is said again when it goes over.
    m_overLog.keepOnly([this](const QByteArray& peer) { return m_over.contains(peer); });
    m_spent.clear();
    m_over.clear();
}

qint64 AtspiScanBudget::remaining(const QByteArray& peer) const
{
    if (m_over.contains(peer))
        return 0;
    return qMax<qint64>(0, m_share - m_spent.value(peer));
}

qint64 AtspiScanBudget::start() const
{
    return m_clock->monotonicMilliseconds();
}

bool AtspiScanBudget::charge(const QByteArray& peer, qint64 startedAt, bool cut)
{
    if (m_over.contains(peer))
        return false;
    qint64& spent = m_spent[peer];
    spent = cut ? m_share : spent + qMax<qint64>(0, m_clock->monotonicMilliseconds() - startedAt);
    if (spent < m_share)
        return false;
    m_over.insert(peer);
    return m_overLog.holds(peer);
}
