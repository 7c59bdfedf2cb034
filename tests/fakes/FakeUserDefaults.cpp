#include "fakes/FakeUserDefaults.h"

void FakeUserDefaults::setObject(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    m_values.insert(key, value);
    ++m_writeCounts[key];
    ++m_totalWrites;
}

void FakeUserDefaults::removeObject(const QString& key)
{
    m_values.remove(key);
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
