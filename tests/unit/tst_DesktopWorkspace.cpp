#include "linux/calendar/EdsCalendarStore.h"
#include "linux/desktop/DesktopWorkspace.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
constexpr Workspace::SettingsPane accessibilityPane = Workspace::SettingsPane::accessibility;
constexpr Workspace::SettingsPane accountsPane = Workspace::SettingsPane::internetAccounts;
} // namespace

// Settings panes open the first installed program of the desktop that shows them, with a fixed argument list,
// else a window says what to install; web addresses open in the browser; any other address opens nothing.
class tst_DesktopWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensTheFirstInstalledSettingsProgram_data()
    {
        QTest::addColumn<Workspace::SettingsPane>("pane");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("command");
        const QStringList everything { u"gnome-control-center"_s, u"systemsettings"_s, u"cinnamon-settings"_s,
            u"xfce4-accessibility-settings"_s, u"mate-at-properties"_s, u"evolution"_s };
        QTest::newRow("accessibility on GNOME") << accessibilityPane << u"GNOME"_s << everything
                                                << QStringList { u"gnome-control-center"_s, u"universal-access"_s };
        QTest::newRow("accounts on an Ubuntu GNOME session")
            << accountsPane << u"ubuntu:GNOME"_s << everything
            << QStringList { u"gnome-control-center"_s, u"online-accounts"_s };
        QTest::newRow("accounts on a GNOME without its settings program go to Evolution")
            << accountsPane << u"GNOME"_s << QStringList { u"evolution"_s }
            << QStringList { u"evolution"_s, u"--component=calendar"_s };
        QTest::newRow("accessibility on KDE")
            << accessibilityPane << u"KDE"_s << everything << QStringList { u"systemsettings"_s, u"kcm_access"_s };
        QTest::newRow("accounts on KDE go to Evolution, whose calendars Veyra reads")
            << accountsPane << u"KDE"_s << everything << QStringList { u"evolution"_s, u"--component=calendar"_s };
        QTest::newRow("accessibility on Cinnamon") << accessibilityPane << u"X-Cinnamon"_s << everything
                                                   << QStringList { u"cinnamon-settings"_s, u"accessibility"_s };
        QTest::newRow("accounts on Cinnamon") << accountsPane << u"X-Cinnamon"_s << everything
                                              << QStringList { u"cinnamon-settings"_s, u"online-accounts"_s };
        QTest::newRow("accessibility on Xfce")
            << accessibilityPane << u"XFCE"_s << everything << QStringList { u"xfce4-accessibility-settings"_s };
        QTest::newRow("accounts on Xfce")
            << accountsPane << u"XFCE"_s << everything << QStringList { u"evolution"_s, u"--component=calendar"_s };
        QTest::newRow("accessibility on MATE")
            << accessibilityPane << u"MATE"_s << everything << QStringList { u"mate-at-properties"_s };
        QTest::newRow("nothing installed opens nothing")
            << accountsPane << u"GNOME"_s << QStringList {} << QStringList {};
        QTest::newRow("an unknown desktop has no accessibility program")
            << accessibilityPane << u"Hyprland"_s << everything << QStringList {};
    }

    void opensTheFirstInstalledSettingsProgram()
    {
        QFETCH(Workspace::SettingsPane, pane);
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, command);
        QStringList launched;
        QStringList helped;
        DesktopWorkspace workspace(
            desktop,
            [&](const QString& program, const QStringList& arguments) {
                launched = QStringList { program } + arguments;
                return true;
            },
            [](const QString&) { return false; }, [&](const QString& program) { return installed.contains(program); });
        workspace.setHelpPresenter([&](const QString& title, const QString&) { helped.append(title); });
        QCOMPARE(workspace.openSettings(pane), !command.isEmpty());
        QCOMPARE(launched, command);
        // A pane that nothing opened is explained in a window instead.
        QCOMPARE(helped.size(), command.isEmpty() ? 1 : 0);
    }

    void accessibilityIsSwitchedOnBeforeAnyProgramIsStarted_data()
    {
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<bool>("settingsInstalled");
        QTest::addColumn<QStringList>("launched");
        QTest::addColumn<int>("helpShown");
        QTest::newRow("switched on: nothing else opens") << true << true << QStringList {} << 0;
        QTest::newRow("not switched on: the settings program opens")
            << false << true << QStringList { u"gnome-control-center"_s } << 0;
        QTest::newRow("not switched on and no program: the help window says what to install")
            << false << false << QStringList {} << 1;
    }

    void accessibilityIsSwitchedOnBeforeAnyProgramIsStarted()
    {
        QFETCH(bool, switchedOn);
        QFETCH(bool, settingsInstalled);
        QFETCH(QStringList, launched);
        QFETCH(int, helpShown);
        QStringList started;
        QStringList texts;
        DesktopWorkspace workspace(
            u"GNOME"_s,
            [&](const QString& program, const QStringList&) {
                started.append(program);
                return true;
            },
            [](const QString&) { return false; }, [&](const QString&) { return settingsInstalled; });
        int switches = 0;
        workspace.setAccessibilitySwitch([&] {
            ++switches;
            return switchedOn;
        });
        workspace.setHelpPresenter([&](const QString&, const QString& text) { texts.append(text); });
        QCOMPARE(workspace.openSettings(accessibilityPane), switchedOn || settingsInstalled);
        QCOMPARE(switches, 1);
        QCOMPARE(started, launched);
        QCOMPARE(texts.size(), helpShown);
        if (helpShown)
            QVERIFY(texts.first().contains(u"at-spi2-core"_s));
        // The online-accounts pane never touches accessibility.
        workspace.openSettings(accountsPane);
        QCOMPARE(switches, 1);
    }

    void theHelpNamesWhatToInstall_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("named");
        QTest::newRow("KDE users are told their accounts do not reach Veyra")
            << u"KDE"_s << u"KDE's Online Accounts do not reach"_s;
        QTest::newRow("elsewhere Evolution is named") << u"XFCE"_s << u"Install Evolution (the evolution package)"_s;
    }

    void theHelpNamesWhatToInstall()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, named);
        const auto [title, text] = DesktopWorkspace::help(accountsPane, desktop);
        QCOMPARE(title, u"Online Accounts"_s);
        QVERIFY2(text.contains(named), qPrintable(text));
    }

    void webAddressesGoToTheBrowserAndNothingElse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://example.org/veyra"_s << true;
        QTest::newRow("http") << u"http://example.org"_s << true;
        QTest::newRow("a local file is not a web address") << u"file:///etc/passwd"_s << false;
        QTest::newRow("a shell word is not a web address") << u"$(touch /tmp/x)"_s << false;
        QTest::newRow("a settings address opens no settings program") << u"settings:privacy-camera"_s << false;
    }

    void webAddressesGoToTheBrowserAndNothingElse()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QStringList browsed;
        bool launched = false;
        DesktopWorkspace workspace(
            u"GNOME"_s,
            [&](const QString&, const QStringList&) {
                launched = true;
                return true;
            },
            [&](const QString& address) {
                browsed.append(address);
                return true;
            });
        bool helped = false;
        workspace.setHelpPresenter([&](const QString&, const QString&) { helped = true; });
        QCOMPARE(workspace.openURL(url), opened);
        QCOMPARE(browsed, opened ? QStringList { url } : QStringList {});
        QVERIFY(!launched);
        QVERIFY(!helped);
    }

    void aProgramThatDoesNotStartIsReportedAsNotOpened()
    {
        DesktopWorkspace workspace(
            u"GNOME"_s, [](const QString&, const QStringList&) { return false; }, [](const QString&) { return true; },
            [](const QString&) { return true; });
        QVERIFY(!workspace.openSettings(accessibilityPane));
    }

    // The program leaves the calendar library's mail providers unloaded for itself only: a program it starts (an
    // Evolution that reads mail) gets the environment it would have had.
    void startedProgramsGetTheEnvironmentTheyWouldHaveHad()
    {
        qunsetenv("EDS_CAMEL_PROVIDER_DIR");
        EdsCalendarStore::leaveMailProvidersUnloaded();
        QVERIFY(qEnvironmentVariableIsSet("EDS_CAMEL_PROVIDER_DIR"));
        QVERIFY(!EdsCalendarStore::childEnvironment().contains(u"EDS_CAMEL_PROVIDER_DIR"_s));
        QCOMPARE(EdsCalendarStore::childEnvironment().value(u"PATH"_s), qEnvironmentVariable("PATH"));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopWorkspace)
#include "tst_DesktopWorkspace.moc"
