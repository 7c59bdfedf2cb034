#include "platform/linux/DesktopWorkspace.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
const QString accessibilityPane = u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s;
const QString accountsPane = u"x-apple.systempreferences:com.apple.Internet-Accounts-Settings.extension"_s;
} // namespace

// Settings addresses open the desktop's own settings program with a fixed argument list; web addresses open in the
// browser; anything else opens nothing.
class tst_DesktopWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensTheDesktopsSettingsProgram_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("command");
        QTest::newRow("accessibility on GNOME")
            << accessibilityPane << u"GNOME"_s << QStringList { u"gnome-control-center"_s, u"universal-access"_s };
        QTest::newRow("accounts on an Ubuntu GNOME session")
            << accountsPane << u"ubuntu:GNOME"_s << QStringList { u"gnome-control-center"_s, u"online-accounts"_s };
        QTest::newRow("accessibility on KDE")
            << accessibilityPane << u"KDE"_s << QStringList { u"systemsettings"_s, u"kcm_access"_s };
        QTest::newRow("accounts on KDE") << accountsPane << u"KDE"_s
                                         << QStringList { u"systemsettings"_s, u"kcm_kaccounts"_s };
        QTest::newRow("an unknown desktop opens nothing") << accessibilityPane << u"XFCE"_s << QStringList {};
        QTest::newRow("an unknown pane opens nothing")
            << u"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"_s << u"GNOME"_s
            << QStringList {};
    }

    void opensTheDesktopsSettingsProgram()
    {
        QFETCH(QString, url);
        QFETCH(QString, desktop);
        QFETCH(QStringList, command);
        QStringList launched;
        DesktopWorkspace workspace(
            desktop,
            [&](const QString& program, const QStringList& arguments) {
                launched = QStringList { program } + arguments;
                return true;
            },
            [](const QString&) { return false; });
        QCOMPARE(workspace.openURL(url), !command.isEmpty());
        QCOMPARE(launched, command);
    }

    void webAddressesGoToTheBrowserAndNothingElse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://example.org/veyra"_s << true;
        QTest::newRow("http") << u"http://example.org"_s << true;
        QTest::newRow("a local file is not a web address") << u"file:///etc/passwd"_s << false;
        QTest::newRow("a shell word is not a web address") << u"$(touch /tmp/x)"_s << false;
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
        QCOMPARE(workspace.openURL(url), opened);
        QCOMPARE(browsed, opened ? QStringList { url } : QStringList {});
        QVERIFY(!launched);
    }

    void aProgramThatDoesNotStartIsReportedAsNotOpened()
    {
        DesktopWorkspace workspace(
            u"GNOME"_s, [](const QString&, const QStringList&) { return false; }, [](const QString&) { return true; });
        QVERIFY(!workspace.openURL(accessibilityPane));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopWorkspace)
#include "tst_DesktopWorkspace.moc"
