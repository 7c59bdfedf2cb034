#include "fakes/FakeUserDefaults.h"

void FakeUserDefaults::setObject(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    m_values.insert(key, value);
    m_unreadable.remove(key);
    ++m_writeCounts[key];
    ++m_totalWrites;
}

void FakeUserDefaults::removeObject(const QString& key)
{
    m_values.remove(key);
    m_unreadable.remove(key);
    ++m_writeCounts[key];
    ++m_totalWrites;
}

bool FakeUserDefaults::synchronize()
{
    ++m_synchronizeCount;
    return m_synchronizeResult;
}

void FakeUserDefaults::resetCounts()
{
    m_writeCounts.clear();
    m_totalWrites = 0;
    m_synchronizeCount = 0;
}

void FakeUserDefaults::moveObject(const QString& from, const QString& to)
{
    if (!hasObject(from))
        return;
    m_values.remove(to);
    m_unreadable.remove(to);
    if (m_values.contains(from))
        m_values.insert(to, m_values.take(from));
    else
        m_unreadable.insert(to, m_unreadable.take(from));
    ++m_writeCounts[from];
    ++m_writeCounts[to];
    m_totalWrites += 2;
}
