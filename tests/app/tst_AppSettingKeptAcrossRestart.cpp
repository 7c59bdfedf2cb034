#include "app/AppDesktopDriver.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace AppDesktopDriver;

namespace {
// The settings window's switch of that name, opened from the popover of a program on a fresh tray.
Element openSwitch(VeyraAppRun& run, TrayDesktop& desktop, const QString& name)
{
    Element settingsButton;
    for (int attempt = 0; attempt < 2 && !settingsButton.extents.isValid(); ++attempt) {
        if (!desktop.activate())
            return {};
        settingsButton = waitFor(run.pid(), u"Open settings"_s, {}, 4000);
    }
    if (!settingsButton.extents.isValid())
        return {};
    click(settingsButton);
    return waitFor(run.pid(), name, u"check box"_s);
}

QString storedText(const VeyraAppRun& run)
{
    QFile file(run.defaultsPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

// A switch moved in the settings window is where the user left it when the program starts again: the switch is all
// it takes to keep it, whether the settings file or the desktop's autostart entry keeps it.
class tst_AppSettingKeptAcrossRestart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void aSwitchMovedIsWhereItWasLeftAfterARestart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("initially");
        QTest::newRow("notifications switched off stay off, kept in the settings file")
            << u"Show notifications"_s << true;
        QTest::newRow("launch at login switched on stays on, kept as the autostart entry")
            << u"Launch at login"_s << false;
    }
    void aSwitchMovedIsWhereItWasLeftAfterARestart()
    {
        QFETCH(QString, name);
        QFETCH(bool, initially);
        VeyraAppRun run;
        run.writeOnboardingDone();
        {
            TrayDesktop desktop;
            QVERIFY2(desktop.launch(run), qPrintable(desktop.failure()));
            const Element before = openSwitch(run, desktop, name);
            QVERIFY2(before.extents.isValid(), qPrintable(names(run.pid()).join(u"; "_s)));
            QCOMPARE(before.checked, initially);
            const QString storedBefore = storedText(run);
            click(before);
            QTRY_VERIFY_WITH_TIMEOUT(find(run.pid(), name, u"check box"_s).checked == !initially, 5000);
            // Saved on the move, not only as the program quits.
            QTRY_VERIFY2_WITH_TIMEOUT(storedText(run) != storedBefore, qPrintable(storedText(run)), 5000);
            QVERIFY(run.stop());
        }
        QCOMPARE(QDir(run.configDir() + u"/autostart"_s).entryList({ u"*.desktop"_s }).isEmpty(),
            name == u"Launch at login"_s ? initially : true);

        TrayDesktop desktop;
        QVERIFY2(desktop.launch(run), qPrintable(desktop.failure()));
        const Element after = openSwitch(run, desktop, name);
        QVERIFY2(after.extents.isValid(), qPrintable(names(run.pid()).join(u"; "_s)));
        QVERIFY2(after.checked == !initially, qPrintable(storedText(run)));
        QVERIFY(run.stop());
    }
};

QTEST_MAIN(tst_AppSettingKeptAcrossRestart)
#include "tst_AppSettingKeptAcrossRestart.moc"
