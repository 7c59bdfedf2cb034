#include "app/AppDesktopDriver.h"
#include "app/OrcaSession.h"
#include "integration/support/AccessibilityActions.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QTest>

using namespace Qt::StringLiterals;
using AppDesktopDriver::TrayDesktop;
using OrcaRig::OrcaSession;

// Where a screen-reader user is, as Orca says it of the real program: the popover's status and its finding, the
// settings window's name and its selected tab, the focus back on "Check for Updates…" after the update answer, the
// Calendar Access window's message, and each confirmation as it appears, without the focus moving. Beside Orca the
// run's focus listener hears every focus change: each on a named element that shows inside its window.
class tst_AppPlacesWithOrca : public QObject {
    Q_OBJECT

    std::unique_ptr<OrcaSession> m_orca;
    AccessibilityActions::Reader m_reader;

// A step of a test function: a helper's failure ends the function there.
#define STEP_SPOKEN(...)                                                                                               \
    do {                                                                                                               \
        const QString failure = m_orca->expect(__VA_ARGS__);                                                           \
        if (!failure.isEmpty())                                                                                        \
            QFAIL(qPrintable(failure));                                                                                \
    } while (false)

    // Waits until the element of that name has the keyboard focus.
    bool waitForFocus(const VeyraAppRun& app, const QString& name, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return m_reader.focused(app.pid()).name == name; }, timeoutMs);
    }
    QString focusedName(const VeyraAppRun& app)
    {
        return m_reader.focused(app.pid()).name;
    }
    // Presses Tab until the element of that name has the focus; empty then, else the names Tab passed.
    QString tabTo(const VeyraAppRun& app, const QString& name)
    {
        QStringList passed;
        for (int tabs = 0; tabs < 25 && focusedName(app) != name; ++tabs) {
            const QString before = focusedName(app);
            AppDesktopDriver::key(u"Tab"_s);
            (void)QTest::qWaitFor([&] { return focusedName(app) != before; }, 3000);
            passed.append(focusedName(app));
        }
        if (focusedName(app) == name)
            return {};
        return u"Tab does not reach \"%1\": %2"_s.arg(name, passed.join(u", "_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        m_orca = std::make_unique<OrcaSession>();
        REQUIRE_INSTALLED(m_orca->start(), "Orca");
        QVERIFY(m_reader.isConnected());
    }
    void cleanupTestCase()
    {
        m_orca.reset();
    }

    // Onboarding's steps are said by their headings, each step change once and with nothing nameless between, and
    // calendar access allowed from its step is confirmed aloud. The focus never lands on the sliding steps' stack
    // (a nameless "layered pane") nor on a heading still outside the window.
    void onboardingStepsAndCalendarGrantAreSpoken()
    {
        VeyraAppRun app;
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        const qsizetype start = m_orca->mark();
        qsizetype mark = start;
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        STEP_SPOKEN(u"Know When You're Being Recorded heading"_s, mark, u"at first launch"_s, 20000);
        const struct {
            QString button;
            QString heading;
        } steps[] = {
            { u"See How It Works"_s, u"Your Data Never Leaves This Computer heading"_s },
            { u"Continue to Setup"_s, u"Calendar Bot Detection heading"_s },
        };
        for (const auto& step : steps) {
            QCOMPARE(tabTo(app, step.button), QString());
            mark = m_orca->mark();
            AppDesktopDriver::key(u"space"_s);
            STEP_SPOKEN(step.heading, mark, u"after \""_s + step.button + u"\""_s);
            QVERIFY(waitForFocus(app, step.heading.chopped(u" heading"_s.size())));
            QCOMPARE(m_orca->count(step.heading, mark), 1);
        }
        QVERIFY2(m_orca->count(u"layered pane"_s, start) == 0, qPrintable(m_orca->spokenSince(start)));
        const QString stray = app.strayFocus();
        QVERIFY2(stray.isEmpty(), qPrintable(u"a focus change on an element not there: "_s + stray));

        QCOMPARE(tabTo(app, u"Allow read-only calendar access"_s), QString());
        AppDesktopDriver::key(u"space"_s);
        const AccessibilityActions::Control allow
            = m_reader.waitFor(app.pid(), u"Allow Full Access"_s, u"push button"_s, 10000);
        QVERIFY2(!allow.isNull(), qPrintable(m_reader.names(app.pid()).join(u", "_s)));
        mark = m_orca->mark();
        QCOMPARE(m_reader.activate(allow), QString());
        STEP_SPOKEN(u"Calendar Access Granted"_s, mark, u"when calendar access is granted in onboarding"_s);
        QVERIFY(app.stop());
    }

    // The popover says its status as it opens and its finding is a stop of the Tab order; the settings window says
    // its name before its first tab; a tab chosen by keys is said to be selected, and Tab goes from it into its page;
    // the update answer closed by Escape leaves the focus, and Orca, on "Check for Updates…".
    void popoverSettingsTabsAndUpdateAnswer()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        NamedProcess noteTaker(app);
        QVERIFY(noteTaker.start());
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        qsizetype mark = m_orca->mark();
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        STEP_SPOKEN(u"Bot Detected in"_s, mark, u"when the finding's panel appears"_s, 20000);

        mark = m_orca->mark();
        QVERIFY(desktop.activate());
        STEP_SPOKEN(u"1 Bot Detected"_s, mark, u"when the popover opens"_s);
        STEP_SPOKEN(u"Monitoring toggle check box"_s, mark, u"when the popover opens"_s);
        QVERIFY2(waitForFocus(app, u"Monitoring toggle"_s), qPrintable(focusedName(app)));

        // Tab reaches the finding's row, which is said, on its way to "Open settings".
        bool onRow = false;
        QStringList passed;
        for (int tabs = 0; tabs < 20 && !onRow; ++tabs) {
            mark = m_orca->mark();
            const QString before = focusedName(app);
            AppDesktopDriver::key(u"Tab"_s);
            (void)QTest::qWaitFor([&] { return focusedName(app) != before; }, 3000);
            passed.append(focusedName(app));
            onRow = passed.constLast().startsWith(u"Otter.ai, "_s);
        }
        QVERIFY2(onRow, qPrintable(u"Tab does not reach the finding: "_s + passed.join(u", "_s)));
        STEP_SPOKEN(u"Otter.ai"_s, mark, u"on the finding's row"_s);
        QCOMPARE(tabTo(app, u"Open settings"_s), QString());

        // The window's name first, then its first tab.
        mark = m_orca->mark();
        AppDesktopDriver::key(u"space"_s);
        STEP_SPOKEN(u"General page tab"_s, mark, u"when the settings window opens"_s);
        const QStringList opening = m_orca->spoken().mid(mark);
        const qsizetype named = opening.indexOf(QRegularExpression(u".*Veyra Settings.*"_s));
        const qsizetype tab = opening.indexOf(QRegularExpression(u".*General page tab.*"_s));
        QVERIFY2(named >= 0 && named < tab,
            qPrintable(u"the window's name is not said before its tab: "_s + opening.join(u" | "_s)));
        QVERIFY2(waitForFocus(app, u"General"_s), qPrintable(focusedName(app)));

        // Right moves the focus to a tab, Space selects it: said, and on the bus the tabs' selected states change.
        mark = m_orca->mark();
        AppDesktopDriver::key(u"Right"_s);
        STEP_SPOKEN(u"Detection page tab"_s, mark, u"on Right from the General tab"_s);
        mark = m_orca->mark();
        AppDesktopDriver::key(u"space"_s);
        STEP_SPOKEN(u"selected"_s, mark, u"on Space on the Detection tab"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_reader.find(app.pid(), u"Detection"_s, u"page tab"_s).has(AccessibilityActions::selected), 5000);
        QVERIFY(!m_reader.find(app.pid(), u"General"_s, u"page tab"_s).has(AccessibilityActions::selected));

        // Tab goes into the page that shows, Shift+Tab back to its tab.
        AppDesktopDriver::key(u"Tab"_s);
        QVERIFY(QTest::qWaitFor([&] { return m_reader.focused(app.pid()).role != u"page tab"_s; }, 5000));
        const AccessibilityActions::Control inPage = m_reader.focused(app.pid());
        QVERIFY2(!inPage.isNull() && inPage.window == u"Veyra Settings"_s, qPrintable(inPage.name));
        mark = m_orca->mark();
        AppDesktopDriver::key(u"shift+Tab"_s);
        STEP_SPOKEN(u"Detection page tab"_s, mark, u"on Shift+Tab from the Detection page"_s);

        // Back on General, to the update check: its answer closed by Escape gives the focus back to the button.
        AppDesktopDriver::key(u"Left"_s);
        QVERIFY2(waitForFocus(app, u"General"_s), qPrintable(focusedName(app)));
        mark = m_orca->mark();
        AppDesktopDriver::key(u"space"_s);
        STEP_SPOKEN(u"selected"_s, mark, u"on Space on the General tab"_s);
        QCOMPARE(tabTo(app, u"Check for Updates\u2026"_s), QString());
        mark = m_orca->mark();
        AppDesktopDriver::key(u"space"_s);
        STEP_SPOKEN(u"OK push button"_s, mark, u"when the update answer opens"_s);
        mark = m_orca->mark();
        AppDesktopDriver::key(u"Escape"_s);
        STEP_SPOKEN(u"Check for Updates"_s, mark, u"after Escape on the update answer"_s);
        QVERIFY2(waitForFocus(app, u"Check for Updates\u2026"_s), qPrintable(focusedName(app)));
        QVERIFY2(!DesktopWindows::visibleWindows(u"Veyra Settings"_s).isEmpty(), "Escape closed the settings window");

        const QString stray = app.strayFocus();
        QVERIFY2(stray.isEmpty(), qPrintable(u"a focus change on an element not there: "_s + stray));
        qInfo().noquote() << u"Orca said:\n  "_s + m_orca->spoken().join(u"\n  "_s);
        noteTaker.end();
        QVERIFY(app.stop());
    }

    // The popover's objection tile: the toast "Objection Filed" is said as it appears, and the focus stays on the
    // tile.
    void objectionToastIsSpokenWhereTheFocusIs()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        NamedProcess noteTaker(app);
        QVERIFY(noteTaker.start());
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        const qsizetype launched = m_orca->mark();
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        STEP_SPOKEN(u"Bot Detected in"_s, launched, u"when the finding's panel appears"_s, 20000);
        QVERIFY(desktop.activate());
        QVERIFY2(waitForFocus(app, u"Monitoring toggle"_s), qPrintable(focusedName(app)));
        QCOMPARE(tabTo(app, u"Object to AI recording"_s), QString());

        const qsizetype mark = m_orca->mark();
        AppDesktopDriver::key(u"space"_s);
        STEP_SPOKEN(u"Objection Filed"_s, mark, u"when the objection toast appears"_s);
        QCOMPARE(focusedName(app), u"Object to AI recording"_s);
        // The toast goes after a few seconds: it was said once while it showed.
        QVERIFY2(
            QTest::qWaitFor([&] { return m_reader.names(app.pid()).filter(u"Objection Filed"_s).isEmpty(); }, 15000),
            "the toast stays");
        QCOMPARE(m_orca->count(u"Objection Filed"_s, mark), 1);

        const QString stray = app.strayFocus();
        QVERIFY2(stray.isEmpty(), qPrintable(u"a focus change on an element not there: "_s + stray));
        noteTaker.end();
        QVERIFY(app.stop());
    }

    // The Calendar Access window says its message with its first button as it opens, and "Calendar access granted!"
    // when the question is answered.
    void calendarAccessWindowSaysItsMessageAndTheAnswer()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        QVERIFY(desktop.activate());
        QVERIFY2(waitForFocus(app, u"Monitoring toggle"_s), qPrintable(focusedName(app)));
        QCOMPARE(tabTo(app, u"Allow read-only calendar access"_s), QString());

        const qsizetype opened = m_orca->mark();
        qsizetype mark = opened;
        AppDesktopDriver::key(u"space"_s);
        STEP_SPOKEN(u"Click Allow Full Access in the dialog to let Veyra scan your calendars for bot attendees."_s,
            mark, u"when the Calendar Access window opens"_s);

        const AccessibilityActions::Control allow
            = m_reader.waitFor(app.pid(), u"Allow Full Access"_s, u"push button"_s, 10000);
        QVERIFY2(!allow.isNull(), qPrintable(m_reader.names(app.pid()).join(u", "_s)));
        mark = m_orca->mark();
        QCOMPARE(m_reader.activate(allow), QString());
        STEP_SPOKEN(u"Calendar access granted!"_s, mark, u"when calendar access is granted"_s);
        QCOMPARE(m_orca->count(u"Click Allow Full Access in the dialog"_s, opened), 1);

        const QString stray = app.strayFocus();
        QVERIFY2(stray.isEmpty(), qPrintable(u"a focus change on an element not there: "_s + stray));
        QVERIFY(app.stop());
    }
};

RIG_TEST_MAIN(tst_AppPlacesWithOrca)
#include "tst_AppPlacesWithOrca.moc"
