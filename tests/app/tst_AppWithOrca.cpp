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

// What a screen-reader user hears from the real program: Orca runs in the rig's session and its speech is read from
// its debug log, at first launch and at onboarding's step changes, when the finding's panel appears, when the popover
// and the settings window open, and on each settings tab. The other places of a walk are tst_AppPlacesWithOrca's.
class tst_AppWithOrca : public QObject {
    Q_OBJECT

    std::unique_ptr<OrcaSession> m_orca;

    // Fails with what Orca said since `mark` unless it said `text`.
    void expectSpoken(const QString& text, qsizetype mark, const QString& when, int timeoutMs = 10000)
    {
        if (const QString failure = OrcaRig::unsaid(*m_orca, text, mark, timeoutMs); !failure.isEmpty())
            QFAIL(qPrintable(when + u": "_s + failure));
    }

// A step of a test function: a helper's failure ends the function there.
#define STEP_SPOKEN(...)                                                                                               \
    do {                                                                                                               \
        expectSpoken(__VA_ARGS__);                                                                                     \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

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

    void firstLaunchAndOnboardingStepsAreSpoken()
    {
        VeyraAppRun app;
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        qsizetype mark = m_orca->mark();
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        // The welcome step's heading has the focus as the window opens.
        STEP_SPOKEN(u"Know When You're Being Recorded heading"_s, mark, u"at first launch"_s);

        // Each step change is said by the new step's heading, which takes the focus.
        const struct {
            QString button;
            QString heading;
        } steps[] = {
            { u"See How It Works"_s, u"Your Data Never Leaves This Computer heading"_s },
            { u"Continue to Setup"_s, u"Calendar Bot Detection heading"_s },
        };
        AccessibilityActions::Reader reader;
        for (const auto& step : steps) {
            for (int tabs = 0; tabs < 10 && reader.focused(app.pid()).name != step.button; ++tabs) {
                AppDesktopDriver::key(u"Tab"_s);
                QTest::qWait(100);
            }
            QVERIFY2(reader.focused(app.pid()).name == step.button,
                qPrintable(u"Tab does not reach \"%1\""_s.arg(step.button)));
            mark = m_orca->mark();
            AppDesktopDriver::key(u"space"_s);
            STEP_SPOKEN(step.heading, mark, u"after \""_s + step.button + u"\""_s);
        }
        QVERIFY(app.stop());
    }

    void findingsPopoverAndSettingsAreSpoken()
    {
        VeyraAppRun app;
        app.writeOnboardingDone();
        NamedProcess noteTaker(app);
        QVERIFY(noteTaker.start());
        TrayDesktop desktop(TrayDesktop::WindowManager::openbox);
        qsizetype mark = m_orca->mark();
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));

        // The panel is spoken as it appears, though it never takes the focus.
        STEP_SPOKEN(u"Bot Detected in"_s, mark, u"when the finding's panel appears"_s, 20000);
        STEP_SPOKEN(u"Otter.ai"_s, mark, u"when the finding's panel appears"_s);

        // The popover: its first control, which has the focus.
        mark = m_orca->mark();
        QVERIFY(desktop.activate());
        STEP_SPOKEN(u"Monitoring toggle check box"_s, mark, u"when the popover opens"_s);

        // The settings window from the popover's button, by keys: its first tab has the focus.
        AccessibilityActions::Reader reader;
        QVERIFY2(AppDesktopDriver::tabTo(app.pid(), u"Open settings"_s), "Tab does not reach \"Open settings\"");
        mark = m_orca->mark();
        AppDesktopDriver::key(u"space"_s);
        STEP_SPOKEN(u"General page tab"_s, mark, u"when the settings window opens"_s);

        // Each tab is said as Right moves the focus to it.
        QVERIFY2(QTest::qWaitFor([&] { return reader.focused(app.pid()).name == u"General"_s; }, 5000),
            qPrintable(u"the focus is on \""_s + reader.focused(app.pid()).name + u"\", not on the General tab"_s));
        for (const QString& tab : { u"Detection"_s, u"Objection"_s, u"About"_s }) {
            mark = m_orca->mark();
            AppDesktopDriver::key(u"Right"_s);
            QVERIFY(QTest::qWaitFor([&] { return reader.focused(app.pid()).name == tab; }, 5000));
            STEP_SPOKEN(tab + u" page tab"_s, mark, u"on the "_s + tab + u" tab"_s);
        }

        // The settings window closed by Escape, the popover opened again: a new window, whose first control has the
        // focus and is said again.
        AppDesktopDriver::key(u"Escape"_s);
        QVERIFY2(QTest::qWaitFor([] { return DesktopWindows::visibleWindows(u"Veyra Settings"_s).isEmpty(); }, 5000),
            "Escape does not close the settings window");
        QVERIFY(app.isRunning());
        mark = m_orca->mark();
        QVERIFY(desktop.activate());
        STEP_SPOKEN(u"Monitoring toggle check box"_s, mark, u"when the popover opens again"_s);
        QVERIFY2(QTest::qWaitFor([&] { return reader.focused(app.pid()).name == u"Monitoring toggle"_s; }, 5000),
            qPrintable(u"the focus is on \""_s + reader.focused(app.pid()).name + u"\" in the popover opened again"_s));
        qInfo().noquote() << u"Orca said:\n  "_s + m_orca->spoken().join(u"\n  "_s);
        noteTaker.end();
        QVERIFY(app.stop());
    }
};

RIG_TEST_MAIN(tst_AppWithOrca)
#include "tst_AppWithOrca.moc"
