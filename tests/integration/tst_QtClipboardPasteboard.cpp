#include "integration/support/AppStateOnRig.h"
#include "linux/clipboard/QtClipboardPasteboard.h"
#include "state/ObjectionTemplates.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Runs xclip while this process keeps serving its selections.
QString xclip(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xclip"_s, arguments);
    if (!process.waitForStarted(5000))
        return u"<xclip did not start>"_s;
    QDeadlineTimer deadline(10000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Another program owning a selection, until it loses it.
struct SelectionOwner {
    QProcess process;
    SelectionOwner(const QString& selection, const QString& target, const QByteArray& contents)
    {
        process.start(u"xclip"_s, { u"-quiet"_s, u"-i"_s, u"-selection"_s, selection, u"-t"_s, target });
        process.write(contents);
        process.closeWriteChannel();
    }
    ~SelectionOwner()
    {
        process.kill();
        process.waitForFinished(2000);
    }
};
} // namespace

class tst_QtClipboardPasteboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    }

    // Another program sees exactly the formal text, nothing of what was there before, and the primary
    // selection as it was.
    void theClipboardHoldsExactlyTheFormalText()
    {
        SelectionOwner before(u"clipboard"_s, u"text/html"_s, "<b>what was copied before</b>");
        SelectionOwner primary(u"primary"_s, u"UTF8_STRING"_s, "selected text");
        QTRY_VERIFY(
            xclip({ u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, u"TARGETS"_s }).contains(u"text/html"_s));

        QtClipboardPasteboard pasteboard;
        AppStateRig rig;
        AppState& state = launchWith(rig, { .pasteboard = &pasteboard });
        state.setSelectedTemplate(ObjectionTemplate::gdpr);
        state.recordObjection();

        QCOMPARE(xclip({ u"-o"_s, u"-selection"_s, u"clipboard"_s }),
            objectionTemplateTexts(ObjectionTemplate::gdpr).formalText);
        QVERIFY(!xclip({ u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, u"TARGETS"_s }).contains(u"html"_s));
        QCOMPARE(xclip({ u"-o"_s, u"-selection"_s, u"primary"_s }), u"selected text"_s);
        QVERIFY(state.objectionLog().first().copiedToClipboard);
    }

    // A client that keeps the clipboard to itself takes it back at once: that copy did not take. Once it is gone,
    // the next copy does.
    void aClipboardKeptByAnotherClientIsNoCopy()
    {
        QProcess keeper;
        keeper.start(QStringLiteral(VEYRA_TEST_APPS_DIR) + u"/app_clipboard_keeper"_s, QStringList());
        QVERIFY(keeper.waitForReadyRead(5000));
        QtClipboardPasteboard pasteboard;
        QVERIFY(!pasteboard.setString(u"kept out"_s));
        QVERIFY(xclip({ u"-o"_s, u"-selection"_s, u"clipboard"_s }).isEmpty());
        keeper.kill();
        keeper.waitForFinished(3000);
        QVERIFY(pasteboard.setString(u"let in"_s));
        QCOMPARE(xclip({ u"-o"_s, u"-selection"_s, u"clipboard"_s }), u"let in"_s);
    }
};

QTEST_MAIN(tst_QtClipboardPasteboard)
#include "tst_QtClipboardPasteboard.moc"
