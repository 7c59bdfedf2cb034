#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// Keeps Veyra to one running copy per user: the first copy holds a lock and listens on a socket in the
// user's runtime folder; a later copy asks it to come forward and ends without touching anything.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `folder`: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // `$XDG_RUNTIME_DIR`, else a private folder of this user under the temporary folder.
    static QString defaultFolder();

    // True when this is the only copy (it now listens); false when another copy runs and was asked to come
    // forward (or could not be reached): this copy should end.
    bool claim();

    const QString& socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later copy was started and asks this one to come forward.
    void activationRequested();

private:
    void acceptConnections();
    bool askRunningCopy() const;

    QString m_folder;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
