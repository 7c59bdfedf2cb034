#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class VeyraAppRun;

// A process the program knows by its executable's name, as a note-taker ("otter") or a meeting client ("zoom") is
// known: a plain program (sleep, a fixture window) copied under that name into a run's home and started from
// there. Ended when this goes.
class NamedProcess {
public:
    // A copy of sleep named otter: a note-taker running on this computer.
    explicit NamedProcess(const VeyraAppRun& app, const QString& name = QStringLiteral("otter"),
        const QString& original = QStringLiteral("/bin/sleep"));
    ~NamedProcess() { end(); }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    // The copy's path; empty when it could not be made.
    QString path() const { return m_path; }

    // Starts the copy (again, once it ended); false when there is no copy or it did not start.
    bool start(const QStringList& arguments = { QStringLiteral("600") });
    // Starts a launcher in the copy's folder that becomes the copy later, e.g. /bin/sh -c "sleep 8; exec ./otter 600".
    bool startThrough(const QString& launcher, const QStringList& arguments);
    // Killed, also while stopped, and waited for.
    void end();

    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QString m_path;
    QProcess m_process;
};
