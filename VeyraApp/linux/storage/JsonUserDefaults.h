#pragma once

#include "logging/LastingCondition.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <QString>

// The user's settings in one JSON file that keeps each value's type and is replaced atomically on
// every change, so a crash or a full disk never leaves half a file behind. A symbolic link in its place is
// replaced by the file on the first write, not written through.
class JsonUserDefaults final : public UserDefaults {
public:
    // The store at `$XDG_CONFIG_HOME/Veyra/defaults.json`.
    JsonUserDefaults();
    explicit JsonUserDefaults(QString filePath);

    static QString defaultFilePath();
    // A larger file is not read: the defaults are used and nothing is saved over it.
    static constexpr qint64 maxFileBytes = qint64(16) * 1024 * 1024;
    // A file with more entries keeps a copy of itself aside; the store keeps this many, readable ones first.
    static constexpr qsizetype maxEntries = 1024;

    QVariant object(const QString& key) const override;
    void setObject(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    bool synchronize() override;
    bool hasObject(const QString& key) const override { return m_entries.contains(key); }
    void moveObject(const QString& from, const QString& to) override;

    const QString& filePath() const { return m_filePath; }
    // From now on saves only while the file is the one this store last read or wrote: a copy of the program that
    // cannot make sure it runs alone never saves over what another copy stored.
    void saveOnlyOverOwnFile() { m_onlyOverOwnFile = true; }

private:
    void load();
    bool write();
    // Keeps a copy of the file as it is now under `<file>.<what>-<UTC>`; empty when none could be made.
    QString keepCopyAside(const QString& what) const;

    QString m_filePath;
    // Entries exactly as stored; an entry this build cannot read stays here untouched and is
    // written back unchanged.
    QJsonObject m_entries;
    bool m_writable = true;
    bool m_onlyOverOwnFile = false;
    // The file as this store last read or wrote it (device, inode, size, modification time; empty: no file).
    QByteArray m_ownFile;
    bool m_dirty = false;
    // A save that fails is logged once, not on every save, and again when saving works.
    LastingCondition m_writeFailure;
};
