#include "app/AppDesktopDriver.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace AppDesktopDriver;

namespace {
const QStringList settingsPrograms { u"gnome-control-center"_s, u"systemsettings"_s, u"cinnamon-settings"_s,
    u"xfce4-accessibility-settings"_s, u"mate-at-properties"_s, u"evolution"_s };

void writeCalendarAccessGranted(const VeyraAppRun& run)
{
    QDir().mkpath(run.configDir() + u"/Veyra"_s);
    QFile file(run.configDir() + u"/Veyra/calendar-access.json"_s);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(R"({"status": "fullAccess"})");
}

// The window that says what to install comes up with its text, and goes with its OK button.
void verifyOnlineAccountsHelp(qint64 pid, const QString& screenshotName)
{
    QTRY_VERIFY_WITH_TIMEOUT(!windowsTitled(u"Online Accounts"_s).isEmpty(), 10000);
    const QStringList shown = names(pid);
    QVERIFY2(std::any_of(shown.begin(), shown.end(),
                 [](const QString& name) { return name.contains(u"Install Evolution (the evolution package)"_s); }),
        qPrintable(shown.join(u"; "_s)));
    screenshot(screenshotName);
    const Element ok = waitFor(pid, u"OK"_s, u"push button"_s);
    QVERIFY(ok.extents.isValid());
    click(ok);
    QTRY_VERIFY_WITH_TIMEOUT(windowsTitled(u"Online Accounts"_s).isEmpty(), 5000);
}

struct Session {
    VeyraAppRun run;
    TrayDesktop desktop { TrayDesktop::WindowManager::openbox };

    bool start()
    {
        run.writeOnboardingDone();
        writeCalendarAccessGranted(run);
        return desktop.launch(run);
    }

    // Opens the popover from the tray (it toggles: a second activation when the first closed one left open).
    Element openPopoverAt(const QString& name)
    {
        Element element;
        for (int attempt = 0; attempt < 2 && !element.extents.isValid(); ++attempt) {
            if (!desktop.activate())
                return {};
            element = waitFor(run.pid(), name, {}, 4000);
        }
        return element;
    }
};
} // namespace

// On a desktop with none of the settings programs installed, every button that sends the user to the desktop's
// settings still leads to something on the screen: accessibility is switched on by the program itself, and for
// online accounts a window says what to install.
class tst_AppSettingsButtons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        for (const QString& program : settingsPrograms)
            if (!QStandardPaths::findExecutable(program).isEmpty())
                QSKIP(qPrintable(program + u" is installed here: this test needs a desktop without it"_s));
    }

    void cleanup() { QVERIFY(AccessibilityRig::setAccessibilityEnabled(true)); }

    void theSettingsWindowsButtonsLeadSomewhere()
    {
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        Session session;
        QVERIFY2(session.start(), qPrintable(session.desktop.failure()));
        const qint64 pid = session.run.pid();

        const Element settingsButton = session.openPopoverAt(u"Open settings"_s);
        QVERIFY2(settingsButton.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
        click(settingsButton);
        const Element detectionTab = waitFor(pid, u"Detection"_s, u"page tab"_s);
        QVERIFY(detectionTab.extents.isValid());
        click(detectionTab);
        QTRY_VERIFY2_WITH_TIMEOUT(
            names(pid).contains(u"Add Calendar Account\u2026"_s), qPrintable(names(pid).join(u"; "_s)), 5000);
        QTest::qWait(300);

        // The tab's plain buttons on the screen, top first: "Add Calendar Account…" is the first.
        const QList<quint64> settingsWindows = windowsTitled(u"Veyra Settings"_s);
        QVERIFY(!settingsWindows.isEmpty());
        const QRect frame = DesktopWindows::windowGeometry(QString::number(settingsWindows.first()));
        QList<QRect> buttons = plainButtons(screenshot(u"app-settings-buttons-detection"_s), frame);
        QVERIFY2(!buttons.isEmpty(), "no button on screen");
        click(buttons.first().center());
        verifyOnlineAccountsHelp(pid, u"app-settings-buttons-add-calendar-account"_s);

        // Scrolled to the end of the tab, the last button is the accessibility row's "Open Settings".
        DesktopWindows::run(
            u"xdotool"_s, { u"mousemove"_s, QString::number(frame.center().x()), QString::number(frame.center().y()) });
        for (int i = 0; i < 10; ++i)
            DesktopWindows::run(u"xdotool"_s, { u"click"_s, u"5"_s });
        QTRY_VERIFY2_WITH_TIMEOUT(names(pid).contains(u"Accessibility permission, Open Settings"_s),
            qPrintable(names(pid).join(u"; "_s)), 5000);
        QTest::qWait(300);
        buttons = plainButtons(screenshot(u"app-settings-buttons-detection-scrolled"_s), frame);
        QVERIFY2(!buttons.isEmpty(), "no button on screen");
        QVERIFY(!AccessibilityRig::isAccessibilityEnabled());
        click(buttons.last().center());
        QTRY_VERIFY_WITH_TIMEOUT(AccessibilityRig::isAccessibilityEnabled(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(names(pid).contains(u"Accessibility permission, Granted"_s), 5000);
        screenshot(u"app-settings-buttons-accessibility-granted"_s);

        // The popover's prompt to connect a work calendar.
        const Element accounts = session.openPopoverAt(u"Open Online Accounts"_s);
        QVERIFY2(accounts.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
        click(accounts);
        verifyOnlineAccountsHelp(pid, u"app-settings-buttons-open-online-accounts"_s);

        QVERIFY(session.run.stop());
        QFile log(session.run.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(!log.readAll().contains("failed to load"), "a view failed to load");
    }

    void thePopoversAccessibilityButtonSwitchesAccessibilityOn()
    {
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        Session session;
        QVERIFY2(session.start(), qPrintable(session.desktop.failure()));
        const qint64 pid = session.run.pid();
        const Element open = session.openPopoverAt(u"Open accessibility settings"_s);
        QVERIFY2(open.extents.isValid(), qPrintable(names(pid).join(u"; "_s)));
        QVERIFY(!AccessibilityRig::isAccessibilityEnabled());
        click(open);
        QTRY_VERIFY_WITH_TIMEOUT(AccessibilityRig::isAccessibilityEnabled(), 5000);
        // The prompt has done its work and goes from the popover.
        QTRY_VERIFY_WITH_TIMEOUT(!find(pid, u"Open accessibility settings"_s).extents.isValid(), 5000);
        screenshot(u"app-settings-buttons-popover-accessibility"_s);
        QVERIFY(session.run.stop());
    }
};

QTEST_MAIN(tst_AppSettingsButtons)
#include "tst_AppSettingsButtons.moc"
