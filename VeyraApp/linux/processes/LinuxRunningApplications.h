#pragma once

#include "linux/processes/ProcfsProcessTable.h"
#include "platform/RunningApplications.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <memory>

// This user's launched programs as /proc and the systemd user manager show them: one entry per program,
// never one per helper process. Unit membership is read from the user manager's cgroup folders (one read per
// application unit) rather than from every process's /proc/<pid>/cgroup (one read per process).
class LinuxRunningApplications final : public RunningApplications {
    Q_OBJECT
public:
    // The real /proc, the XDG application folders, and the user manager's unit signals when it is on the bus.
    explicit LinuxRunningApplications(QObject* parent = nullptr);
    // The same, reading processes from a table the process monitor lists at the start of each of its scans, so
    // that one listing of /proc, and one read of each process's executable, serves both monitors in a cycle.
    explicit LinuxRunningApplications(ProcfsProcessTable& processes, QObject* parent = nullptr);
    // A /proc-shaped folder, the user manager's cgroup folder and the folders that hold desktop entries; no bus.
    LinuxRunningApplications(const QString& procRoot, const QString& userManagerCgroup, QStringList applicationDirs,
        QObject* parent = nullptr);
    ~LinuxRunningApplications() override;

    // From now on lists on a thread of its own ("process reader"): every listing, and every read of the process
    // table it was given, is then made from readerContext()'s thread. Call before the first listing, on an object
    // without a parent.
    void readOnOwnThread();
    QObject* readerContext() override;

    // Ordered by process id. Each listing also announces what was launched and what ended since the previous one.
    QList<RunningApplication> runningApplications() override;
    std::optional<QString> ownBundleIdentifier() const override;
    qint32 ownProcessIdentifier() const override;

    // Whether the user manager's unit signals reach this object.
    bool isWatchingUserManager() const { return m_watchingUserManager; }

    // The application id of an XDG application unit ("app-gnome-org.gnome.Maps-1234.scope" gives
    // org.gnome.Maps); none for every other unit name and for ids that are not plain file-name characters.
    static std::optional<QString> applicationIdOfUnit(QByteArrayView unitName);
    // This user's manager in the cgroup hierarchy that carries systemd's units; empty when there is none.
    static QString findUserManagerCgroup();
    // The Name of a desktop entry's main group, in `locale` ("de_AT") when it has one.
    static std::optional<QString> desktopEntryName(QByteArrayView contents, const QString& locale);

private Q_SLOTS:
    // The unit's object path that the signals also carry is not needed.
    void handleUnitChange(const QString& unitName);

private:
    struct Key {
        qint32 processIdentifier;
        quint64 startTime;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.processIdentifier, key.startTime);
        }
    };
    struct Listed {
        Key key;
        RunningApplication application;
    };

    struct ApplicationUnit {
        QString applicationId;
        QList<qint32> processIdentifiers; // of the unit and its sub-groups
    };

    QList<Listed> list();
    QList<ApplicationUnit> applicationUnits() const;
    static void collectUnits(int folder, qsizetype unit, int depth, QList<ApplicationUnit>& units);
    static void readProcessIdentifiers(int folder, QList<qint32>& into);
    void announceChanges(const QList<Listed>& current);
    std::optional<QString> nameFromDesktopEntries(const QStringList& desktopIds) const;
    void watchUserManager();

    std::unique_ptr<ProcfsProcessTable> m_ownProc;
    ProcfsProcessTable* m_proc;
    QByteArray m_userManagerCgroup;
    QStringList m_applicationDirs;
    QHash<Key, RunningApplication> m_previous;
    // The executables of the last listing whose file names are no known program's.
    QSet<QString> m_unknownExecutables;
    bool m_hasListed = false;
    bool m_watchingUserManager = false;
    QTimer m_unitSettleTimer { this }; // a child, so that it moves to the reader's thread with this object
    std::unique_ptr<QThread> m_reader;
};
