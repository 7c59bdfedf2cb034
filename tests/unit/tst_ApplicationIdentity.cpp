#include "catalogue/BotSignatureDatabase.h"
#include "linux/processes/ApplicationIdentityTable.h"
#include "linux/processes/LinuxRunningApplications.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_ApplicationIdentity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linuxIdentitiesMapToTheMacIdentifiers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("bundleIdentifier");
        QTest::newRow("Debian's Chromium executable stands for Chrome")
            << u"exe"_s << u"chromium"_s << u"com.google.Chrome"_s;
        QTest::newRow("Google Chrome's executable") << u"exe"_s << u"chrome"_s << u"com.google.Chrome"_s;
        QTest::newRow("the Chromium Flatpak") << u"app"_s << u"org.chromium.Chromium"_s << u"com.google.Chrome"_s;
        QTest::newRow("the Chrome desktop entry with its suffix")
            << u"app"_s << u"google-chrome.desktop"_s << u"com.google.Chrome"_s;
        QTest::newRow("Debian's Firefox ESR executable") << u"exe"_s << u"firefox-esr"_s << u"org.mozilla.firefox"_s;
        QTest::newRow("the Firefox Flatpak") << u"app"_s << u"org.mozilla.firefox"_s << u"org.mozilla.firefox"_s;
        QTest::newRow("Edge's executable") << u"exe"_s << u"msedge"_s << u"com.microsoft.edgemac"_s;
        QTest::newRow("Brave's desktop entry") << u"app"_s << u"brave-browser"_s << u"com.brave.Browser"_s;
        QTest::newRow("Vivaldi's executable") << u"exe"_s << u"vivaldi-bin"_s << u"com.vivaldi.Vivaldi"_s;
        QTest::newRow("the Zoom Flatpak") << u"app"_s << u"us.zoom.Zoom"_s << u"us.zoom.xos"_s;
        QTest::newRow("Zoom's executable") << u"exe"_s << u"zoom"_s << u"us.zoom.xos"_s;
        QTest::newRow("the Slack Flatpak") << u"app"_s << u"com.slack.Slack"_s << u"com.tinyspeck.slackmacgap"_s;
        QTest::newRow("the Teams client for Linux") << u"exe"_s << u"teams-for-linux"_s << u"com.microsoft.teams2"_s;
        QTest::newRow("Webex's executable") << u"exe"_s << u"CiscoCollabHost"_s << u"com.cisco.webexmeetings"_s;
    }
    void linuxIdentitiesMapToTheMacIdentifiers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, identity);
        QFETCH(QString, bundleIdentifier);
        const ApplicationIdentity* found = kind == u"exe"_s ? ApplicationIdentityTable::forExecutableName(identity)
                                                            : ApplicationIdentityTable::forApplicationId(identity);
        QVERIFY(found);
        QCOMPARE(found->bundleIdentifier, bundleIdentifier);
    }

    void nearMissesAreUnknown_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::newRow("nothing") << QString();
        QTest::newRow("only the suffix") << u".desktop"_s;
        QTest::newRow("another letter case") << u"Chromium"_s;
        QTest::newRow("a path instead of a file name") << u"/usr/lib/chromium/chromium"_s;
        QTest::newRow("a longer name") << u"chromium-helper"_s;
    }
    void nearMissesAreUnknown()
    {
        QFETCH(QString, identity);
        QVERIFY(!ApplicationIdentityTable::forExecutableName(identity));
        QVERIFY(!ApplicationIdentityTable::forApplicationId(identity));
    }

    void everyLinuxIdentityBelongsToOneProgram()
    {
        QSet<QString> applicationIds;
        QSet<QString> executables;
        for (const auto& identity : ApplicationIdentityTable::identities()) {
            for (const auto& id : identity.flatpakIds + identity.desktopIds) {
                if (identity.flatpakIds.contains(id) && identity.desktopIds.contains(id))
                    continue; // a Flatpak's desktop id is its Flatpak id
                QVERIFY2(!applicationIds.contains(id), qPrintable(id));
                applicationIds.insert(id);
            }
            for (const auto& name : identity.executableNames) {
                QVERIFY2(!executables.contains(name), qPrintable(name));
                executables.insert(name);
            }
        }
    }

    void noMeetingClientOrBrowserIsTakenForABot()
    {
        const auto& database = BotSignatureDatabase::shared();
        for (const auto& identity : ApplicationIdentityTable::identities()) {
            QVERIFY2(!database.matchBundleIdentifier(identity.bundleIdentifier), qPrintable(identity.bundleIdentifier));
            for (const auto& name : identity.executableNames + identity.desktopIds)
                QVERIFY2(!BotSignatureDatabase::matchProcessName(name, database.signatures), qPrintable(name));
        }
    }

    void applicationIdsOfUnits_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QString>("applicationId");
        QTest::newRow("a scope started by a launcher")
            << "app-gnome-org.gnome.Maps-4211.scope"_ba << u"org.gnome.Maps"_s;
        QTest::newRow("a scope without a launcher") << "app-firefox-93.scope"_ba << u"firefox"_s;
        QTest::newRow("a Flatpak scope") << "app-flatpak-org.mozilla.firefox-2231.scope"_ba << u"org.mozilla.firefox"_s;
        QTest::newRow("an escaped hyphen in the id")
            << "app-gnome-google\\x2dchrome-7781.scope"_ba << u"google-chrome"_s;
        QTest::newRow("a service with a random part") << "app-kde-slack@0a1b2c.service"_ba << u"slack"_s;
        QTest::newRow("a service without a launcher") << "app-org.kde.konsole.service"_ba << u"org.kde.konsole"_s;
        QTest::newRow("an id written with its desktop suffix") << "app-gnome-zoom.desktop-1.scope"_ba << u"zoom"_s;
        QTest::newRow("a terminal's scope is no application") << "vte-spawn-1c2d.scope"_ba << QString();
        QTest::newRow("the application slice is no application") << "app.slice"_ba << QString();
        QTest::newRow("a session scope is no application") << "session-2.scope"_ba << QString();
        QTest::newRow("a scope without its random part") << "app-firefox.scope"_ba << QString();
        QTest::newRow("too many parts") << "app-a-b-c-d.scope"_ba << QString();
        QTest::newRow("an escaped slash in the id") << "app-gnome-..\\x2f..\\x2fetc-5.scope"_ba << QString();
        QTest::newRow("an id starting with a dot") << "app-gnome-.hidden-5.scope"_ba << QString();
        QTest::newRow("an escaped newline in the id") << "app-gnome-a\\x0ab-5.scope"_ba << QString();
        QTest::newRow("invalid UTF-8 in the id") << "app-gnome-a\\xffb-5.scope"_ba << QString();
        QTest::newRow("an empty id") << "app-gnome--5.scope"_ba << QString();
    }
    void applicationIdsOfUnits()
    {
        QFETCH(QByteArray, unit);
        QFETCH(QString, applicationId);
        QCOMPARE(LinuxRunningApplications::applicationIdOfUnit(unit).value_or(QString()), applicationId);
    }

    void desktopEntryNames_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::newRow("the plain name") << "[Desktop Entry]\nType=Application\nName=Zoom Workplace\n"_ba << u"C"_s
                                        << u"Zoom Workplace"_s;
        QTest::newRow("the name for the language and country first")
            << "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\n"_ba << u"de_AT"_s
            << u"Dateien (AT)"_s;
        QTest::newRow("the language's name when the country has none")
            << "[Desktop Entry]\nName=Files\nName[de]=Dateien\n"_ba << u"de_CH"_s << u"Dateien"_s;
        QTest::newRow("only the main group counts")
            << "[Desktop Action new]\nName=New Window\n[Desktop Entry]\nName=Chromium\n"_ba << u"C"_s << u"Chromium"_s;
        QTest::newRow("later groups do not override")
            << "[Desktop Entry]\nName=Chromium\n[Desktop Action new]\nName=New Window\n"_ba << u"C"_s << u"Chromium"_s;
        QTest::newRow("blanks around the equals sign and escapes")
            << "[Desktop Entry]\r\nName = My\\sApp\\\\\r\n"_ba << u"C"_s << u"My App\\"_s;
        QTest::newRow("no main group") << "Name=Loose\n"_ba << u"C"_s << QString();
        QTest::newRow("an empty name") << "[Desktop Entry]\nName=\n"_ba << u"C"_s << QString();
        QTest::newRow("invalid UTF-8 is replaced") << "[Desktop Entry]\nName=A\xff\n"_ba << u"C"_s << u"A\uFFFD"_s;
    }
    void desktopEntryNames()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QCOMPARE(LinuxRunningApplications::desktopEntryName(entry, locale).value_or(QString()), name);
    }
};

QTEST_GUILESS_MAIN(tst_ApplicationIdentity)
#include "tst_ApplicationIdentity.moc"
