#pragma once

#include "logging/LastingCondition.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <thread>

// The user's settings in one JSON file that keeps each value's type and is replaced atomically, so a crash or a
// full disk never leaves half a file behind. A symbolic link in its place is replaced by the file on the first
// write, not written through. Each change is saved at once, or, once `saveInBackground()` is called, together with
// the others of the next second on a thread of its own.
class JsonUserDefaults final : public UserDefaults {
public:
    // The store at `$XDG_CONFIG_HOME/Veyra/defaults.json`.
    JsonUserDefaults();
    explicit JsonUserDefaults(QString filePath);
    // Waits for a save under way and writes what is still unsaved.
    ~JsonUserDefaults() override;
    JsonUserDefaults(const JsonUserDefaults&) = delete;
    JsonUserDefaults& operator=(const JsonUserDefaults&) = delete;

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

    // How long after the first unsaved change its save starts: a burst of changes (many findings at once) is one
    // write, and a crash loses no more than the changes of this last while.
    static constexpr std::chrono::milliseconds backgroundSaveDelay { 1000 };
    // From now on changes are saved `delay` after the first unsaved one, off the calling thread, with the same
    // atomic replace; `synchronize()` still writes at once. `scheduler` runs on the thread that uses the store
    // (by default its event loop's timers).
    void saveInBackground(Scheduler scheduler = {}, std::chrono::milliseconds delay = backgroundSaveDelay);

    // What one save did; filled on the thread that writes.
    struct SaveOutcome {
        QString error; // empty: written
        bool overAnotherCopysFile = false; // the file is no longer the one this store last read or wrote
        QByteArray stamp; // of the file written
    };

private:
    void load();
    bool write();
    // A change to the entries: saved at once, or with the others of the next while.
    void changed();
    void scheduleSave();
    void startBackgroundSave();
    // Takes in the outcome of the save under way, waiting for it if needed.
    void finishBackgroundSave();
    // Logs and records a save's outcome; true when it wrote. `generation` is the change it saved.
    bool takeOutcome(const SaveOutcome& outcome, quint64 generation);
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
    // Counts the changes; the save under way wrote what was there at `m_savingGeneration`.
    quint64 m_generation = 0;
    quint64 m_savingGeneration = 0;
    Scheduler m_scheduler; // none: each change is written at once
    std::chrono::milliseconds m_saveDelay = backgroundSaveDelay;
    bool m_saveScheduled = false;
    // The save under way and where it puts its outcome; `m_receiver` takes it in on the store's thread.
    std::thread m_saving;
    std::shared_ptr<SaveOutcome> m_savingOutcome;
    std::unique_ptr<QObject> m_receiver;
    // Scheduled saves check it: a store that is gone does not save.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // A save that fails is logged once, not on every save, and again when saving works.
    LastingCondition m_writeFailure;
};
