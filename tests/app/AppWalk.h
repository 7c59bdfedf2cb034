#pragma once

// Every window of the real program worked one way only, as a user who cannot use the other ways does: by a screen
// reader's actions alone (each control found by its role and accessible name, then its "Press" or "Toggle" done over
// the accessibility bus), or by Tab, Space and Return alone (keys from outside, the focus read back from the bus).
// No mouse. From a fresh start: onboarding from the first step to the finish, the popover's objections, dismissal,
// share, history and settings buttons with a note-taker running and a bot invited to a meeting, and every tab, switch
// and radio button of the settings window. What each control did is read back through our own accessibility reader
// and from the files the program keeps. Each tst_AppBy*.cpp runs this with one way of working.

#include "app/AppDesktopDriver.h"
#include "app/WalkStep.h"
#include "integration/support/AccessibilityActions.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/EdsFixture.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "model/ObjectionRecord.h"
#include "state/ObjectionTemplates.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using AccessibilityActions::Control;

namespace AppWalk {

enum class Drive { accessibilityActions, keyboard };

inline QDateTime minutesFromNow(int minutes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC).addSecs(qint64(minutes) * 60);
}

// The program's stored settings file as JSON.
inline QJsonObject storedDefaults(const VeyraAppRun& app)
{
    QFile file(app.defaultsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline std::optional<bool> storedBool(const VeyraAppRun& app, const QString& key)
{
    const QJsonValue value = storedDefaults(app).value(key).toObject().value(u"value"_s);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

inline QList<ObjectionRecord> storedObjections(const VeyraAppRun& app)
{
    const QJsonObject entry = storedDefaults(app).value(u"objectionLog"_s).toObject();
    if (entry.isEmpty())
        return {};
    return ObjectionRecord::decode(QByteArray::fromBase64(entry.value(u"value"_s).toString().toLatin1()))
        .value_or(QList<ObjectionRecord>());
}

inline QString calendarAnswer(const VeyraAppRun& app)
{
    QFile file(app.configDir() + u"/Veyra/calendar-access.json"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QString clipboard()
{
    return DesktopWindows::run(u"xclip"_s, { u"-o"_s, u"-selection"_s, u"clipboard"_s });
}

} // namespace AppWalk

class tst_AppWalk : public QObject {
    Q_OBJECT

public:
    explicit tst_AppWalk(AppWalk::Drive drive)
        : m_drive(drive)
    { }

private:
    AppWalk::Drive m_drive;
    QString m_prefix;
    std::unique_ptr<VeyraAppRun> m_app;
    std::unique_ptr<AppDesktopDriver::TrayDesktop> m_desktop;
    std::unique_ptr<EdsFixture> m_eds;
    std::unique_ptr<NamedProcess> m_noteTaker;
    std::unique_ptr<AccessibilityActions::Reader> m_reader;
    bool m_broken = false; // a part failed: the parts after it start where it left the program

    qint64 pid() const { return m_app->pid(); }
    bool byKeys() const { return m_drive == AppWalk::Drive::keyboard; }

    // The window of that title as the screen shows it (the whole screen when it is not found), kept among the
    // artifacts.
    void screenshot(const QString& title, const QString& name)
    {
        QTest::qWait(400); // entrances and transitions end
        const QStringList windows = DesktopWindows::visibleWindows(title);
        if (windows.isEmpty()) {
            AppDesktopDriver::screenshot(m_prefix + name);
            return;
        }
        QProcess::execute(u"import"_s,
            { u"-display"_s, qEnvironmentVariable("DISPLAY"), u"-window"_s, windows.constLast(),
                AppDesktopDriver::screenshotDir() + u'/' + m_prefix + name + u".png"_s });
    }

    // What shows now, written out whole (a failure message is cut short): the message then says where to look.
    QString shown()
    {
        qInfo().noquote() << u"Shown now:\n  "_s + m_reader->names(pid()).join(u"\n  "_s);
        AppDesktopDriver::screenshot(m_prefix + u"failure"_s);
        return u"see the list above"_s;
    }

    // The showing, enabled element of that name and role, once it is there.
    Control waitForEnabled(const QString& name, const QString& role, int timeoutMs = 15000)
    {
        Control control;
        (void)QTest::qWaitFor(
            [&] {
                control = m_reader->find(pid(), name, role);
                return !control.isNull() && control.has(AccessibilityActions::enabled);
            },
            timeoutMs);
        return control;
    }

    // An enabled control of that name (and role, when given) in a window on the screen (of that title, when given), in
    // view or scrolled out of it: visible first.
    Control reachable(const QString& name, const QString& role, const QString& window = {})
    {
        Control away;
        for (const Control& control : m_reader->controls(pid(), window)) {
            if (control.windowShowing && control.name == name && (role.isEmpty() || control.role == role)
                && control.has(AccessibilityActions::enabled) && control.has(AccessibilityActions::focusable)) {
                if (control.has(AccessibilityActions::visible))
                    return control;
                if (away.isNull())
                    away = control;
            }
        }
        return away;
    }

    // How many controls of that name (and role, when given) the window of that title (any, when not given) shows.
    qsizetype namesakes(const QString& name, const QString& role, const QString& window)
    {
        const QList<Control> controls = m_reader->controls(pid(), window);
        return std::count_if(controls.cbegin(), controls.cend(), [&](const Control& control) {
            return control.windowShowing && control.name == name && (role.isEmpty() || control.role == role);
        });
    }

    // Keys go where the focus is: the window of that control must be the active one. The window manager gives
    // windows the focus as they come up; Tab alone cannot move it between windows. A tab bar is one stop, at its
    // current tab: Right moves on from there to the other tabs.
    bool tabTo(const Control& target)
    {
        for (int i = 0; i < 60; ++i) {
            const Control now = m_reader->focused(pid());
            if (now.name == target.name && now.role == target.role && now.window == target.window)
                return true;
            const bool inItsBar
                = target.role == u"page tab"_s && now.role == target.role && now.window == target.window;
            AppDesktopDriver::key(inItsBar ? u"Right"_s : u"Tab"_s);
            QTest::qWait(80);
        }
        return false;
    }

    // Works the control the one way of this walk: its press or toggle action, or Tab to it and `key`. `window` names
    // the window it is in where another window may show a control of the same name (the finding banner's "Close").
    void press(const QString& name, const QString& role, const QString& key = u"space"_s, const QString& window = {})
    {
        // There at all, in view or scrolled out of it.
        Control control;
        (void)QTest::qWaitFor(
            [&] {
                control = reachable(name, role, window);
                return !control.isNull();
            },
            15000);
        if (control.isNull())
            QFAIL(qPrintable(u"no enabled \"%1\" (%2): %3"_s.arg(name, role, shown())));
        // Scrolled out of its view, a screen reader moves its focus there first, which must bring it into view.
        if (!control.has(AccessibilityActions::visible) && !byKeys()) {
            QVERIFY(m_reader->doAction(control.element, u"SetFocus"_s));
            if (waitForEnabled(name, role, 3000).isNull())
                QFAIL(qPrintable(
                    u"\"%1\" (%2) is out of view, and moving the focus to it does not bring it into view"_s.arg(
                        name, role)));
        }
        // A step that is leaving stays on the bus until its exit ends, with its controls disabled but said to be
        // enabled, and so named like the entering step's: the control meant is the one left once the other is gone.
        (void)QTest::qWaitFor([&] { return namesakes(name, role, window) < 2; }, 3000);
        (void)QTest::qWaitFor(
            [&] {
                control = reachable(name, role, window);
                return !control.isNull();
            },
            5000);
        if (byKeys()) {
            if (!tabTo(control))
                if (!tabTo(control))
                    QFAIL(qPrintable(u"Tab never reaches \"%1\" (%2); the focus stays on \"%3\""_s.arg(
                        name, role, m_reader->focused(pid()).name)));
            AppDesktopDriver::key(key);
            // Wherever the press leaves the focus in our windows, it is on something showing and named.
            QTest::qWait(300);
            const Control now = m_reader->focused(pid());
            if (!now.isNull() && (!now.has(AccessibilityActions::showing) || now.name.isEmpty()))
                QFAIL(qPrintable(u"after \"%1\" the focus is on an element %2 (%3 in \"%4\")"_s.arg(
                    name, now.name.isEmpty() ? u"without a name"_s : u"that is not showing"_s, now.role, now.window)));
        } else {
            const QString failed = m_reader->activate(control);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
    }

    bool showing(const QString& name, const QString& role = {}, const QString& window = {})
    {
        return !m_reader->find(pid(), name, role, window).isNull();
    }

    void waitForShown(const QString& name, const QString& role = {}, int timeoutMs = 10000)
    {
        if (m_reader->waitFor(pid(), name, role, timeoutMs).isNull())
            QFAIL(qPrintable(u"\"%1\" does not show: %2"_s.arg(name, shown())));
    }

    void waitForGone(const QString& name, const QString& role = {}, int timeoutMs = 10000)
    {
        if (!QTest::qWaitFor([&] { return !showing(name, role); }, timeoutMs))
            QFAIL(qPrintable(u"\"%1\" still shows: %2"_s.arg(name, shown())));
    }

    // Works a switch and checks that it moved and that what it sets was stored so.
    void flipSwitch(const QString& name, const std::function<std::optional<bool>()>& stored)
    {
        const Control before = reachable(name, u"check box"_s);
        if (before.isNull())
            QFAIL(qPrintable(u"no switch \"%1\": %2"_s.arg(name, shown())));
        const bool was = before.has(AccessibilityActions::checked);
        press(name, u"check box"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(reachable(name, u"check box"_s).has(AccessibilityActions::checked) == !was,
            qPrintable(u"\"%1\" did not move"_s.arg(name)), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(stored() == std::optional<bool>(!was),
            qPrintable(u"\"%1\" was not stored as %2: %3"_s.arg(name, !was ? u"on"_s : u"off"_s,
                QString::fromUtf8(QJsonDocument(AppWalk::storedDefaults(*m_app)).toJson(QJsonDocument::Compact)))),
            5000);
    }
    void flipSwitch(const QString& name, const QString& key)
    {
        flipSwitch(name, [this, key] { return AppWalk::storedBool(*m_app, key); });
    }

    // The legal sheet over that window goes on its Close at once. The finding banner that the first scan puts up
    // has a "Close" of its own: the sheet's is the one in that window.
    void closeLegalSheet(const QString& window)
    {
        STEP(press(u"Close"_s, u"push button"_s, u"space"_s, window));
        if (!QTest::qWaitFor([&] { return !showing(u"Close"_s, u"push button"_s, window); }, 2000))
            QFAIL(qPrintable(u"the legal sheet does not close on its Close: "_s + shown()));
    }

    // The open legal sheet's text scrolls by keys (Page Down) until its last paragraph shows.
    void reachLastParagraph(const QString& window)
    {
        const auto last = [&] {
            Control found;
            for (const Control& control : m_reader->controls(pid(), window))
                if (control.role == u"paragraph"_s)
                    found = control;
            return found;
        };
        if (last().isNull())
            QFAIL(qPrintable(u"the legal sheet shows no paragraph: "_s + shown()));
        for (int i = 0; i < 40 && !last().has(AccessibilityActions::showing); ++i) {
            AppDesktopDriver::key(u"Next"_s);
            QTest::qWait(100);
        }
        if (!last().has(AccessibilityActions::showing))
            QFAIL(qPrintable(u"Page Down never brings the legal sheet's last paragraph into view: "_s + shown()));
    }

    // The tray item's activation toggles the popover: a popover already open closes on it.
    void openPopover(const QString& waitingFor)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(m_desktop->activate());
            if (!m_reader->waitFor(pid(), waitingFor, {}, 5000).isNull())
                return;
        }
        QFAIL(qPrintable(u"the popover shows no \"%1\": %2"_s.arg(waitingFor, shown())));
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        m_prefix = byKeys() ? u"app-walk-keys-"_s : u"app-walk-actions-"_s;
        // Off, so that onboarding's own button switches it on; the rig's Qt programs are on the bus all the same.
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        m_reader = std::make_unique<AccessibilityActions::Reader>();
        QVERIFY(m_reader->isConnected());

        // A bot invited to a meeting in an hour, for the popover's calendar row.
        m_eds = std::make_unique<EdsFixture>();
        const QDateTime start = AppWalk::minutesFromNow(60);
        const QString me = u"mailto:me@example.com"_s;
        QVERIFY(!m_eds
                     ->addLocalCalendar(u"Walk "_s + QString::number(QCoreApplication::applicationPid()),
                         { { u"planning@walk.example"_s, u"Planning"_s, start, start.addSecs(1800), false, {}, me,
                             { { me, u"Me"_s, u"ACCEPTED"_s, {} },
                                 { u"mailto:fred@fireflies.ai"_s, u"Fred"_s, u"NEEDS-ACTION"_s, {} } },
                             {} } },
                         u"me@example.com"_s)
                     .isEmpty());

        m_app = std::make_unique<VeyraAppRun>();
        QVERIFY(m_app->isValid());
        // A note-taker running on this computer, known by its executable's name.
        m_noteTaker = std::make_unique<NamedProcess>(*m_app);
        QVERIFY(m_noteTaker->start({ u"900"_s }));

        // A fresh start: no settings, onboarding not done.
        m_desktop
            = std::make_unique<AppDesktopDriver::TrayDesktop>(AppDesktopDriver::TrayDesktop::WindowManager::openbox);
        QVERIFY2(m_desktop->launch(*m_app), qPrintable(m_desktop->failure()));
        QVERIFY2(AccessibilityRig::waitForRegistration(pid()), "the program is not on the accessibility bus");
    }

    void cleanupTestCase()
    {
        if (m_app)
            QVERIFY(m_app->stop());
        if (m_app) {
            QFile log(m_app->logPath());
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY2(!log.readAll().contains("failed to load"), "a view failed to load");
        }
        m_noteTaker.reset();
        m_desktop.reset();
        m_reader.reset();
        m_app.reset();
        m_eds.reset();
        AccessibilityRig::setAccessibilityEnabled(true);
    }

    void init()
    {
        if (m_broken)
            QSKIP("an earlier part of the walk failed");
    }
    void cleanup() { m_broken = m_broken || QTest::currentTestFailed(); }

    // From the first step to the finish, with a look at the legal text and a step back on the way.
    void onboarding()
    {
        const QString window = u"Welcome to Veyra"_s;
        STEP(waitForShown(u"Know When You're Being Recorded"_s));
        screenshot(window, u"onboarding-1-welcome"_s);

        STEP(press(u"Privacy Policy"_s, {}));
        STEP(waitForShown(u"Close"_s, u"push button"_s));
        screenshot(window, u"onboarding-1-privacy-policy"_s);
        if (byKeys())
            STEP(reachLastParagraph(window));
        STEP(closeLegalSheet(window));
        STEP(press(u"Terms of Service"_s, {}));
        STEP(waitForShown(u"Close"_s, u"push button"_s));
        if (byKeys())
            STEP(reachLastParagraph(window));
        STEP(closeLegalSheet(window));

        STEP(press(u"See How It Works"_s, u"push button"_s));
        STEP(waitForShown(u"Continue to Setup"_s, u"push button"_s));
        screenshot(window, u"onboarding-2-privacy-pledge"_s);
        STEP(press(u"Go back"_s, u"push button"_s));
        STEP(waitForShown(u"See How It Works"_s, u"push button"_s));
        STEP(press(u"See How It Works"_s, u"push button"_s));
        STEP(press(u"Continue to Setup"_s, u"push button"_s, u"Return"_s));

        // Enable switches the desktop's accessibility on, and the step says so.
        STEP(waitForShown(u"Continue Without This"_s, u"push button"_s));
        screenshot(window, u"onboarding-3-accessibility"_s);
        QVERIFY(!AccessibilityRig::isAccessibilityEnabled());
        STEP(press(u"Enable accessibility access for live meeting detection"_s, u"push button"_s));
        QTRY_VERIFY_WITH_TIMEOUT(AccessibilityRig::isAccessibilityEnabled(), 5000);
        STEP(waitForShown(u"Continue"_s, u"push button"_s));
        screenshot(window, u"onboarding-3-accessibility-granted"_s);
        STEP(press(u"Continue"_s, u"push button"_s));

        // The calendar question comes up in a window of its own, and its answer is kept.
        STEP(waitForShown(u"Continue Without Calendar"_s, u"push button"_s));
        screenshot(window, u"onboarding-4-calendar"_s);
        STEP(press(u"Allow read-only calendar access"_s, u"push button"_s));
        STEP(waitForShown(u"Allow Full Access"_s, u"push button"_s));
        screenshot(u"Calendar Permission"_s, u"onboarding-4-calendar-question"_s);
        STEP(press(u"Allow Full Access"_s, u"push button"_s));
        QTRY_VERIFY_WITH_TIMEOUT(AppWalk::calendarAnswer(*m_app).contains(u"fullAccess"_s), 5000);
        STEP(waitForShown(u"Continue"_s, u"push button"_s));
        screenshot(window, u"onboarding-4-calendar-granted"_s);
        STEP(press(u"Continue"_s, u"push button"_s));

        // The first scan finds the note-taker; Finish Setup ends onboarding.
        STEP(waitForShown(u"Finish Setup"_s, u"push button"_s));
        (void)waitForEnabled(u"Finish Setup"_s, u"push button"_s);
        screenshot(window, u"onboarding-5-summary"_s);
        QCOMPARE(AppWalk::storedBool(*m_app, u"hasCompletedOnboarding"_s), std::nullopt);
        STEP(press(u"Finish Setup"_s, u"push button"_s, u"Return"_s));
        QTRY_COMPARE_WITH_TIMEOUT(AppWalk::storedBool(*m_app, u"hasCompletedOnboarding"_s), std::optional(true), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(DesktopWindows::visibleWindows(window).isEmpty(), 5000);
    }

    // With a note-taker running and a bot invited: both objections, the dismissal, share, history and settings.
    void popover()
    {
        STEP(openPopover(u"Dismiss Fireflies.ai"_s));
        STEP(waitForShown(u"Object to AI recording"_s, u"push button"_s));
        screenshot(u"Veyra"_s, u"popover"_s);

        STEP(press(u"Object to AI recording"_s, u"push button"_s));
        QTRY_COMPARE_WITH_TIMEOUT(AppWalk::storedObjections(*m_app).size(), 1, 5000);
        screenshot(u"Veyra"_s, u"popover-objection-filed"_s);
        STEP(press(u"Object to Fireflies.ai"_s, u"push button"_s));
        QTRY_COMPARE_WITH_TIMEOUT(AppWalk::storedObjections(*m_app).size(), 2, 5000);
        QCOMPARE(AppWalk::storedObjections(*m_app).constLast().botName, u"Fireflies.ai"_s);

        STEP(press(u"Dismiss Fireflies.ai"_s, u"push button"_s));
        STEP(waitForGone(u"Dismiss Fireflies.ai"_s, u"push button"_s));
        STEP(waitForGone(u"Object to Fireflies.ai"_s, u"push button"_s));

        STEP(press(u"Share Veyra with a colleague"_s, u"push button"_s));
        QTRY_VERIFY_WITH_TIMEOUT(AppWalk::clipboard().startsWith(u"Heads up \u2014 I just detected Otter.ai"_s), 5000);

        STEP(press(u"View detection history"_s, u"push button"_s));
        STEP(waitForShown(u"Detection History"_s));
        screenshot(u"Veyra"_s, u"popover-history"_s);
        const QList<Control> history = m_reader->controls(pid());
        if (std::none_of(history.cbegin(), history.cend(),
                [](const Control& row) { return row.name.startsWith(u"Fireflies.ai, "_s); }))
            QFAIL(qPrintable(u"the history lists no Fireflies.ai: "_s + shown()));
        STEP(press(u"Done"_s, u"push button"_s));
        STEP(waitForGone(u"Detection History"_s));
        // The focus goes back to the button that opened the sheet.
        if (byKeys())
            QTRY_COMPARE_WITH_TIMEOUT(m_reader->focused(pid()).name, u"View detection history"_s, 3000);

        STEP(press(u"Open settings"_s, u"push button"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!DesktopWindows::visibleWindows(u"Veyra Settings"_s).isEmpty(), 5000);
    }

    // Every tab shows its page; every switch moves and stores its setting; every template radio is chosen.
    void settingsWindow()
    {
        const QString window = u"Veyra Settings"_s;
        STEP(waitForShown(u"Launch at login"_s, u"check box"_s));
        struct Tab {
            QString name;
            QString pageText;
        };
        const QList<Tab> tabs { { u"Detection"_s, u"Enable calendar scanning"_s },
            { u"Objection"_s, u"California (PC 632)"_s },
            { u"About"_s, u"This is not legal advice. Consult an attorney for your specific situation."_s },
            { u"General"_s, u"Launch at login"_s } };
        for (const Tab& tab : tabs) {
            STEP(press(tab.name, u"page tab"_s));
            STEP(waitForShown(tab.pageText));
            QTRY_VERIFY2_WITH_TIMEOUT(m_reader->find(pid(), tab.name, u"page tab"_s).has(AccessibilityActions::checked),
                qPrintable(tab.name + u" is not the chosen tab"_s), 3000);
            // Screen readers say which tab is current by its selected state.
            QTRY_VERIFY2_WITH_TIMEOUT(
                m_reader->find(pid(), tab.name, u"page tab"_s).has(AccessibilityActions::selected),
                qPrintable(tab.name + u" is not reported selected"_s), 3000);
            for (const Tab& other : tabs)
                if (other.name != tab.name)
                    QVERIFY2(!m_reader->find(pid(), other.name, u"page tab"_s).has(AccessibilityActions::selected),
                        qPrintable(other.name + u" is reported selected beside "_s + tab.name));
            screenshot(window, u"settings-"_s + tab.name.toLower());
        }

        // Launch at login is kept as the desktop's autostart entry.
        STEP(flipSwitch(u"Launch at login"_s, [this]() -> std::optional<bool> {
            return !QDir(m_app->configDir() + u"/autostart"_s).entryList({ u"*.desktop"_s }).isEmpty();
        }));
        STEP(flipSwitch(u"Show notifications"_s, u"showNotifications"_s));
        STEP(flipSwitch(u"Auto-start monitoring"_s, u"autoStartMonitoring"_s));
        STEP(flipSwitch(u"Check for updates automatically"_s, u"automaticallyChecksForUpdates"_s));
        screenshot(window, u"settings-general-switched"_s);

        STEP(press(u"Detection"_s, u"page tab"_s));
        STEP(waitForShown(u"Enable calendar scanning"_s, u"check box"_s));
        STEP(flipSwitch(u"Enable calendar scanning"_s, u"calendarMonitorEnabled"_s));
        STEP(flipSwitch(u"Enable participant scanning"_s, u"participantMonitorEnabled"_s));
        screenshot(window, u"settings-detection-switched"_s);

        STEP(press(u"Objection"_s, u"page tab"_s));
        STEP(waitForShown(u"California (PC 632)"_s, u"radio button"_s));
        for (const ObjectionTemplate choice : { ObjectionTemplate::brief, ObjectionTemplate::gdpr,
                 ObjectionTemplate::general, ObjectionTemplate::california }) {
            const ObjectionTemplateTexts texts = objectionTemplateTexts(choice);
            STEP(press(texts.title, u"radio button"_s));
            QTRY_VERIFY2_WITH_TIMEOUT(
                m_reader->find(pid(), texts.title, u"radio button"_s).has(AccessibilityActions::checked),
                qPrintable(texts.title + u" is not chosen"_s), 3000);
            // The preview shows the chosen template's statement.
            STEP(waitForShown(texts.formalText));
        }
        screenshot(window, u"settings-objection-chosen"_s);
    }
};

// Runs the walk one way.
#define APP_WALK_MAIN(drive)                                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QGuiApplication application(argc, argv);                                                                       \
        tst_AppWalk test(drive);                                                                                       \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
