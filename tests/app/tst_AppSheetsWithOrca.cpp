#include "app/AppDesktopDriver.h"
#include "app/OrcaSession.h"
#include "integration/support/AccessibilityActions.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QTest>

using namespace Qt::StringLiterals;
using AppDesktopDriver::TrayDesktop;
using OrcaRig::OrcaSession;

// What a screen-reader user hears of the program's sheets: each says its name as a dialog and its first control as
// it opens, the first time as every time; the legal texts are read line by line with Down to their last paragraph;
// the history's entries are reached and read. The focus listener beside the program hears no focus given to an
// element without a name or not on the screen while they open.
class tst_AppSheetsWithOrca : public QObject {
    Q_OBJECT

    std::unique_ptr<OrcaSession> m_orca;

    // Fails with what Orca said since `mark` unless it said each of `texts`, in that order.
    void expectSpoken(const QStringList& texts, qsizetype mark, const QString& when, int timeoutMs = 10000)
    {
        const QString expected = texts.join(u" … "_s);
        const bool said = QTest::qWaitFor(
            [&] {
                const QString spoken = m_orca->spokenSince(mark);
                qsizetype from = 0;
                for (const QString& text : texts) {
                    from = spoken.indexOf(text, from);
                    if (from < 0)
                        return false;
                    from += text.size();
                }
                return true;
            },
            timeoutMs);
        if (!said)
            QFAIL(qPrintable(
                u"%1: Orca did not say \"%2\"; it said: %3"_s.arg(when, expected, m_orca->spokenSince(mark))));
    }
    // Fails unless every focus change the listener heard from `mark` on was to a named element on the screen.
    static void expectOnlyNamedShowingFocus(const VeyraAppRun& app, qsizetype mark, const QString& when)
    {
        const QStringList changes = app.focusChanges().mid(mark);
        for (const QString& change : changes) {
            const QStringList fields = change.split(u'\t');
            const bool named = fields.size() > 1 && !fields.at(1).trimmed().isEmpty();
            const bool showing = fields.size() > 2 && fields.at(2) == u"showing"_s;
            if (!named || !showing)
                QFAIL(qPrintable(u"%1: the focus went to \"%2\" (all: %3)"_s.arg(when, change, changes.join(u"; "_s))));
        }
    }

// A step of a test function: a helper's failure ends the function there.
#define STEP(...)                                                                                                      \
    do {                                                                                                               \
        __VA_ARGS__;                                                                                                   \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

    // Opens the legal sheet named `sheet` from the focused link of that name by Space, and checks what is said and
    // focused; then reads it by Down alone until `lastLine` is said, and closes it by Escape.
    void openAndReadLegalSheet(VeyraAppRun& app, const QString& sheet, const QString& lastLine, const QString& from)
    {
        const QString when = sheet + u" from "_s + from;
        AccessibilityActions::Reader reader;
        QStringList passed;
        for (int tabs = 0; tabs < 30 && reader.focused(app.pid()).name != sheet; ++tabs) {
            passed.append(reader.focused(app.pid()).name);
            AppDesktopDriver::key(u"Tab"_s);
            QTest::qWait(100);
        }
        QVERIFY2(reader.focused(app.pid()).name == sheet,
            qPrintable(u"Tab does not reach \"%1\", only %2"_s.arg(sheet, passed.join(u", "_s))));
        qsizetype mark = m_orca->mark();
        const qsizetype focusMark = app.focusChanges().size();
        AppDesktopDriver::key(u"space"_s);
        STEP(expectSpoken({ sheet + u" dialog"_s, u"Close push button"_s }, mark, when));
        QVERIFY2(QTest::qWaitFor([&] { return reader.focused(app.pid()).name == u"Close"_s; }, 5000),
            qPrintable(when + u": the focus is on \""_s + reader.focused(app.pid()).name + u"\""_s));
        STEP(expectOnlyNamedShowingFocus(app, focusMark, when));

        // Down alone, from the close button to the last paragraph, line by line.
        mark = m_orca->mark();
        // Each press once the last line was said, as a listener goes on: not cutting Orca short.
        for (int presses = 0; presses < 200 && !m_orca->spokenSince(mark).contains(lastLine); ++presses) {
            const qsizetype before = m_orca->mark();
            AppDesktopDriver::key(u"Down"_s);
            (void)QTest::qWaitFor([&] { return m_orca->mark() > before; }, 1500);
        }
        STEP(expectSpoken({ lastLine }, mark, when + u", read by Down"_s, 3000));
        QVERIFY2(!m_orca->spokenSince(mark).contains(u"blank"_s), qPrintable(when + u": Down read a blank line"_s));

        // Escape closes it, and the focus goes straight back to the link.
        mark = m_orca->mark();
        const qsizetype closingMark = app.focusChanges().size();
        AppDesktopDriver::key(u"Escape"_s);
        STEP(expectSpoken({ sheet + u" push button"_s }, mark, when + u", closed"_s));
        QVERIFY2(QTest::qWaitFor([&] { return reader.focused(app.pid()).name == sheet; }, 5000),
            qPrintable(when + u", closed: the focus is on \""_s + reader.focused(app.pid()).name + u"\""_s));
        STEP(expectOnlyNamedShowingFocus(app, closingMark, when + u", closed"_s));
        QVERIFY2(!m_orca->spokenSince(mark).contains(u"layered pane"_s),
            qPrintable(when + u", closed: Orca said "_s + m_orca->spokenSince(mark)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        m_orca = std::make_unique<OrcaSession>();
        REQUIRE_INSTALLED(m_orca->start(), "Orca");
    }
    void cleanupTestCase()
    {
        m_orca.reset();
    }

    void legalSheetsFromOnboardingAreSpokenAndRead()
    {
        VeyraAppRun app;
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        const qsizetype mark = m_orca->mark();
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        STEP(expectSpoken({ u"Know When You're Being Recorded heading"_s }, mark, u"at first launch"_s));
        STEP(openAndReadLegalSheet(app, u"Privacy Policy"_s, u"Contact: "_s, u"onboarding"_s));
        STEP(openAndReadLegalSheet(app, u"Terms of Service"_s, u"Full terms available at"_s, u"onboarding"_s));
        qInfo().noquote() << u"Orca said:\n  "_s + m_orca->spoken().mid(mark).join(u"\n  "_s);
        QVERIFY(app.stop());
    }

    void historyAndLegalSheetsFromSettingsAreSpokenAndRead()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        NamedProcess noteTaker(app);
        QVERIFY(noteTaker.start());
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        const qsizetype start = m_orca->mark();
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        STEP(expectSpoken({ u"Bot Detected in"_s }, start, u"when the finding's panel appears"_s, 20000));
        AccessibilityActions::Reader reader;

        // The history sheet, on its first open, then its entry by Tab.
        qsizetype mark = m_orca->mark();
        QVERIFY(desktop.activate());
        STEP(expectSpoken({ u"Monitoring toggle check box"_s }, mark, u"when the popover opens"_s));
        QVERIFY2(AppDesktopDriver::tabTo(app.pid(), u"View detection history"_s),
            "Tab does not reach \"View detection history\"");
        mark = m_orca->mark();
        qsizetype focusMark = app.focusChanges().size();
        AppDesktopDriver::key(u"space"_s);
        STEP(expectSpoken({ u"Detection History dialog"_s, u"Done push button"_s }, mark,
            u"when the history opens the first time"_s));
        STEP(expectOnlyNamedShowingFocus(app, focusMark, u"when the history opens"_s));
        mark = m_orca->mark();
        AppDesktopDriver::key(u"Tab"_s);
        STEP(expectSpoken({ u"Otter.ai, "_s }, mark, u"on the history's entry"_s));
        QVERIFY2(QTest::qWaitFor([&] { return reader.focused(app.pid()).name.startsWith(u"Otter.ai, "_s); }, 5000),
            qPrintable(u"the focus is on \""_s + reader.focused(app.pid()).name + u"\", not on the entry"_s));
        mark = m_orca->mark();
        focusMark = app.focusChanges().size();
        AppDesktopDriver::key(u"Escape"_s);
        STEP(expectSpoken({ u"View detection history push button"_s }, mark, u"when the history closes"_s));
        QVERIFY2(QTest::qWaitFor([&] { return reader.focused(app.pid()).name == u"View detection history"_s; }, 5000),
            qPrintable(u"the focus is on \""_s + reader.focused(app.pid()).name + u"\" after the history closed"_s));
        STEP(expectOnlyNamedShowingFocus(app, focusMark, u"when the history closes"_s));

        // The settings window's About tab, and its two legal sheets.
        QVERIFY2(AppDesktopDriver::tabTo(app.pid(), u"Open settings"_s), "Tab does not reach \"Open settings\"");
        AppDesktopDriver::key(u"space"_s);
        QVERIFY2(QTest::qWaitFor([] { return DesktopWindows::visibleWindows(u"Veyra Settings"_s).size() == 1; }, 5000),
            "no settings window");
        QVERIFY2(QTest::qWaitFor([&] { return reader.focused(app.pid()).name == u"General"_s; }, 5000),
            qPrintable(u"the focus is on \""_s + reader.focused(app.pid()).name + u"\", not on the General tab"_s));
        const AccessibilityActions::Control about = reader.waitFor(app.pid(), u"About"_s, u"page tab"_s);
        QVERIFY2(!about.isNull(), "no About tab");
        QCOMPARE(reader.activate(about), QString());
        STEP(openAndReadLegalSheet(app, u"Privacy Policy"_s, u"Contact: "_s, u"settings"_s));
        STEP(openAndReadLegalSheet(app, u"Terms of Service"_s, u"Full terms available at"_s, u"settings"_s));
        qInfo().noquote() << u"Orca said:\n  "_s + m_orca->spoken().mid(start).join(u"\n  "_s);
        noteTaker.end();
        QVERIFY(app.stop());
    }
};

RIG_TEST_MAIN(tst_AppSheetsWithOrca)
#include "tst_AppSheetsWithOrca.moc"
