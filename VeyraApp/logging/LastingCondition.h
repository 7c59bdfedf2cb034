#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// A condition that lasts or keeps coming back (a peer that stalls, a budget spent at every scan): logged when it
// starts and when what it says changes, and once more when it is over, not at every sighting. An end is said only
// once the condition has not been seen for the settle time, so that one that keeps stalling and recovering is
// said once.
class LastingCondition {
public:
    explicit LastingCondition(qint64 settleMilliseconds = 0)
        : m_settle(settleMilliseconds)
    { }

    // Seen now (nowMs on a monotonic clock), as `detail` says it: true when that is to be logged (it was not
    // logged, or with another detail).
    bool holds(const QString& detail = {}, qint64 nowMs = 0)
    {
        m_lastSeenMs = nowMs;
        if (m_logged && m_detail == detail)
            return false;
        m_logged = true;
        m_detail = detail;
        return true;
    }

    // Seen over now: true when its end is to be logged (it was logged, and not seen for the settle time).
    bool over(qint64 nowMs = 0)
    {
        if (!m_logged || nowMs - m_lastSeenMs < m_settle)
            return false;
        m_logged = false;
        m_detail.clear();
        return true;
    }

    // Logged and not said over yet.
    bool isLogged() const { return m_logged; }

private:
    qint64 m_settle;
    bool m_logged = false;
    QString m_detail;
    qint64 m_lastSeenMs = 0;
};

// The lasting conditions of many at once (peers, calendars, windows), each said as a LastingCondition says it; one
// no longer followed is forgotten without a word, and said again when it comes back.
template <typename Key> class LastingConditions {
public:
    // True when this sighting of `key`'s condition is to be logged.
    bool holds(const Key& key, const QString& detail = {}) { return m_conditions[key].holds(detail); }

    // `key`'s condition is over: true when its end is to be logged (it was logged).
    bool over(const Key& key) { return m_conditions.take(key).over(); }

    bool isLogged(const Key& key) const { return m_conditions.contains(key); }
    // How many are followed now.
    qsizetype size() const { return m_conditions.size(); }
    // Forgets every condition without logging an end.
    void clear() { m_conditions.clear(); }

    // Forgets, without logging an end, every condition for whose key `keep` answers false.
    template <typename Predicate> void keepOnly(Predicate keep)
    {
        m_conditions.removeIf([&keep](const auto& entry) { return !keep(entry.key()); });
    }

private:
    QHash<Key, LastingCondition> m_conditions;
};
