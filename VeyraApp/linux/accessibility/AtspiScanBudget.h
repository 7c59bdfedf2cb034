#pragma once

#include "logging/LastingCondition.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

class Clock;

// How long one scan may wait for each peer's reads. A peer that answers slowly or floods the reader spends its
// share; its reads that need the bus then end unread for the rest of the scan (what was asked goes on in the
// background, for the scans after), while the reads of other peers go on as before. A peer over its share is
// said once, and again after a scan in which it stayed within it.
class AtspiScanBudget {
public:
    AtspiScanBudget(const Clock& clock, qint64 perPeerMilliseconds);

    void setClock(const Clock& clock) { m_clock = &clock; }
    // A scan starts: every peer has its whole share again.
    void beginScan();
    // Milliseconds the peer's reads may still take in this scan (0: its share is spent).
    qint64 remaining(const QByteArray& peer) const;
    bool isSpent(const QByteArray& peer) const { return remaining(peer) == 0; }

    // The monotonic time a read starts at, for charge().
    qint64 start() const;
    // Charges the peer with a read that started at `startedAt`, or with its whole share when `cut` (the read
    // was stopped at the end of the share). True when this spent the share and the peer is to be logged.
    bool charge(const QByteArray& peer, qint64 startedAt, bool cut = false);

    qint64 perPeerMilliseconds() const { return m_share; }

private:
    const Clock* m_clock;
    qint64 m_share;
    QHash<QByteArray, qint64> m_spent; // in this scan
    QSet<QByteArray> m_over; // spent their share in this scan
    LastingConditions<QByteArray> m_overLog; // said so, until a scan they stay within it
};
