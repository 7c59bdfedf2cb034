#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {
// The names of the process's threads, as the kernel shows them.
QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    return names;
}

qsizetype loggedCount(const VeyraAppRun& app, const QString& text)
{
    QFile log(app.logPath());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(log.readAll()).count(text);
}
} // namespace

// The running program reads meeting windows on a thread of its own, and a meeting client that stops answering
// is logged once rather than at every scan.
class tst_AppAccessibilityReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void aFrozenMeetingClientIsReadOffTheMainThreadAndLoggedOnce()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();

        // A meeting client the program knows by its executable's name: the fixture window, copied as "zoom".
        const QString zoomPath = app.home() + u"/bin/zoom"_s;
        QVERIFY(QDir().mkpath(app.home() + u"/bin"_s));
        QVERIFY(QFile::copy(QStringLiteral(VEYRA_TEST_APPS_DIR "/app_meeting_window"), zoomPath));
        QProcess zoom;
        zoom.start(zoomPath, { u"--elements"_s, u"300"_s, u"--participant"_s, u"Fathom Notetaker"_s });
        QVERIFY(zoom.waitForStarted(5000));
        const auto endZoom = qScopeGuard([&zoom] {
            ::kill(pid_t(zoom.processId()), SIGCONT);
            zoom.kill();
            zoom.waitForFinished(5000);
        });
        QVERIFY(AccessibilityRig::waitForRegistration(zoom.processId()));

        QVERIFY(app.start());
        QVERIFY2(QTest::qWaitFor([&] { return loggedCount(app, u"Started participant list monitoring"_s) > 0; }, 20000),
            "participant monitoring did not start");
        QVERIFY2(QTest::qWaitFor([&] { return threadNames(app.pid()).contains(u"accessibility r"_s); }, 10000),
            qPrintable(threadNames(app.pid()).join(u", "_s)));

        // Frozen, the client lets every call run into its timeout, scan after scan.
        QTest::qWait(6000); // a scan reads it while it answers
        QCOMPARE(loggedCount(app, u"did not answer in time"_s), 0);
        ::kill(pid_t(zoom.processId()), SIGSTOP);
        QVERIFY2(QTest::qWaitFor([&] { return loggedCount(app, u"did not answer in time"_s) > 0; }, 20000),
            "the frozen client was never logged");
        QTest::qWait(11000); // two more scans
        QCOMPARE(loggedCount(app, u"did not answer in time"_s), 1);
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppAccessibilityReader)
#include "tst_AppAccessibilityReader.moc"
