#pragma once

#include "platform/UserDefaults.h"

#include <QHash>
#include <QStringList>

// Settings held in memory, with counters of what was written so tests can tell a save happened.
class FakeUserDefaults final : public UserDefaults {
public:
    QVariant object(const QString& key) const override { return m_values.value(key); }
    void setObject(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    bool synchronize() override;
    bool hasObject(const QString& key) const override { return m_values.contains(key) || m_unreadable.contains(key); }
    void moveObject(const QString& from, const QString& to) override;

    // Puts a value in place without counting it as a write (what an earlier launch left behind).
    void seed(const QString& key, const QVariant& value) { m_values.insert(key, value); }
    // Puts a value in place that reads as absent, as a stored entry this build cannot read does.
    void seedUnreadable(const QString& key, const QString& stored) { m_unreadable.insert(key, stored); }
    // The unreadable entry under `key` as it was seeded or moved.
    QString unreadable(const QString& key) const { return m_unreadable.value(key); }
    bool contains(const QString& key) const { return hasObject(key); }
    QStringList keys() const { return m_values.keys() + m_unreadable.keys(); }
    void clear()
    {
        m_values.clear();
        m_unreadable.clear();
    }

    // How often each key was written by setObject.
    int writeCount(const QString& key) const { return m_writeCounts.value(key); }
    int totalWrites() const { return m_totalWrites; }
    int synchronizeCount() const { return m_synchronizeCount; }
    void resetCounts();
    void setSynchronizeResult(bool result) { m_synchronizeResult = result; }

private:
    QHash<QString, QVariant> m_values;
    QHash<QString, QString> m_unreadable;
    QHash<QString, int> m_writeCounts;
    int m_totalWrites = 0;
    int m_synchronizeCount = 0;
    bool m_synchronizeResult = true;
};
