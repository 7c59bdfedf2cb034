#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

// The screen reader as the tests of the running program meet it.
namespace OrcaRig {

using namespace Qt::StringLiterals;

// Debian's screen reader on the rig's session, its speech written to its debug log (no speech module is needed:
// every utterance is logged as a "SPEECH OUTPUT" line before it would go to one).
class OrcaSession {
public:
    OrcaSession()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
    }
    ~OrcaSession()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    OrcaSession(const OrcaSession&) = delete;
    OrcaSession& operator=(const OrcaSession&) = delete;

    // Starts it with preferences of its own and waits until it speaks its start.
    bool start()
    {
        if (QStandardPaths::findExecutable(u"orca"_s).isEmpty() || !m_folder.isValid())
            return false;
        QDir().mkpath(m_folder.path() + u"/prefs"_s);
        // Orca opens its debug file block-buffered, which holds its last utterances back while it is idle: it runs
        // under its own interpreter (its script's first line) with that one file opened line-buffered.
        static const QString lineBuffered = uR"(import builtins, runpy, sys
log = sys.argv[1]
plain = builtins.open
builtins.open = lambda f, m="r", *a, **k: plain(f, m, 1) if f == log and m == "w" else plain(f, m, *a, **k)
orca = sys.argv[2]
sys.argv = [orca] + sys.argv[3:]
runpy.run_path(orca, run_name="__main__"))"_s;
        const QString orca = QStandardPaths::findExecutable(u"orca"_s);
        QFile script(orca);
        if (!script.open(QIODevice::ReadOnly))
            return false;
        const QString interpreter = QString::fromUtf8(script.readLine().mid(2).trimmed());
        m_process.start(interpreter,
            { u"-c"_s, lineBuffered, logPath(), orca, u"--replace"_s, u"--debug-file="_s + logPath(), u"-u"_s,
                m_folder.path() + u"/prefs"_s });
        return m_process.waitForStarted(5000) && waitForSpeech(u"Screen reader on"_s, 20000);
    }

    QString logPath() const { return m_folder.path() + u"/orca-debug.out"_s; }

    // Every utterance so far, in order.
    QStringList spoken() const
    {
        QFile log(logPath());
        QStringList lines;
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        static const QRegularExpression utterance(u"SPEECH OUTPUT: '(.*)'\\s*\\{"_s);
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QRegularExpressionMatch match = utterance.match(QString::fromUtf8(line));
            if (match.hasMatch())
                lines.append(match.captured(1));
        }
        return lines;
    }
    // The utterances from `mark` (a count of earlier ones) on, joined as one text.
    QString spokenSince(qsizetype mark) const { return spoken().mid(mark).join(u" | "_s); }
    qsizetype mark() const { return spoken().size(); }
    // How many utterances from `mark` on contain `text`.
    qsizetype count(const QString& text, qsizetype mark) const
    {
        const QStringList since = spoken().mid(mark);
        return std::count_if(since.cbegin(), since.cend(), [&](const QString& line) { return line.contains(text); });
    }

    // Empty once an utterance after `mark` contains `text`; otherwise, after the timeout, a failure message with
    // what Orca said instead.
    QString expect(const QString& text, qsizetype mark, const QString& when, int timeoutMs = 10000) const
    {
        if (waitForSpeech(text, timeoutMs, mark))
            return {};
        return u"%1: Orca did not say \"%2\"; it said: %3"_s.arg(when, text, spokenSince(mark));
    }

    // Waits until an utterance after `mark` contains `text`.
    bool waitForSpeech(const QString& text, int timeoutMs = 10000, qsizetype mark = 0) const
    {
        return QTest::qWaitFor([&] { return spokenSince(mark).contains(text); }, timeoutMs);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

// What Orca said since `mark`, when it did not say `text` within the timeout; empty when it did.
inline QString unsaid(const OrcaSession& orca, const QString& text, qsizetype mark, int timeoutMs = 10000)
{
    if (orca.waitForSpeech(text, timeoutMs, mark))
        return {};
    return u"Orca did not say \"%1\"; it said: %2"_s.arg(text, orca.spokenSince(mark));
}

} // namespace OrcaRig
