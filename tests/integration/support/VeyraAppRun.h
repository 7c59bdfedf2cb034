#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// One copy of the real `veyra` binary, started as a user starts it, with folders of its own: tests of the running
// program drive it from outside (the bus, the accessibility bus, keys, the files it keeps) and read what it says.
class VeyraAppRun : public QObject {
    Q_OBJECT

public:
    explicit VeyraAppRun(QObject* parent = nullptr);
    ~VeyraAppRun() override;

    // The binary this build made (tests in tests/app are given it).
    static QString binary();

    bool isValid() const { return m_home.isValid(); }
    QString home() const { return m_home.path(); }
    QString configDir() const;
    QString stateDir() const;
    QString runtimeDir() const;
    QString defaultsPath() const;
    QString logPath() const;

    // Before start(): the environment it starts with (the rig's, with the folders above).
    QProcessEnvironment& environment() { return m_environment; }
    // A settings file as a user's earlier run left it.
    void writeDefaults(const QByteArray& json) const;
    // Onboarding was done on an earlier run: no first-run window takes the focus.
    void writeOnboardingDone() const;

    // Starts it with a focus listener on the accessibility bus beside it, as a screen reader's session has.
    bool start(const QStringList& arguments = {});
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // Milliseconds since the binary itself was started (the focus listener's start before it not counted).
    qint64 sinceStart() const { return m_sinceStart.elapsed(); }
    QProcess& process() { return m_process; }

    // All it wrote to its console so far (stdout and stderr together).
    QString output() const { return QString::fromUtf8(m_output); }
    // Waits until its console shows `pattern`; the output seen before the call counts too.
    bool waitForOutput(const QRegularExpression& pattern, int timeoutMs = 10000);
    bool waitForOutput(const QString& text, int timeoutMs = 10000);
    // How often `text` appears in its console so far.
    int outputCount(const QString& text) const;

    // Its main connection to the session bus (its unique name there), the one that offers its tray icon; empty
    // while it offers none.
    QString sessionBusName() const;

    // SIGTERM, as the session does; true when it then ended normally with status 0.
    bool stop(int timeoutMs = 5000);
    bool waitForExit(int timeoutMs);

    // The focus changes the listener heard so far, one "ROLE\tNAME\tWHERE" an element that took the focus; WHERE
    // is "showing", "not showing" or "outside its window".
    QStringList focusChanges() const;
    // The first focus change from the `from`th on that was to an element without a name, not showing, or outside
    // its window, followed by every change from there; empty when each was to a named element showing inside it.
    QString strayFocus(qsizetype from = 0) const;

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QElapsedTimer m_sinceStart;
    QByteArray m_output;
    QProcess m_focusListener;
    QByteArray m_focusOutput;
};
