#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// A per-user store of typed settings under fixed keys.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The stored value as it was stored (bool, qint64, double, QByteArray, QString or QStringList); invalid when
    // absent.
    virtual QVariant object(const QString& key) const = 0;
    virtual void setObject(const QString& key, const QVariant& value) = 0;
    virtual void removeObject(const QString& key) = 0;
    // True when something is stored under `key`, also a value this build cannot read.
    virtual bool hasObject(const QString& key) const = 0;
    // Moves what is stored under `from` to `to` exactly as it is stored, readable or not.
    virtual void moveObject(const QString& from, const QString& to) = 0;
    // Writes pending changes; false when they could not be written.
    virtual bool synchronize() = 0;

    // Typed reads with the neutral value for an absent or unreadable key.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    std::optional<QByteArray> dataForKey(const QString& key) const;
    std::optional<QStringList> stringArrayForKey(const QString& key) const;

    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, qint64 value) { setObject(key, value); }
    void setDouble(const QString& key, double value) { setObject(key, value); }
    void setData(const QString& key, const QByteArray& value) { setObject(key, value); }
    void setStringArray(const QString& key, const QStringList& value) { setObject(key, value); }
};
