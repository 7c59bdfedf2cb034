#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// What the integration tests need of the test session's accessibility bus and of the programs they
// read through it: switching accessibility on, starting a fixture window or Chromium, waiting until it
// is registered, freezing and stopping it. Everything answers within the given timeout.
namespace AccessibilityRig {

// Sets org.a11y.Status.IsEnabled on the session bus; false when the bus does not answer.
bool setAccessibilityEnabled(bool enabled);
// The current org.a11y.Status.IsEnabled; false when it cannot be read.
bool isAccessibilityEnabled();
// The accessibility bus's address from org.a11y.Bus.GetAddress; empty when it does not answer.
QString accessibilityBusAddress();
// Process ids (bus peer credentials) of the applications registered on the accessibility bus now.
QList<qint64> registeredApplicationPids();
// The bus name under which the process's application is registered on the accessibility bus now; empty if none.
QString registeredBusNameOf(qint64 pid);
// Spins the event loop until the process is registered on the accessibility bus.
bool waitForRegistration(qint64 pid, int timeoutMs = 20000);

// A program started for a test. Destroying it resumes and terminates it (SIGKILL after 5 s).
class TestProgram {
public:
    TestProgram() = default;
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    void suspend(); // SIGSTOP: the program stops answering, its bus connection stays
    void resume(); // SIGCONT
    void stop(); // terminates and waits for the end
    QProcess& process() { return m_process; }
    // Writes one line to the program's standard input and waits for its answer line: true when it is "ok".
    // Only for programs started with startCommandedFixtureApp.
    bool command(const QString& line, int timeoutMs = 10000);

private:
    friend std::unique_ptr<TestProgram> startProgram(const QString&, const QStringList&, int);
    friend std::unique_ptr<TestProgram> launchChromium(const QUrl&, const QStringList&, int, bool);
    QProcess m_process;
    std::unique_ptr<QTemporaryDir> m_scratch;
};

// Starts a program and waits until it is registered on the accessibility bus; null (and a test
// warning) when it does not start or register in time. Accessibility must be enabled first.
std::unique_ptr<TestProgram> startProgram(const QString& program, const QStringList& arguments, int timeoutMs = 20000);
// A fixture program of tests/integration/apps by name, e.g. "app_meeting_window".
std::unique_ptr<TestProgram> startFixtureApp(
    const QString& name, const QStringList& arguments = {}, int timeoutMs = 20000);
// The same with standard input and output kept as pipes, for command().
std::unique_ptr<TestProgram> startCommandedFixtureApp(
    const QString& name, const QStringList& arguments = {}, int timeoutMs = 20000);
// Debian's Chromium on a scratch profile with renderer accessibility forced on and background networking
// off, showing url; extraArguments go before the url (e.g. "--host-resolver-rules=...",
// "--ignore-certificate-errors"). Waits for registration only: the page may still be loading.
std::unique_ptr<TestProgram> startChromium(
    const QUrl& url, const QStringList& extraArguments = {}, int timeoutMs = 30000);
// The same without --force-renderer-accessibility: the page tree opens only when a reader asks the window
// for its properties, attributes or relations, as a screen reader does.
std::unique_ptr<TestProgram> startChromiumWithoutAccessibilityFlag(const QUrl& url, int timeoutMs = 30000);
// The arguments startChromium passes before extraArguments and the url (profile folder given).
QStringList chromiumArguments(const QString& userDataDir);

// file:// URL of a page in tests/data/web, with an optional query ("n=5000").
QUrl webFixtureUrl(const QString& fileName, const QString& query = {});

} // namespace AccessibilityRig
