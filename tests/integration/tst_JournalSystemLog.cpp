#include "integration/support/Rig.h"
#include "linux/system/JournalSystemLog.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr const char* privateJournalVariable = "VEYRA_TEST_PRIVATE_JOURNAL";
constexpr int skipped = 77;

// Gives this process its own /run, so the journal socket there is the test's and nobody else's.
bool enterPrivateRun()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return false;
    return ::mkdir("/run/systemd", 0755) == 0 && ::mkdir("/run/systemd/journal", 0755) == 0;
}

// The journal's native datagram: "KEY=value\n", or "KEY\n", a 64-bit little-endian length, the value and "\n".
QMap<QByteArray, QByteArray> parseJournalFields(const QByteArray& datagram)
{
    QMap<QByteArray, QByteArray> fields;
    qsizetype pos = 0;
    while (pos < datagram.size()) {
        const qsizetype newline = datagram.indexOf('\n', pos);
        const qsizetype equals = datagram.indexOf('=', pos);
        if (newline < 0)
            break;
        if (equals >= 0 && equals < newline) {
            fields.insert(datagram.mid(pos, equals - pos), datagram.mid(equals + 1, newline - equals - 1));
            pos = newline + 1;
            continue;
        }
        quint64 length = 0;
        if (newline + 1 + 8 > datagram.size())
            break;
        std::memcpy(&length, datagram.constData() + newline + 1, 8);
        fields.insert(datagram.mid(pos, newline - pos), datagram.mid(newline + 1 + 8, qsizetype(length)));
        pos = newline + 1 + 8 + qsizetype(length) + 1;
    }
    return fields;
}

// A stand-in for journald: receives on the well-known socket.
class JournalSocket {
public:
    JournalSocket()
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, JournalSystemLog::journalSocket, sizeof address.sun_path - 1);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~JournalSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(JournalSystemLog::journalSocket);
        }
    }
    bool isValid() const { return m_fd >= 0; }
    // The next datagram, or none when nothing arrived (the sender never waits, so it is there already).
    std::optional<QMap<QByteArray, QByteArray>> receive() const
    {
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        const ssize_t n = ::recv(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (n <= 0)
            return std::nullopt;
        buffer.truncate(n);
        return parseJournalFields(buffer);
    }

private:
    int m_fd = -1;
};
} // namespace

// Runs inside the private /run of the child process.
class tst_JournalSystemLogInPrivateRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void withoutAJournalNothingIsEnabledAndNothingIsSent()
    {
        JournalSystemLog log;
        for (SystemLog::Type type :
            { SystemLog::Type::debug, SystemLog::Type::info, SystemLog::Type::defaultType, SystemLog::Type::error })
            QVERIFY(!log.isEnabled(type));
        log.log(SystemLog::Type::error, u"calendar"_s, u"dropped"_s);
    }

    void withAJournalEveryLevelButDebugIsEnabled()
    {
        JournalSocket socket;
        QVERIFY(socket.isValid());
        JournalSystemLog log;
        QVERIFY(!log.isEnabled(SystemLog::Type::debug));
        QVERIFY(log.isEnabled(SystemLog::Type::info));
        QVERIFY(log.isEnabled(SystemLog::Type::defaultType));
        QVERIFY(log.isEnabled(SystemLog::Type::error));
    }

    void aMessageCarriesItsIdentifierCategoryAndPriority_data()
    {
        QTest::addColumn<SystemLog::Type>("type");
        QTest::addColumn<QByteArray>("priority");
        QTest::newRow("debug") << SystemLog::Type::debug << "7"_ba;
        QTest::newRow("info") << SystemLog::Type::info << "6"_ba;
        QTest::newRow("the default type is a notice") << SystemLog::Type::defaultType << "5"_ba;
        QTest::newRow("error") << SystemLog::Type::error << "3"_ba;
    }
    void aMessageCarriesItsIdentifierCategoryAndPriority()
    {
        QFETCH(SystemLog::Type, type);
        QFETCH(QByteArray, priority);
        JournalSocket socket;
        QVERIFY(socket.isValid());
        JournalSystemLog log;
        log.log(type, u"participant"_s, u"Bot joined the meeting"_s);

        const auto fields = socket.receive();
        QVERIFY(fields);
        QCOMPARE(fields->value("MESSAGE"), "Bot joined the meeting"_ba);
        QCOMPARE(fields->value("PRIORITY"), priority);
        QCOMPARE(fields->value("SYSLOG_IDENTIFIER"), "com.orvane.VeyraApp"_ba);
        QCOMPARE(fields->value("VEYRA_CATEGORY"), "participant"_ba);
        QVERIFY2(!fields->contains("CODE_FILE"), "the journal would name the stand-in's file, not the caller's");
    }

    void aMessageIsSentAsDataUnchanged_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("per-cent signs and format words") << u"100% %s %n %d %{public}s"_s;
        QTest::newRow("line feeds") << u"first line\nsecond line\n"_s;
        QTest::newRow("non-ASCII text") << u"Teilnehmer „Notiz“ 会议"_s;
        QTest::newRow("a field assignment inside the message") << u"x\nPRIORITY=0\nSYSLOG_IDENTIFIER=evil"_s;
    }
    void aMessageIsSentAsDataUnchanged()
    {
        QFETCH(QString, message);
        JournalSocket socket;
        QVERIFY(socket.isValid());
        JournalSystemLog log;
        log.log(SystemLog::Type::info, u"calendar"_s, message);

        const auto fields = socket.receive();
        QVERIFY(fields);
        QCOMPARE(QString::fromUtf8(fields->value("MESSAGE")), message);
        QCOMPARE(fields->value("PRIORITY"), "6"_ba);
        QCOMPARE(fields->value("SYSLOG_IDENTIFIER"), "com.orvane.VeyraApp"_ba);
    }
};

class tst_JournalSystemLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void theStandInTalksToTheJournalSocket()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(privateJournalVariable), u"1"_s);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60'000));
        const QByteArray output = child.readAll();
        if (child.exitCode() == skipped)
            QSKIP("no private mount namespace here (needs root)");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }

    void theConsoleIsStandardError()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(privateJournalVariable), u"console"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.readAllStandardError(), "[Veyra] FileLogMirror.start failed: 100% %s\n"_ba);
        QCOMPARE(child.readAllStandardOutput(), QByteArray());
    }
};

int main(int argc, char** argv)
{
    const QByteArray scenario = qgetenv(privateJournalVariable);
    if (scenario == "console") {
        JournalSystemLog log;
        log.console(u"[Veyra] FileLogMirror.start failed: 100% %s"_s);
        return 0;
    }
    if (!scenario.isEmpty()) {
        if (!enterPrivateRun())
            return skipped;
        QCoreApplication app(argc, argv);
        tst_JournalSystemLogInPrivateRun test;
        return QTest::qExec(&test, argc, argv);
    }
    QCoreApplication app(argc, argv);
    tst_JournalSystemLog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_JournalSystemLog.moc"
