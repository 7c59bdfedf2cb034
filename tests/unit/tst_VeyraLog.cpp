#include "fakes/FakeSystemLog.h"
#include "logging/FileLogMirror.h"
#include "logging/VeyraLog.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int generousMs = 30'000;
constexpr const char* exitScenarioVariable = "VEYRA_TEST_LOG_AT_EXIT";

QByteArray sharedLogFile()
{
    if (!FileLogMirror::shared().flush(generousMs))
        return {};
    QFile file(FileLogMirror::shared().currentLogPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using LogCall = void (VeyraLogCategory::*)(const QString&, std::source_location) const;

// Run in a child process: log through the shared mirror and leave main without flushing.
int logAndReturnFromMain()
{
    VeyraLog::bootstrap();
    for (int i = 0; i < 1000; ++i)
        VeyraLog::calendar().info(u"line "_s + QString::number(i));
    // Large enough that the worker is still writing it when main returns.
    VeyraLog::notification().error(u"the last line before exit "_s + QString(4'000'000, u'z'));
    return 0;
}
} // namespace

class tst_VeyraLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        VeyraLog::setSystemLog(&m_systemLog);
    }
    void cleanupTestCase() { VeyraLog::setSystemLog(nullptr); }
    void init() { m_systemLog.clear(); }

    // Runs first: nothing has started the shared mirror yet.
    void aLineBeforeTheBootstrapReachesOnlyTheSystemLog()
    {
        VeyraLog::appState().notice(u"before the bootstrap"_s);
        QCOMPARE(m_systemLog.entries().size(), 1);
        QCOMPARE(m_systemLog.entries().first().message, u"before the bootstrap"_s);

        VeyraLog::bootstrap();
        const QByteArray content = sharedLogFile();
        QVERIFY(!content.contains("before the bootstrap"));

        const QList<QByteArray> lines = content.split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains(" [info] [boot] VeyraApp v"), lines[0].constData());
        const QString expected = u" [info] [appState] VeyraLog bootstrap. Log file: "_s + m_state.path()
            + u"/Veyra/Logs/veyra.log (VeyraLog.cpp:"_s;
        QVERIFY2(QString::fromUtf8(lines[1]).contains(expected), lines[1].constData());
    }

    void everyLevelReachesTheFileWhateverTheSystemLogEnables_data()
    {
        QTest::addColumn<LogCall>("call");
        QTest::addColumn<SystemLog::Type>("type");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("debug, kept out of the system log")
            << LogCall(&VeyraLogCategory::debug) << SystemLog::Type::debug << u"debug"_s << false;
        QTest::newRow("debug, let into the system log")
            << LogCall(&VeyraLogCategory::debug) << SystemLog::Type::debug << u"debug"_s << true;
        QTest::newRow("info") << LogCall(&VeyraLogCategory::info) << SystemLog::Type::info << u"info"_s << true;
        QTest::newRow("notice goes to the system log's default type")
            << LogCall(&VeyraLogCategory::notice) << SystemLog::Type::defaultType << u"notice"_s << true;
        QTest::newRow("error, with errors kept out of the system log")
            << LogCall(&VeyraLogCategory::error) << SystemLog::Type::error << u"error"_s << false;
    }
    void everyLevelReachesTheFileWhateverTheSystemLogEnables()
    {
        QFETCH(LogCall, call);
        QFETCH(SystemLog::Type, type);
        QFETCH(QString, word);
        QFETCH(bool, enabled);
        m_systemLog.setEnabled(type, enabled);
        const auto restore = qScopeGuard([&] { m_systemLog.setEnabled(type, true); });
        const QString message = u"level "_s + QString::fromLatin1(QTest::currentDataTag());

        (VeyraLog::participant().*call)(message, std::source_location::current());

        QVERIFY(
            QString::fromUtf8(sharedLogFile()).contains(u" ["_s + word + u"] [participant] "_s + message + u" ("_s));
        if (enabled) {
            QCOMPARE(m_systemLog.entries().size(), 1);
            QCOMPARE(m_systemLog.entries().first().type, type);
            QCOMPARE(m_systemLog.entries().first().category, u"participant"_s);
            QCOMPARE(m_systemLog.entries().first().message, message);
        } else {
            QVERIFY(m_systemLog.entries().isEmpty());
        }
    }

    void theFourCategoriesCarryTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("application state") << u"appState"_s;
        QTest::newRow("participant monitor") << u"participant"_s;
        QTest::newRow("calendar monitor") << u"calendar"_s;
        QTest::newRow("notification manager") << u"notification"_s;
    }
    void theFourCategoriesCarryTheirNames()
    {
        QFETCH(QString, name);
        const VeyraLogCategory* category = name == u"appState"_s ? &VeyraLog::appState()
            : name == u"participant"_s                           ? &VeyraLog::participant()
            : name == u"calendar"_s                              ? &VeyraLog::calendar()
                                                                 : &VeyraLog::notification();
        QCOMPARE(category->category(), name);
        category->info(u"on "_s + name);
        QVERIFY(QString::fromUtf8(sharedLogFile()).contains(u"[info] ["_s + name + u"] on "_s + name + u" ("_s));
    }

    void theCallSitesFileNameAndLineAreWritten()
    {
        const quint32 line = __LINE__ + 1;
        VeyraLog::notification().notice(u"where was this logged"_s);
        const QByteArray expected
            = " [notice] [notification] where was this logged (tst_VeyraLog.cpp:" + QByteArray::number(line) + ")\n";
        QVERIFY(sharedLogFile().contains(expected));
    }

    void aMessageIsDataInBothLogs()
    {
        const QString message = u"100% sure: %s%n%@ {} \\n\nsecond line"_s;
        VeyraLog::calendar().error(message);
        QCOMPARE(m_systemLog.entries().size(), 1);
        QCOMPARE(m_systemLog.entries().first().message, message);
        // The file line escapes the line feed; the journal's field carries its length and keeps it.
        QVERIFY(QString::fromUtf8(sharedLogFile())
                    .contains(u"[error] [calendar] 100% sure: %s%n%@ {} \\n\\nsecond line ("_s));
    }

    void theTimestampIsUtcToTheMillisecond_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("text");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("a morning in January") << utc(2025, 1, 31, 9, 15, 27, 123) << "2025-01-31T09:15:27.123Z"_ba;
        QTest::newRow("the reference date of stored times")
            << utc(2001, 1, 1, 0, 0, 0, 0) << "2001-01-01T00:00:00.000Z"_ba;
        QTest::newRow("the last millisecond of a year")
            << utc(2024, 12, 31, 23, 59, 59, 999) << "2024-12-31T23:59:59.999Z"_ba;
        QTest::newRow("a leap day") << utc(2024, 2, 29, 12, 0, 0, 7) << "2024-02-29T12:00:00.007Z"_ba;
        QTest::newRow("the Unix epoch") << utc(1970, 1, 1, 0, 0, 0, 0) << "1970-01-01T00:00:00.000Z"_ba;
        QTest::newRow("before the Unix epoch") << utc(1969, 12, 31, 23, 59, 59, 500) << "1969-12-31T23:59:59.500Z"_ba;
        QTest::newRow("the first day of year 1") << utc(1, 1, 1, 0, 0, 0, 0) << "0001-01-01T00:00:00.000Z"_ba;
        QTest::newRow("the last millisecond of year 9999")
            << utc(9999, 12, 31, 23, 59, 59, 999) << "9999-12-31T23:59:59.999Z"_ba;
    }
    void theTimestampIsUtcToTheMillisecond()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, text);
        QCOMPARE(VeyraLog::timestamp(TimePoint::fromDateTime(time)), text);
    }

    void aFileLineHasItsFixedForm_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("line");
        const QByteArray path = "/src/VeyraApp/monitors/CalendarMonitor.cpp";
        QTest::newRow("a notice from a monitor")
            << int(VeyraLogLevel::notice) << u"Calendar access revoked, stopping monitor"_s << path
            << "2025-01-31T09:15:27.123Z [notice] [calendar] Calendar access revoked, stopping monitor "
               "(CalendarMonitor.cpp:120)\n"_ba;
        QTest::newRow("per-cent signs and format words stay as written")
            << int(VeyraLogLevel::debug) << u"%s %d %n %@ %{public}s"_s << path
            << "2025-01-31T09:15:27.123Z [debug] [calendar] %s %d %n %@ %{public}s (CalendarMonitor.cpp:120)\n"_ba;
        QTest::newRow("a line feed cannot forge a second line")
            << int(VeyraLogLevel::error) << u"Standup\n2025-01-31T09:15:28.000Z [error] [boot] forged"_s << path
            << "2025-01-31T09:15:27.123Z [error] [calendar] Standup\\n2025-01-31T09:15:28.000Z [error] [boot] forged "
               "(CalendarMonitor.cpp:120)\n"_ba;
        QTest::newRow("terminal escapes, DEL and C1 controls are escaped, a tab stays")
            << int(VeyraLogLevel::info) << u"\x1b[31mred\x1b[0m\r\x7f\u0085\tend"_s << path
            << "2025-01-31T09:15:27.123Z [info] [calendar] \\x1b[31mred\\x1b[0m\\r\\x7f\\x85\tend "
               "(CalendarMonitor.cpp:120)\n"_ba;
        QTest::newRow("a message longer than the cap is cut whole characters short and marked")
            << int(VeyraLogLevel::info) << QString(8191, u'a') + u"\U0001F600tail"_s << path
            << "2025-01-31T09:15:27.123Z [info] [calendar] " + QByteArray(8191, 'a')
                + " [cut: 8197 characters] (CalendarMonitor.cpp:120)\n"_ba;
        QTest::newRow("bidirectional overrides and isolates are escaped")
            << int(VeyraLogLevel::info) << u"a\u202eb\u2066c\u2069"_s << path
            << "2025-01-31T09:15:27.123Z [info] [calendar] a\\u202eb\\u2066c\\u2069 (CalendarMonitor.cpp:120)\n"_ba;
        QTest::newRow("non-ASCII text is written as UTF-8")
            << int(VeyraLogLevel::info) << u"Teilnehmer „Notiz“ 会议"_s << path
            << "2025-01-31T09:15:27.123Z [info] [calendar] Teilnehmer \xe2\x80\x9eNotiz\xe2\x80\x9c "
               "\xe4\xbc\x9a\xe8\xae\xae (CalendarMonitor.cpp:120)\n"_ba;
        QTest::newRow("a file path without a slash is the file name")
            << int(VeyraLogLevel::info) << u"x"_s << "main.cpp"_ba
            << "2025-01-31T09:15:27.123Z [info] [calendar] x (main.cpp:120)\n"_ba;
        QTest::newRow("an empty message")
            << int(VeyraLogLevel::info) << QString() << path
            << "2025-01-31T09:15:27.123Z [info] [calendar]  (CalendarMonitor.cpp:120)\n"_ba;
    }
    void aFileLineHasItsFixedForm()
    {
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, line);
        const TimePoint time = TimePoint::fromDateTime(QDateTime(QDate(2025, 1, 31), QTime(9, 15, 27, 123), Qt::UTC));
        QCOMPARE(VeyraLog::fileLine(time, VeyraLogLevel(level), u"calendar", message, file.constData(), 120), line);
    }

    // Text from other programs shown elsewhere (a notification) is escaped as a file line escapes it, never cut.
    void textShownElsewhereIsEscapedAsInTheFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("ESC, BEL and line feed") << u"Otter\x1b[2J\x07\nBot"_s << u"Otter\\x1b[2J\\x07\\nBot"_s;
        QTest::newRow("a tab and other text stay") << u"Notiz\t会议 „x“"_s << u"Notiz\t会议 „x“"_s;
        QTest::newRow("an override") << u"a\u202eb"_s << u"a\\u202eb"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("longer than a file line carries") << QString(9000, u'\r') << u"\\r"_s.repeated(9000);
    }
    void textShownElsewhereIsEscapedAsInTheFile()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(VeyraLog::escapeControlCharacters(text), escaped);
    }

    void linesLoggedBeforeTheProcessExitsAreWrittenAndExitIsClean()
    {
        QTemporaryDir state;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_STATE_HOME"_s, state.path());
        environment.insert(QString::fromLatin1(exitScenarioVariable), u"1"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(generousMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        QFile file(state.path() + u"/Veyra/Logs/veyra.log"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 1 + 1 + 1000 + 1 + 1);
        QVERIFY(lines[2].contains("[info] [calendar] line 0 ("));
        QVERIFY(lines[1001].contains("[info] [calendar] line 999 ("));
        // A long message is cut in the file (the journal keeps it whole).
        const QByteArray prefix = "the last line before exit ";
        const QByteArray last = "[error] [notification] " + prefix
            + QByteArray(VeyraLog::maxFileMessageLength - prefix.size(), 'z')
            + " [cut: " + QByteArray::number(prefix.size() + 4'000'000) + " characters] (";
        QVERIFY(lines[1002].contains(last));
    }

private:
    QTemporaryDir m_state;
    FakeSystemLog m_systemLog;
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(exitScenarioVariable))
        return logAndReturnFromMain();
    QCoreApplication app(argc, argv);
    tst_VeyraLog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_VeyraLog.moc"
